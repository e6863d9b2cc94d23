// qvaipf: the unattended print, fax and e-mail job program.

#include "common/program_start.h"
#include "common/trace_switch.h"
#include "jobs/frm_main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    mdlCommon::StartProgram("qvaipf", "Qvaipf", true);
    return jobs::Form_Load(mdlCommon::CommandLineText(app.arguments())) ? 0 : 1;
}
