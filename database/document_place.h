#pragma once
// Where a stored document's file is now. A window that shows a document reads its Images row
// again before it acts on the file: another workstation may have moved or deleted the document
// since the window opened it.

#include <QString>
#include <QtGlobal>

namespace mdlDataAccess {

enum class DocumentPlace {
    Same,      // the row names the file `path` held
    Moved,     // the row names another file: `path` now holds it
    Deleted,   // the document has no Images row any more: `path` is unchanged
    BeingDeleted,   // another job's delete holds it (its files are set aside): `path` is unchanged
    ForeignFolder,  // the row names a folder the site keeps no documents in: `path` is unchanged
    Unknown,   // the row could not be read (after the database box): `path` is unchanged
};

// Finds the Images row of `imageNumber` as every reader does (FindImage; connection closed
// afterwards) and sets `path` to the file it names: the row's folder through the drive map, the
// name from the number and the row's file type. When the document moved and it is the current document, CurImageDir, CurImageName
// and CurImagePath follow it. A row naming a foreign folder puts mdlCommon::ForeignFolderText in
// `refusal` when one is given.
DocumentPlace RecheckDocumentFile(qint32 imageNumber, QString& path, QString* refusal = nullptr);

// The box saying that another job is deleting the document (exclamation, OK).
void TellDocumentBeingDeleted(qint32 imageNumber, const QString& title);

// What a window that is to open a stored document says when its file is not there: "This image
// file no longer exists!" and, on a second line, the folder it was looked for in.
QString FileGoneText(const QString& path);

// The box saying that the document was deleted by another workstation (exclamation, OK).
void TellDocumentDeleted(qint32 imageNumber, const QString& path, const QString& title);

// RecheckDocumentFile for a window about to act on the document: true when `path` (perhaps
// updated) names its file. A deleted document is said ("... was deleted by another
// workstation ...", title `title`) and gives false, as does one being deleted ("image 8 is being
// deleted by another job; try again"), one whose row names a foreign folder (said) and a row that
// could not be read.
bool DocumentStillStored(qint32 imageNumber, QString& path, const QString& title);

// DocumentStillStored for the current document (CurImageNum, CurImageName, CurImagePath) when
// `path` is its file; any other path is left to the caller (true).
bool CurrentDocumentStillStored(QString& path, const QString& title);

} // namespace mdlDataAccess
