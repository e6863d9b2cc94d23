#include "platform/ui/prompter.h"

#include <QGuiApplication>

namespace ui {

// Apart from the prompter: the boxes need no GUI library, the pointer does.
void ResetPointer()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace ui
