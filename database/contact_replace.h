#pragma once
// Changing a stored contact in one step: the row under the old names gives way to dtvContact in
// one transaction, so a change that cannot be stored leaves the old row as it was.

#include <QString>

namespace mdlDataAccess {

// Deletes the contact stored under (oldLast, oldFirst, oldCompany) and inserts dtvContact (Email
// and Fax trimmed, one blank when empty, as AddContact stores them), both or neither. True when
// stored; a failure shows the database error box, leaves the table as it was and gives false.
bool ReplaceContact(const QString& oldLast, const QString& oldFirst, const QString& oldCompany, bool keepOpen);

} // namespace mdlDataAccess
