// quorva: the main program.

#include "common/process_state.h"
#include "common/error_frame.h"
#include "common/trace_switch.h"
#include "platform/image/image_document.h"
#include "platform/sys/host.h"
#include "main/mdl_quorva.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    sys::settleTimeZone();
    QApplication app(argc, argv);
    img::registerTiffTags();
    g.App.EXEName = "quorva";
    g.App.Title = "Quorva";
    mdlCommon::InstallProgramPrompter(false);
    if (!mdlQuorva::Main(mdlCommon::CommandLineText(app.arguments())))
        return 0;
    return app.exec();
}
