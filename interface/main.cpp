// rorizu: the interface program that the record system starts with one command.

#include "common/program_start.h"
#include "common/trace_switch.h"
#include "interface/command.h"
#include "interface/frm_main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    mdlCommon::StartProgram("rorizu", "Rorizu", false);
    mdlInterface::SetCommandLine(mdlCommon::CommandLineText(app.arguments()));
    iface::frmMain start;
    start.Form_Load();
    if (start.unloaded())
        return 0;
    return app.exec();
}
