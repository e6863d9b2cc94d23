#pragma once
// The folders this site keeps documents in. A document's Images row names its folder as free
// text that any user of the shared database may write; a file is read, sent, moved or removed
// only where the row's folder is one of these:
// - the data folder of the workstation's settings and of the server settings ([Info] DataDir),
//   and the folders the year and month make of it (DataDir + "2014", + "2014_05", + "_05"), as
//   the data folder of the run (DataDir as the start made it);
// - the folders listed in the server settings under [Document Folders] (any key). A folder gets
//   there only by a user's act in a window: the target of a Move or of what places documents
//   (AddSiteFolder, before the first file is placed), or a folder the user confirmed at a start
//   of the main program on a site whose server settings have no such section yet (one kept before
//   the list was; mdlDataAccess::ConfirmSiteFolders). Never from what the rows say alone, never by
//   an unattended program.
// A folder is one of them when its text is one of theirs (trailing separators aside) or when
// both lead to one existing folder (links, "..", another spelling of the same mount resolved).

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace mdlCommon {

// The server settings' section that lists the folders documents were moved to.
inline constexpr char kSiteFoldersSection[] = "Document Folders";

// True when the stored folder `folder` (a row's Path, before the drive map) is one this site
// keeps documents in. A blank folder never is.
bool IsSiteFolder(const QString& folder);

// The site's folders as the settings said at one moment, judged without reading them again: for
// a judgement away from the program's thread (the start's pass over the records of killed
// deletes), where neither the process's settings nor a settings file may be read (a write on the
// program's thread may come between, and a file that cannot be read is told in a box).
class SiteFolderList {
public:
    // `data`: the data folders (before the year and month are added); `listed`: the folders
    // under kSiteFoldersSection; `driveMap`: the drive map (DrvMap's form).
    SiteFolderList(QStringList data, QStringList listed, QString driveMap);
    // As the workstation's and the server settings say now (IsSiteFolder's folders); read on this
    // thread, which tells a settings file that cannot be read.
    static SiteFolderList now();
    // Whether `folder` is one of them, by the rules of IsSiteFolder: reads no setting and tells
    // nothing; asks the file system only whether two folders are one.
    bool holds(const QString& folder) const;

private:
    QStringList m_data, m_listed;
    QString m_driveMap;
};

// What a job or window says of a row whose folder is none of the site's: "The folder /x/ of
// image 6 is not a folder this site keeps documents in (...)", and how a folder is listed.
QString ForeignFolderText(qint32 imageNumber, const QString& folder);

// True when the server settings have the section of the site's folders (perhaps empty).
bool SiteFoldersListed();

// The key of the server settings' [Info] that is True while the list was made by what placed a
// document (AddSiteFolder) and not yet by the user's confirmation at a start of the main program.
inline constexpr char kSiteFoldersToConfirmKey[] = "DocumentFoldersToConfirm";

// True when the site's list is there and not marked as still to confirm (kSiteFoldersToConfirmKey
// True). A list without the key (one an older version made) counts as confirmed: it is not asked
// for again.
bool SiteFoldersConfirmed();

// Lists `folders` in one write (with the data folders of the settings, so that the section is
// there afterwards); false when they could not be written. `confirmed`: the folders its user
// confirmed at a start (the mark is cleared, the question ends); otherwise the list is marked as
// still to confirm before it is written.
bool ListSiteFolders(const QStringList& folders, bool confirmed);

// Lists `folder` among the site's folders in the server settings, unless every workstation that
// shares them takes it for the site's already (their data folder, or one listed), for a window
// where the user chose it as the target of what places documents (a Move, an import, a store);
// call it before the first file is placed, and place nothing when it fails. Only a window's user
// choice is passed here, never a folder read from a row or a command file. Without server
// settings, true for this workstation's own folders. False, with the reason in `why`, when it
// could not be written there (nor read back as listed); a blank folder or one holding a line
// break is refused. On a site whose list was never made (no section yet), the folder is listed
// with the data folders, and the folders of older rows still wait for the user's confirmation at
// the main program's next start (ForeignFolderText says so).
bool AddSiteFolder(const QString& folder, QString* why = nullptr);

// Lists `folder` (AddSiteFolder) before a document is placed in it. When it cannot be listed, a
// box titled `title` says so ("No document was stored in <folder>: <why>.") and false comes back:
// nothing is placed where no other workstation would read it.
bool ListFolderBeforePlacing(const QString& folder, const QString& title);

} // namespace mdlCommon
