// The windows that act on the found set, registered by name for the Find window's buttons.

#include "find/frm_delete.h"
#include "find/frm_move.h"
#include "find/frm_select_all.h"
#include "common/form_registry.h"

#include <QPointer>

namespace find {
namespace {

// The open window brought to the front, or a new one.
template <class Window>
QWidget* single(QPointer<Window>& open, mdlCommon::ChildFrame& frame)
{
    if (open) {
        open->raise();
        open->activateWindow();
        return open;
    }
    open = new Window(frame);
    return open;
}

} // namespace

void RegisterFoundSetForms(mdlCommon::ChildFrame& frame)
{
    mdlCommon::RegisterForm("frmSelectAll", [&frame]() -> QWidget* {
        if (frmSelectAll* open = frmSelectAll::loaded()) {
            open->raise();
            open->activateWindow();
            return open;
        }
        return new frmSelectAll(frame);
    });
    mdlCommon::RegisterForm("frmDelete", [&frame] {
        static QPointer<frmDelete> open;
        return single(open, frame);
    });
    mdlCommon::RegisterForm("frmMove", [&frame] {
        static QPointer<frmMove> open;
        return single(open, frame);
    });
}

} // namespace find
