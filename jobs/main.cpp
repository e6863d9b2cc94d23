// qvaipf: the unattended print, fax and e-mail job program.

#include "common/program_start.h"
#include "common/trace_switch.h"
#include "interface/command.h"
#include "jobs/frm_main.h"
#include "output/printer_session.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Nothing of this program is ever on a screen, and it needs none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bool noDisplay = false;
    const std::unique_ptr<QApplication> app = mdlCommon::MakeGuiApplication(argc, argv, &noDisplay);
    mdlCommon::StartProgram("qvaipf", "Qvaipf", true);
    mdlInterface::SetCommandLine(mdlCommon::CommandLineText(app->arguments()));
    frmCommon::PrinterSessionEnd endPrinting;   // whatever was begun goes to the printer at the end
    jobs::frmMain start;
    start.Form_Load();
    // A job that did not end OK, a status not written, a module not loaded: the caller sees it in
    // the exit status too.
    return mdlInterface::ExitStatus();
}
