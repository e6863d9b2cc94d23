#include "main/mdl_quorva.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/trace_switch.h"
#include "main/frm_about.h"
#include "main/mdi_main.h"
#include "output/output_forms.h"

#include <QApplication>

namespace mdlQuorva {

bool Main(const QString& commandLine)
{
    bool shown = false;
    mdlCommon::Procedure p("Main", mdlCommon::Procedure::NoTrace{});
    p.run([&] {
        if (const auto file = mdlCommon::StartTrace(commandLine, "Main"))
            mdlCommon::MsgBox("Now adding debug messages to " + *file, ui::vbOKOnly, "Quorva");
        RegisterForms();
        if (!GetInfo()) {
            // the main window unloads when it was loaded; then no window is left
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "mdiMain")
                    w->close();
            return;
        }
        output::RegisterForms(*mdiMain::instance());
        mdiMain::instance()->show();
        shown = true;
    });
    return shown;
}

} // namespace mdlQuorva
