// rorizu: the interface program that the record system starts with one command.

#include "common/process_state.h"
#include "common/program_start.h"
#include "common/trace_switch.h"
#include "interface/command.h"
#include "interface/frm_main.h"
#include "interface/interface_state.h"
#include "interface/job_windows.h"
#include "interface/output_job_windows.h"
#include "interface/ui/record_jobs_ui.h"
#include "output/printer_session.h"

#include <QApplication>

namespace {

// The jobs that leave a window open run in this program's own frame: VIEW shows the viewer in
// it, RESCN the rescan window, SCAN the record scan window. The start-up window has already
// found the record's document and shown the count of matches.
void WireFrameJobs(iface::mdiMain& frame)
{
    iface::RegisterFrameWindows(frame);
    iface::JobWindows& windows = iface::jobWindows();
    windows.frmView = [&frame](iface::frmMain&) { return iface::RunViewJob(frame, 1, {}); };
    windows.frmRescn = [&frame](iface::frmMain& start) { return iface::RunRescanJob(frame, &start, {}); };
    windows.frmScan = [](iface::frmMain& start) {
        const mdlInterface::InterfaceState& gi = mdlInterface::gi;
        const iface::ScanPreset preset{g.MsgHeat, g.MsgPart, gi.CmdPO, gi.CmdVend, gi.CmdMfg};
        iface::RunScanJob(preset, [&start](const QString& imgNum) {
            start.SendMessage(imgNum, "ImgNum");
            start.Unload();
        });
    };
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    mdlCommon::StartProgram("rorizu", "Rorizu", false);
    mdlInterface::SetCommandLine(mdlCommon::CommandLineText(app.arguments()));
    frmCommon::PrinterSessionEnd endPrinting;   // whatever was begun goes to the printer at the end
    iface::OutputJobWindows outputJobs;
    iface::JobWindows& windows = iface::jobWindows();
    windows.frmPrint = [&outputJobs] { outputJobs.Print(); };
    windows.frmFax = [&outputJobs] { outputJobs.Fax(); };
    windows.frmEmail = [&outputJobs] { outputJobs.Email(); };
    iface::mdiMain frame;
    WireFrameJobs(frame);
    iface::frmMain start;
    frame.setUnloadStartup([&start] { start.Unload(); });
    start.Form_Load();
    int status = 0;
    if (!start.unloaded())
        status = app.exec();
    frame.setUnloadStartup({});
    return status;
}
