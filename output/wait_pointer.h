#pragma once
// The hourglass pointer for the length of a scope (nothing without a GUI application).

#include <QCursor>
#include <QGuiApplication>

namespace frmCommon {

class WaitPointer {
public:
    WaitPointer()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~WaitPointer()
    {
        if (m_set && QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;

private:
    bool m_set = false;
};

} // namespace frmCommon
