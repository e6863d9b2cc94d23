#pragma once
// What the found-set windows do with one document, apart from their windows.

#include <QString>
#include <QtGlobal>

namespace find {

// Deletes a document whole: its Images row and all its Info rows in one transaction, then its
// document file and original copy from the folder its row names (files that are missing or
// cannot be deleted are passed over). Without an Images row only the Info rows go. False after
// the database box when the rows could not be deleted; no file is touched then. CurImageDir,
// CurImageName and CurImagePath name the document file when there was a row.
bool DeleteDocument(qint32 imageNumber);

} // namespace find
