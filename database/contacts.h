#pragma once
// The contacts of the fax and e-mail dialogs, through dtvContact. A contact is found by its last,
// first and company name together (compared without regard to case).

class QListWidget;

namespace mdlDataAccess {

// Clears the list and adds one line per contact, "first<TAB>last<TAB>company" (Null as an empty
// piece), ordered by last and first name, or by company first with `sortByCompany`. A failing
// query leaves the list as it was.
void LoadContacts(QListWidget* lstTarget, bool sortByCompany, bool keepOpen);
// Reads the contact named by dtvContact's three names into dtvContact (Email and Fax "" for
// Null). True when found.
bool ReadContact(bool keepOpen);
// Inserts dtvContact; Email and Fax trimmed (one blank when empty), the names as they are.
bool AddContact(bool retryOnLock, bool keepOpen);
// Deletes every row with dtvContact's three names. True when the statement ran (also when no row
// matched); a failing statement returns false without a box.
bool DeleteContact(bool keepOpen);

} // namespace mdlDataAccess
