#pragma once
// Removal of a stored document's files (module mdlCommon; it reads the document's Images row,
// so it lives with the database layer).

#include <QString>

namespace mdlCommon {

// Deletes the document file and its original copy (RemoveDocumentFiles): the TR and OR files
// named by the image number and the row's file-type code, in the row's folder exactly as stored
// (no drive map). Sets CurImageDir, CurImageName and CurImagePath to the removed document file.
// Without an Images row nothing is deleted or changed; a row whose folder is blank deletes
// nothing. Missing, busy or read-only files are passed over silently. The database connection is left open for the deletion of the rows.
void DeleteFile(qint32 imageNumber);

// Deletes a stored document's own files from its folder: the document file `name` (TR, the image
// number's digits, .TIF or .PDF) and its original copy (OR). Nothing else is ever deleted: a name
// of another form, a blank folder, or a folder standing under such a name is left alone. True when
// neither file is there afterwards (a missing file counts as removed, and a blank folder holds
// none); false when one stays or `name` is not of that form.
bool RemoveDocumentFiles(const QString& folder, const QString& name);

} // namespace mdlCommon
