// The current records and the reset of the database layer's state.

#include "database/records.h"
#include "database/state.h"
#include "common/process_state.h"

namespace mdlDataAccess {

InfoRec dtvInfo;
ImageRec dtvImage;
ContactRec dtvContact;
UserRec dtvUser;
OptionsRec dtvOptions;

void ResetDataAccess()
{
    detail::ResetConnectionState();
    dtvInfo = InfoRec{};
    dtvImage = ImageRec{};
    dtvContact = ContactRec{};
    dtvUser = UserRec{};
    dtvOptions = OptionsRec{};
}

namespace {
// Whoever uses the current records resets them with the rest of the process state.
[[maybe_unused]] const bool registered = [] {
    addProcessStateReset(&ResetDataAccess);
    return true;
}();
} // namespace

} // namespace mdlDataAccess
