#pragma once
// Changes to the index entries of one document that must not be split: an entry replaced by its
// edited form, and an entry removed only while its document keeps another. Each runs in one
// transaction on the shared connection, so a failure or another workstation never leaves half of
// it done.

#include "database/records.h"

namespace mdlDataAccess {

enum class ChangeInfoResult {
    Changed,      // the stored entry was replaced by dtvInfo
    NotDeleted,   // the stored entry could not be deleted; nothing changed
    NotAdded,     // dtvInfo could not be stored; the stored entry is as it was. dtvInfo's error
                  // fields say why
};

// Replaces the entry identified by `stored` (part, heat, P/O, manufacturer, image number as
// DeleteInfo takes them) by dtvInfo, as AddInfo stores it (texts cut to the column sizes). The
// delete and the insert commit together or not at all. A lock conflict asks Retry/Cancel as
// AddInfo does. Failures give no box of their own other than a failure to begin, which shows the
// database error box and gives NotDeleted.
ChangeInfoResult ChangeInfo(const InfoRec& stored, bool keepOpen);

enum class RemoveInfoResult {
    Removed,      // the entry is gone (also when another workstation had removed it already)
    OnlyEntry,    // the document has no other entry: nothing was removed
    Failed,       // the database refused; nothing was removed (a failure to read or to begin shows
                  // the database error box, a refused delete none)
};

// Removes the entry identified by dtvInfo (as DeleteInfo) when the document dtvInfo.ImageNo has
// at least one other entry. The count and the delete run in one transaction that holds the
// document against other removals until it ends, so two workstations removing the two last
// entries of a document at once cannot remove both.
RemoveInfoResult RemoveInfo(bool keepOpen);

} // namespace mdlDataAccess
