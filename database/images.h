#pragma once
// Image rows (table Images: one row per document file) and the allocation of image numbers,
// through dtvImage and the current-document variables.

#include <QString>
#include <QtGlobal>

namespace mdlDataAccess {

struct ImageRec;

// Allocates the next image number and makes it the current document: CurImageNum, CurImageName
// (TR000042.TIF, or .PDF when new documents are stored as PDF), CurImagePath (in DataDir),
// CurTempPath (in TempDir) and CurImageDir (DataDir through the drive map). The number is the
// larger of the Options counter and the highest stored image number + 1, moved past every number
// whose file already lies in DataDir; each number tried is written back to the counter. The whole
// allocation is one transaction that no other workstation's allocation interleaves with, so two
// workstations never get the same number. A stale work file of the same name in TempDir is
// deleted. Step texts of the database box: "Reading Options", "Executing SQL Statement",
// "Checking Next Image Number against database", "Closing Record Set", "Correcting Next Image
// Number", "Incrementing Next Image Number", "Updating Next Image Number", "Checking Next Image
// Number against files". True when a number was allocated; false after the box, with nothing
// allocated (the counter as it was).
bool GetNextImage(bool keepOpen);

// Inserts dtvImage (Volume ID, Size and Type through NullToBlank). The image number is unique:
// a second row with the same number is refused. Error fields as the insert procedures set them
// (lock-retry rule with retryOnLock).
bool AddImage(bool retryOnLock, bool keepOpen);
// Rewrites Path, Volume ID, Entry Date, Size and Type of the row from dtvImage (never its
// number). True when the statement ran, also when no row has the number; a failing statement
// returns false without a box.
bool UpdateImage(qint32 imageNumber, bool keepOpen);
// Deletes the row. True when the statement ran; failures are silent.
bool DeleteImage(qint32 imageNumber, bool keepOpen);
// Deletes the row and every Info row of the number in one transaction: both or neither. True
// when both ran; failures are silent.
bool DeleteImageAll(qint32 imageNumber, bool keepOpen);
// What a reader finds of a document: its row, no row, its row while a delete of it runs, or a
// row whose folder is none this site keeps documents in (mdlCommon::IsSiteFolder): no file of
// that is read, sent, moved or removed.
enum class ImageFound { Row, NoRow, BeingDeleted, ForeignFolder };
// A site whose server settings do not list its document folders yet (kept before the list was),
// or list only what a store, move or import put there before its user was asked (marked so,
// mdlCommon::SiteFoldersConfirmed), gets the list from its user, once: each folder the Images rows
// name that is none of the site's is shown with how many documents it holds and listed only when
// the user says Yes; No leaves its documents unread. Cancel (the default, which is all an unattended run answers) lists nothing and
// the next start asks again; until then documents outside the data folders are refused. Where no
// row names another folder, the list is written without a question (the data folders). The main
// program's start calls it; the connection is opened as needed and left open. A list that cannot
// be written is said, and asked again at the next start. Costs a settings read once the list is
// there.
void ConfirmSiteFolders();

// The one routine that finds a document from its number: settles what a delete of it killed
// halfway left (mdlCommon::SettleDocument), so that the document whose row stands has its files,
// then reads the row into `row` as ReadImage reads it and asks whether its folder is the site's.
// A row that could not be read (after the database box) gives NoRow, and sets `failed` when one
// is given.
ImageFound FindImage(qint32 imageNumber, ImageRec& row, bool keepOpen, bool* failed = nullptr);

// What ReadImage found. True only for a row whose files are there to use: a document that
// another job is deleting is not (its files are set aside until the delete ends, and come back
// or go with it), nor one whose row names a folder the site keeps no documents in; a window says
// busyText() of either instead of its missing-file message.
class ImageRead {
public:
    ImageRead(ImageFound found, qint32 imageNumber, const QString& folder = {})
        : m_found(found), m_imageNumber(imageNumber), m_folder(folder) {}
    explicit operator bool() const { return m_found == ImageFound::Row; }
    bool beingDeleted() const { return m_found == ImageFound::BeingDeleted; }
    bool foreignFolder() const { return m_found == ImageFound::ForeignFolder; }
    // The row stands and is not to be used: a delete holds it, or it names a foreign folder.
    bool refused() const { return m_found == ImageFound::BeingDeleted || m_found == ImageFound::ForeignFolder; }
    // "image 8 is being deleted by another job; try again" when a delete holds the document,
    // mdlCommon::ForeignFolderText when its row names a foreign folder; empty otherwise.
    QString busyText() const;

private:
    ImageFound m_found;
    qint32 m_imageNumber;
    QString m_folder;
};

// Reads the row into dtvImage (Entry Date, Image #, Path, Size, Type, Volume ID as NullToBlank)
// through FindImage. No row leaves dtvImage unchanged (a row naming a foreign folder is read). A Null in another column fails with error
// 94 into the box, the fields before it already read. A document a delete holds has its row read
// but is no usable row (ImageRead).
ImageRead ReadImage(qint32 imageNumber, bool keepOpen);

} // namespace mdlDataAccess
