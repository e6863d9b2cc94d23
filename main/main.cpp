// quorva: the main program.

#include "common/process_state.h"
#include "common/error_frame.h"
#include "common/trace_switch.h"
#include "main/mdl_quorva.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    g.App.EXEName = "quorva";
    g.App.Title = "Quorva";
    mdlCommon::InstallProgramPrompter(false);
    if (!mdlQuorva::Main(mdlCommon::CommandLineText(app.arguments())))
        return 0;
    return app.exec();
}
