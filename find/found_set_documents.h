#pragma once
// What the found-set windows do with one document, apart from their windows.

#include "database/info_changes.h"
#include "database/records.h"

#include <QString>
#include <QtGlobal>

namespace find {

// Deletes a document whole (mdlDataAccess::DeleteDocument): its Images row and all its Info
// rows, and its document file and original copy from the folder its row names (files that cannot
// be deleted are passed over). Without an Images row only the Info rows go. False after the
// database box when the rows could not be deleted; no file is touched then. CurImageDir,
// CurImageName and CurImagePath name the document file when there was a row.
bool DeleteDocument(qint32 imageNumber);

// Deletes one index entry as it was read (mdlDataAccess::DeleteEntry): the count of its
// document's entries and the deletion are one transaction, and the document goes whole, rows
// and files, when this was its last entry. Entry or Document for what went; Gone for an entry
// that another workstation changed or removed since, or whose document has no Images row any
// more: it is left alone. BeingDeleted when another job's delete holds its document: nothing is
// deleted, and nothing said. Failed after the database box; nothing is deleted then.
mdlDataAccess::EntryDeletion DeleteIndexEntry(const mdlDataAccess::InfoRec& entry);

} // namespace find
