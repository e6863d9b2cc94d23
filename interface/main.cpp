// rorizu: the interface program that the record system starts with one command.

#include "common/program_start.h"
#include "common/trace_switch.h"
#include "interface/frm_main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    mdlCommon::StartProgram("rorizu", "Rorizu", false);
    return iface::Form_Load(mdlCommon::CommandLineText(app.arguments())) ? 0 : 1;
}
