// rorizu: the interface program that the record system starts with one command.

#include "common/program_start.h"
#include "common/trace_switch.h"
#include "interface/command.h"
#include "interface/frm_main.h"
#include "interface/job_windows.h"
#include "interface/output_job_windows.h"
#include "output/printer_session.h"

#include <QApplication>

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
    iface::frmMain start;
    start.Form_Load();
    if (start.unloaded())
        return 0;
    return app.exec();
}
