/*
 * Ties window names to factories, each of which builds a new window when called.
 */
#include "output/output_forms.h"
#include "output/frm_contact.h"
#include "output/frm_email.h"
#include "output/frm_etest.h"
#include "output/frm_print.h"
#include "common/form_registry.h"

namespace output {

void RegisterForms(mdlCommon::ChildFrame& frame)
{
    // The frame is captured by reference and used when the factory runs, after this function may
    // have returned.
    mdlCommon::RegisterForm("frmPrint", [&frame] { return new quorva::frmPrint(&frame); });
    mdlCommon::RegisterForm("frmEmail", [&frame] { return new quorva::frmEmail(&frame); });
    mdlCommon::RegisterForm("frmEtest", [] { return new frmEtest; });
    mdlCommon::RegisterForm("frmContactFM", [] { return new frmContactFM; });
}

} // namespace output
