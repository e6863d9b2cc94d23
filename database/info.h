#pragma once
// Index entries: the rows of table Info.

namespace mdlDataAccess {

// Replaces Null [P/O #] and [Mfg Name] values of every Info row by one blank, under the
// lock-retry rule (failures go into dtvInfo.ErrNumber/ErrDescription; the error fields are not
// cleared on success). True when both statements ran.
bool FixInfo(bool keepOpen);

} // namespace mdlDataAccess
