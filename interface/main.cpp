// rorizu: the interface program that the record system starts with one command.

#include "common/process_state.h"
#include "common/error_frame.h"
#include "common/trace_switch.h"
#include "platform/image/image_document.h"
#include "platform/sys/host.h"
#include "interface/frm_main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    sys::settleTimeZone();
    QApplication app(argc, argv);
    img::registerTiffTags();
    g.App.EXEName = "rorizu";
    g.App.Title = "Rorizu";
    mdlCommon::InstallProgramPrompter(false);
    return iface::Form_Load(mdlCommon::CommandLineText(app.arguments())) ? 0 : 1;
}
