#pragma once
// Changes to the index entries of one document that must not be split: an entry replaced by its
// edited form, an entry removed only while its document keeps another, and an entry deleted with
// its document when it is the last. Each runs in one transaction on the shared connection that
// holds the document against the other changes of its entries until it ends, so a failure or
// another workstation never leaves half of it done. Each acts only on the entry exactly as the
// caller read it: an entry that another workstation changed or removed since is left alone.

#include "database/records.h"

#include <optional>

namespace mdlDataAccess {

// The entry stored under the identity of `key` (part, heat, P/O, manufacturer and image number),
// with the folder of its document (Path; "" without an Images row). nullopt when there is none,
// or after the database box "ReadInfo".
std::optional<InfoRec> ReadInfo(const InfoRec& key, bool keepOpen);

// True when `stored` is exactly the entry as the caller read it: heat, part, P/O, vendor,
// manufacturer, entry date and image number equal (letter case counts).
bool SameEntry(const InfoRec& stored, const InfoRec& read);

enum class ChangeInfoResult {
    Changed,      // the stored entry was replaced by dtvInfo
    Stale,        // the entry is no longer stored as the caller read it (another workstation changed
                  // or removed it): nothing was written
    NotDeleted,   // the stored entry could not be deleted; nothing changed
    NotAdded,     // dtvInfo could not be stored; the stored entry is as it was. dtvInfo's error
                  // fields say why
};

// Replaces the entry `stored` (as the caller read it, vendor and entry date included) by
// dtvInfo, as AddInfo stores it (texts cut to the column sizes). The delete and the insert commit
// together or not at all. A lock conflict asks Retry/Cancel as AddInfo does. Failures give no box
// of their own other than a failure to read or to begin, which shows the database error box and
// gives NotDeleted. A committed change is told on the notice board.
ChangeInfoResult ChangeInfo(const InfoRec& stored, bool keepOpen);

enum class RemoveInfoResult {
    Removed,      // the entry is gone
    OnlyEntry,    // the document has no other entry: nothing was removed
    Stale,        // the entry is no longer stored as dtvInfo holds it: nothing was removed
    Failed,       // the database refused; nothing was removed (a failure to read or to begin shows
                  // the database error box, a refused delete none)
};

// Removes the entry dtvInfo (as the caller read it, vendor and entry date included) when the
// document dtvInfo.ImageNo has at least one other entry; two workstations removing the two last
// entries of a document at once cannot remove both.
RemoveInfoResult RemoveInfo(bool keepOpen);

enum class EntryDeletion {
    Entry,      // the entry went; its document keeps others
    Document,   // it was the document's last entry: the Images row and every Info row of the number
                // went
    Gone,       // the entry is no longer stored as the caller read it: nothing was deleted
    Failed,     // the database box "DeleteEntry" was shown; nothing was deleted
    BeingDeleted,   // another job's delete holds the document (found before DeleteEntry, which
                    // never gives it): nothing was deleted, the entry is that delete's
};

// Deletes the entry `entry` (as the caller read it) of its document, and the document whole with
// it when it is the last entry (its rows and files, as DeleteDocument deletes them; a file that
// cannot be taken away stays). Told on the notice board.
EntryDeletion DeleteEntry(const InfoRec& entry, bool keepOpen);

} // namespace mdlDataAccess
