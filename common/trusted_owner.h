#pragma once
// The owner a site trusts with the code this workstation runs from folders others may reach (the
// upgrade programs of the server folder, the layer modules beside the programs), besides root and
// the running user.

#include <sys/types.h>

namespace mdlCommon {

// [Info] UpgradeOwner of the local settings (a login name or number; a name the system does not
// know trusts nobody more: root), else the owner of the running program's own file.
uid_t TrustedOwner();

// Gives the module loader that owner, once the local settings are known.
void TrustModulesOfTrustedOwner();

} // namespace mdlCommon
