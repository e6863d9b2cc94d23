#pragma once
// Removal of a stored document's files (module mdlCommon; it reads the document's Images row,
// so it lives with the database layer).

#include <QtGlobal>

namespace mdlCommon {

// Deletes the document file and its original copy: the TR and OR files named by the image
// number and the row's file-type code, in the row's folder exactly as stored (no drive map).
// Sets CurImageDir, CurImageName and CurImagePath to the removed document file. Without an
// Images row nothing is deleted or changed. Only those two names inside that folder are ever
// deleted; a row whose folder is empty deletes nothing. Missing, busy or read-only files are
// passed over silently. The database connection is left open for the deletion of the rows.
void DeleteFile(qint32 imageNumber);

} // namespace mdlCommon
