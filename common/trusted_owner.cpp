/*
 * Chooses an owner from the local settings or the program file and hands it to the module loader.
 */
#include "common/trusted_owner.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/sys/modules.h"
#include "platform/sys/trusted_program.h"

namespace mdlCommon {

uid_t TrustedOwner()
{
    uid_t owner = 0;
    const QString named = g.IniFile.isEmpty() ? QString() : GetIni(g.IniFile, "Info", "UpgradeOwner");
    // An unresolved name yields 0, with no fallback to the program's owner.
    if (!named.isEmpty())
        return sys::userId(named, &owner) ? owner : 0;
    return sys::programOwner();
}

void TrustModulesOfTrustedOwner() { sys::setModuleOwner(TrustedOwner()); }

} // namespace mdlCommon
