#include "main/mdl_quorva.h"
#include "batch/batch_forms.h"
#include "batch/import_forms.h"
#include "capture/capture_forms.h"
#include "capture/drop_intake.h"
#include "capture/frm_rescn.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/printers.h"
#include "common/process_state.h"
#include "common/trace_switch.h"
#include "database/document_files.h"
#include "find/frm_find.h"
#include "find/frm_select_all.h"
#include "find/listing_forms.h"
#include "main/frm_about.h"
#include "main/mdi_main.h"
#include "output/fax_layer.h"
#include "output/frm_common.h"
#include "output/output_forms.h"
#include "settings/fax_devices.h"
#include "settings/settings_forms.h"
#include "viewer/frm_view.h"

#include <QApplication>

namespace {

// The windows of the subsystems that live in the main frame, and the output engine's hooks that
// the viewer serves: an output copy is annotated in the annotate viewer, and Save As copies
// through the output engine.
void WireSubsystems(mdiMain& frame)
{
    capture::RegisterForms(frame);
    mdiMain::SetDropReader(mdlViewScan::OLEDragDrop);
    viewer::RegisterForms(frame);
    find::RegisterForms(frame);
    find::RegisterListingForms(frame);
    output::RegisterForms(frame);
    capture::RegisterRescan(frame);
    output::RegisterFaxForms(frame);
    mdlQuorva::InstallFaxDeviceLister();
    find::RegisterFoundSetForms(frame);
    batch::RegisterForms(frame);
    batch::RegisterImportForms(frame);
    frmView::SetSaveCopy(frmCommon::SaveCopy);
    frmCommon::hooks().annotate = [&frame](const QString& copyPath) {
        qint32 hWnd = frmView::Annotate(frame, copyPath);
        if (hWnd != 0)
            mdlCommon::ModalCheck(hWnd);
    };
    // A print that finds no printer to take it offers the main window's Printer Setup.
    mdlCommon::PrinterSetupCommand() = [] {
        if (mdiMain* main = mdiMain::instance())
            main->mnuSetup->trigger();
    };
}

} // namespace

namespace mdlQuorva {

void InstallFaxDeviceLister()
{
    settings::SetFaxDeviceLister([](bool searchAgain) {
        if (searchAgain)
            frmCommon::DetectFaxDevices();
        return settings::FaxDeviceList(frmCommon::FaxDeviceNames(), frmCommon::FaxNoDeviceReason());
    });
}

bool Main(const QString& commandLine)
{
    bool shown = false;
    mdlCommon::Procedure p("Main", mdlCommon::Procedure::NoTrace{});
    p.run([&] {
        if (const auto file = mdlCommon::StartTrace(commandLine, "Main"))
            mdlCommon::MsgBox("Now adding debug messages to " + *file, ui::vbOKOnly, "Quorva");
        RegisterForms();
        settings::RegisterForms([] { return static_cast<mdlCommon::ChildFrame*>(mdiMain::instance()); }, [] {
            GetInfo();
            mdiMain::instance()->FollowSettings();
        });
        if (!GetInfo()) {
            // the main window unloads when it was loaded; then no window is left
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "mdiMain")
                    w->close();
            return;
        }
        WireSubsystems(*mdiMain::instance());
        mdiMain::instance()->show();
        shown = true;
        // What a delete killed halfway left: its files back or gone with its rows, as its records
        // say; the window does not wait for it.
        mdiMain::instance()->SettleLeftDeletes();
    });
    return shown;
}

} // namespace mdlQuorva
