#pragma once
// Removal of a stored document's files (module mdlCommon; it reads the document's Images row,
// so it lives with the database layer).

#include "platform/door/door_folder.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace sys {
class DocumentLock;
}
namespace mdlDataAccess::detail {
class WriteTransaction;
}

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

// A stored document's own files (the document file `name` and its original copy, as
// RemoveDocumentFiles names them) taken from their names while the rows that name them are being
// deleted, so that a writer that stores a new document under the number afterwards finds the
// names free. remove() unlinks them once the rows' deletion is committed; without it the files go
// back under their names (the rows stayed), never over a file that came there meanwhile. The files
// are taken only under the document's lock (sys::DocumentLock), held until they are removed or
// back; when it cannot be taken (a writer holds the document), or a file cannot be renamed,
// nothing stays aside and complete() is false: the rows must stay too. No folder is read.
// Every step on the files (the look, the rename, the removal, the putting back) is taken in the
// document's folder as its lock reached it through the door and holds it (sys::DoorFolder): a
// folder of the path swapped for a link afterwards leads none of them elsewhere, and a folder
// reached through another user's link is refused, named, before anything is touched.
//
// Work: the files go to work names of this process at once (sys::workFilePrefix), which the
// clean-up of a gone process's work files removes.
// Recorded (a delete's files, see left_deletes.h): the constructor takes the lock and records the
// files it will set aside, with a token of this delete, in a committed transaction of their own;
// takeAway() then renames them to kept work names that carry the token, before the delete's
// transaction (no file is touched while the database's write lock is held), and markCommitted()
// marks the records in that transaction. A process killed at any step leaves records from which
// ResolveLeftDeletes knows what to do with the files.
class DocumentFilesAside {
public:
    enum Names { Work, Recorded };
    DocumentFilesAside(const QString& folder, const QString& name, Names names = Work, qint32 imageNumber = 0);
    // Puts the files back unless removed or committed; then, once the delete's transaction is
    // over (the caller's order), forgets the records of a delete that was not committed.
    ~DocumentFilesAside();
    DocumentFilesAside(const DocumentFilesAside&) = delete;
    DocumentFilesAside& operator=(const DocumentFilesAside&) = delete;

    // The folder (as stored) and document file name the files were taken for.
    const QString& folder() const { return m_folder; }
    const QString& name() const { return m_name; }
    // True when neither name holds a file any more (a missing file counts as taken away).
    bool complete() const { return m_complete; }
    // Why a file stays, when one does.
    const QString& why() const { return m_why; }
    // Recorded: renames the files to their set-aside names. False (and nothing aside) when one
    // cannot be renamed.
    bool takeAway();
    // Recorded: within the delete's transaction `t`, marks the records committed. Throws (the
    // transaction is then rolled back) when they are not all there.
    void markCommitted(mdlDataAccess::detail::WriteTransaction& t);
    // Recorded: after a commit that failed, what the records say: committed, the files go; not
    // committed, they go back; records that cannot be read leave the files aside for
    // ResolveLeftDeletes.
    void commitFailed();
    void remove();
    void putBack();

private:
    struct Aside {
        QString work;   // the native path of the name it is set aside under
        sys::FileAside file;
    };
    bool listFiles(const QString& folder, const QString& name);
    QString m_folder, m_name, m_token;
    qint32 m_imageNumber = 0;
    QStringList m_files;       // native paths of the files there were to take
    bool m_recorded = false;   // their records were written
    bool m_committed = false;
    bool m_keptAside = false;   // a file could not go back under its name
    std::vector<Aside> m_aside;
    std::unique_ptr<sys::DocumentLock> m_lock;
    sys::DoorFolder m_door;    // the document's folder, as the lock reached it
    QString m_why;
    bool m_complete = true;
};

} // namespace mdlCommon
