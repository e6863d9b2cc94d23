/*
 * Registers two window factories under fixed names. The lambdas hold their own copies of both
 * callbacks, so these outlast the call, and an empty `frame` function is not called but gives the
 * new window a null frame.
 */
#include "settings/settings_forms.h"
#include "settings/frm_info.h"
#include "settings/frm_secure.h"
#include "common/child_frame.h"
#include "common/form_registry.h"

namespace settings {

void RegisterForms(std::function<mdlCommon::ChildFrame*()> frame, std::function<void()> reloadConfiguration)
{
    mdlCommon::RegisterForm("frmSecure", [frame, reloadConfiguration] {
        auto* form = new frmSecure(frame ? frame() : nullptr, reloadConfiguration);
        // discarded when it closes: the next opening starts afresh
        form->setAttribute(Qt::WA_DeleteOnClose);
        return form;
    });
    mdlCommon::RegisterForm("frmInfo", [frame, reloadConfiguration] { return NewInfoForm(frame ? frame() : nullptr, reloadConfiguration); });
}

} // namespace settings
