// The VIEW, RESCN and SCAN jobs of the interface program.
#include "interface/ui/record_jobs_ui.h"
#include "capture/frm_rescn.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "output/frm_common.h"
#include "viewer/frm_view.h"

namespace iface {

// Connects the viewer, rescan and output code to the frame and starts the three jobs. Registration
// must come before RunViewJob, which creates the viewer by its form name. The annotate hook keeps
// a reference to the frame, so the frame must outlive its use. View and rescan let locate set
// g.CurImageNum and go on only when it is above 0.
void RegisterFrameWindows(mdiMain& frame)
{
    viewer::RegisterForms(frame);
    capture::RegisterRescan(frame);
    frmView::SetSaveCopy(frmCommon::SaveCopy);
    frmCommon::hooks().annotate = [&frame](const QString& copyPath) {
        qint32 hWnd = frmView::Annotate(frame, copyPath);
        if (hWnd != 0)
            mdlCommon::ModalCheck(hWnd);
    };
}

bool RunViewJob(mdiMain& frame, int matchCount, const std::function<void()>& locate)
{
    if (matchCount > 1)
        mdlCommon::MsgBox(QString("There were %1 MTR's that fit this criteria.").arg(matchCount) +
                              "\rOnly the first one will be displayed",
                          ui::vbCritical, "Multiple MTR's found");
    if (locate)
        locate();
    if (g.CurImageNum <= 0) {
        g.StatusMessage = "No MTR's found!";
        return false;
    }
    // One viewer: a second VIEW in the same run brings the open one forward.
    frmView* view = frame.Viewer();
    if (!view) {
        view = qobject_cast<frmView*>(mdlCommon::CreateForm("frmView"));
        if (!view) {
            g.StatusMessage = "Error - Can't open the viewer";
            return false;
        }
    }
    frame.show();
    view->show();
    g.StatusMessage = "OK";
    return true;
}

bool RunRescanJob(mdiMain& frame, std::function<void()> unloadStartup, const std::function<void()>& locate)
{
    if (locate)
        locate();
    if (g.CurImageNum <= 0) {
        g.StatusMessage = "Must have valid image number to rescan";
        return false;
    }
    frmRescn* window = frmRescn::Open(frame, capture::RescanDocument::current());
    if (!window)
        return false;   // refused, the status says why
    // Handed over only once the window is open; after a refusal unloadStartup is never called, and
    // false leaves the unloading to the caller.
    window->setParentForm(std::move(unloadStartup));
    return true;
}

bool RunScanJob(const ScanPreset& preset, frmScan::UnloadRoutine unload, frmScan** window)
{
    // Cleared before the form exists, so a refused first entry in CheckEntry restores 0, not an
    // earlier job's number.
    g.CurImageNum = 0;
    auto* form = new frmScan(preset, std::move(unload));
    form->show();
    // The form deletes itself when closed, so the caller's pointer is valid only until then.
    if (window)
        *window = form;
    return true;
}

} // namespace iface
