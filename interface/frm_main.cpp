#include "interface/frm_main.h"
#include "common/error_frame.h"
#include "common/trace_switch.h"

namespace iface {

bool Form_Load(const QString& commandString)
{
    mdlCommon::Procedure p("Form_Load", mdlCommon::Procedure::NoTrace{});
    return p.run([&] { mdlCommon::StartTrace(commandString, "Form_Load"); });
}

} // namespace iface
