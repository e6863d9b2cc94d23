// quorva: the main program.

#include "common/program_start.h"
#include "common/trace_switch.h"
#include "main/mdl_quorva.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    mdlCommon::StartProgram("quorva", "Quorva", false);
    if (!mdlQuorva::Main(mdlCommon::CommandLineText(app.arguments())))
        return 0;
    return app.exec();
}
