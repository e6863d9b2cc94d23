// The windowed part of rorizu (see windows_module.h): the whole program, its main run by the
// answering part for every run that may show a window.

#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/program_start.h"
#include "common/trace_switch.h"
#include "common/window_keys.h"
#include "interface/command.h"
#include "interface/frm_main.h"
#include "interface/interface_state.h"
#include "interface/job_windows.h"
#include "interface/output_job_windows.h"
#include "interface/prepare_windows.h"
#include "interface/ui/record_jobs_ui.h"
#include "interface/windows_module.h"
#include "output/printer_session.h"
#include "platform/sys/modules.h"
#include "platform/sys/paths.h"
#include "platform/ui/prompter.h"

#include <QApplication>
#include <memory>
#include <optional>

namespace {

// The record scan window; it replies the new document's number and ends the run.
void RunScanJob(iface::frmMain& start)
{
    const mdlInterface::InterfaceState& gi = mdlInterface::gi;
    const iface::ScanPreset preset{g.MsgHeat, g.MsgPart, gi.CmdPO, gi.CmdVend, gi.CmdMfg};
    iface::RunScanJob(preset, [&start](const QString& imgNum) {
        start.SendMessage(imgNum, "ImgNum");
        start.Unload();
    });
}

// The GUI application on the display the environment names. The order system may start rorizu
// where no display can be reached: the run then goes on without a screen, its boxes written to
// standard error and answered with their default, instead of ending at once without a status.
std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv)
{
    return mdlCommon::MakeGuiApplication(argc, argv, &mdlInterface::gi.NoDisplay);
}

void CloseAllWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
}

// The application a box of the answering part is shown with.
std::unique_ptr<QApplication>& DialogApplication()
{
    static std::unique_ptr<QApplication> app;
    return app;
}

ui::Prompter* StartDialogs(int& argc, char** argv, const QString& title, void (*log)(const QString&))
{
    DialogApplication() = MakeApplication(argc, argv);
    g.App.EXEName = "rorizu";
    g.App.Title = title;
    ui::installProgramPrompter(false, log);
    mdlCommon::UseProgramFont();
    mdlCommon::KeepWindowsOnScreen();
    mdlCommon::UseProgramKeys();
    return &ui::prompter();
}

void EndDialogs()
{
    ui::setPrompter(nullptr);
    DialogApplication().reset();
}

int Run(int argc, char* argv[])
{
    // The answering part keeps the runs that only answer: every run here may show a window.
    const std::unique_ptr<QApplication> app = MakeApplication(argc, argv);
    mdlCommon::StartProgram("rorizu", "Rorizu", false);
    mdlInterface::SetCommandLine(mdlCommon::CommandLineText(QCoreApplication::arguments()));
    mdlInterface::SetWindowsPreparation(mdlInterface::PrepareWindows);
    frmCommon::PrinterSessionEnd endPrinting;   // whatever was begun goes to the printer at the end
    iface::OutputJobWindows outputJobs;
    // The jobs that leave a window open run in this program's own frame: VIEW shows the viewer in
    // it, RESCN the rescan window, SCAN the record scan window (the start-up form has already
    // found the record's document and shown the count of matches); the print, fax and e-mail
    // windows may annotate in its viewer. The frame and the windows it hosts are made for the
    // first such job: a run that shows only a box never makes it, and making it loads the image
    // format plug-ins for its toolbar.
    std::optional<iface::mdiMain> frame;
    iface::frmMain start;
    const auto framed = [&frame, &start](auto job) {
        return [&frame, &start, job](auto&&... arguments) {
            if (!frame) {
                frame.emplace();
                iface::RegisterFrameWindows(*frame);
                frame->setUnloadStartup([&start] { start.Unload(); });
            }
            return job(arguments...);
        };
    };
    iface::JobWindows& windows = iface::jobWindows();
    windows.closeAll = CloseAllWindows;
    windows.frmPrint = framed([&outputJobs] { outputJobs.Print(); });
    windows.frmFax = framed([&outputJobs] { outputJobs.Fax(); });
    windows.frmEmail = framed([&outputJobs] { outputJobs.Email(); });
    windows.endOutput = [&outputJobs] { outputJobs.EndJob(); };
    windows.frmView = framed([&frame](iface::frmMain&) { return iface::RunViewJob(*frame, 1, {}); });
    windows.frmRescn = framed([&frame](iface::frmMain& from) { return iface::RunRescanJob(*frame, [&from] { from.Unload(); }, {}); });
    windows.frmScan = framed([](iface::frmMain& from) { RunScanJob(from); });
    start.Form_Load();
    int status = 0;
    if (!start.unloaded())
        status = QApplication::exec();
    if (frame)
        frame->setUnloadStartup({});
    // A job that did not end OK, a status not written, a module not loaded: the caller sees it in
    // the exit status too.
    return status != 0 ? status : mdlInterface::ExitStatus();
}

} // namespace

extern "C" Q_DECL_EXPORT const void* quorva_module()
{
    static const iface::RorizuWindows entries{Run, StartDialogs, EndDialogs};
    return &entries;
}
