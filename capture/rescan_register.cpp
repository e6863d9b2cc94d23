// The rescan window in the program's window registry.
#include "capture/frm_rescn.h"
#include "common/form_registry.h"
#include "common/process_state.h"

namespace capture {

RescanDocument RescanDocument::current()
{
    RescanDocument d;
    d.imageNumber = g.CurImageNum;
    d.path = g.CurImagePath;
    return d;
}

void RegisterRescan(mdlCommon::ChildFrame& frame)
{
    // One window at a time: a second request gets the open one, as it is.
    mdlCommon::RegisterForm("frmRescn", [&frame]() -> QWidget* {
        if (frmRescn* open = frmRescn::instance())
            return open;
        auto* w = new frmRescn(frame, RescanDocument::current(), g.RescanFromViewer);
        if (!w->Refused())
            return w;
        delete w;   // refused before it is shown
        return nullptr;
    });
}

} // namespace capture
