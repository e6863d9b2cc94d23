// qvaipf: the unattended print, fax and e-mail job program.

#include "common/process_state.h"
#include "common/error_frame.h"
#include "common/trace_switch.h"
#include "platform/image/image_document.h"
#include "platform/sys/host.h"
#include "jobs/frm_main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    sys::settleTimeZone();
    QApplication app(argc, argv);
    img::registerTiffTags();
    g.App.EXEName = "qvaipf";
    g.App.Title = "Qvaipf";
    // Nobody watches this program: boxes go to stderr and the trace log and take their default.
    mdlCommon::InstallProgramPrompter(true);
    return jobs::Form_Load(mdlCommon::CommandLineText(app.arguments())) ? 0 : 1;
}
