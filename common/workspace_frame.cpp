// The frame both programs build their main window on.
#include "common/workspace_frame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolBar>

namespace mdlCommon {

WorkspaceFrame::WorkspaceFrame(QWidget* parent)
    : QMainWindow(parent), tlbMain(new QToolBar("tlbMain", this)), m_area(new QMdiArea(this))
{
    tlbMain->setObjectName("tlbMain");
    tlbMain->setMovable(false);
    tlbMain->setFloatable(false);
    tlbMain->setIconSize(QSize(16, 16));
    tlbMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, tlbMain);
    setContextMenuPolicy(Qt::NoContextMenu);
    setCentralWidget(m_area);
    // When the last child window goes while the frame is the active window, the frame keeps the
    // focus: its keys and menus go on working, and the next key is not lost on nothing.
    connect(m_area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (sub)
            return;
        QTimer::singleShot(0, this, [this] {
            const auto subs = m_area->subWindowList();
            for (const QMdiSubWindow* s : subs)
                if (s->isVisible())
                    return;
            const QWidget* active = QApplication::activeWindow();
            if (!QApplication::focusWidget() && (active == this || !active) && isVisible())
                setFocus(Qt::OtherFocusReason);
        });
    });
}

void WorkspaceFrame::keyPressEvent(QKeyEvent* e)
{
    // Ctrl+F4 closes the active child window by its own closing (which may ask), as in desktop
    // programs with a workspace, where the desktop's keys do not give a child window's Close that key.
    if (e->key() == Qt::Key_F4 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && m_area->activeSubWindow()) {
        m_area->closeActiveSubWindow();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

QAction* WorkspaceFrame::Button(const QString& key) const { return ToolButton(tlbMain, key); }

qint32 WorkspaceFrame::Width() const { return frameGeometry().width() * kTwipsPerPixel; }
qint32 WorkspaceFrame::Height() const { return frameGeometry().height() * kTwipsPerPixel; }
qint32 WorkspaceFrame::Left() const { return pos().x() * kTwipsPerPixel; }
qint32 WorkspaceFrame::Top() const { return pos().y() * kTwipsPerPixel; }

void WorkspaceFrame::CenterMe(QWidget* frmChild) { CenterOverCaller(this, frmChild); }

void WorkspaceFrame::ShowToolButtons(const QString& tag, bool bShow) { mdlCommon::ShowToolButtons(tlbMain, tag, bShow); }

void WorkspaceFrame::EnableToolButton(const QString& key, bool bEnable) { mdlCommon::EnableToolButton(tlbMain, key, bEnable); }

} // namespace mdlCommon
