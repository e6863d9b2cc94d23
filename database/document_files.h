#pragma once
// Removal of a stored document's files (module mdlCommon; it reads the document's Images row,
// so it lives with the database layer).

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace sys {
class DocumentLock;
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

// Settles the files that deletes killed between their steps left aside in `folder` under kept
// work names (DocumentFilesAside::Kept) of processes that are gone: a file that an Images row
// still names (the deletion was never committed) goes back under its own name, unless a file is
// there already (both then stay); a file that no row names (the deletion was committed) is
// removed. A row names a file only as a delete would take it: the row's folder as stored (without
// the drive map), its number, and the extension its type gives; the number stored anew after a
// committed delete, as the other type or in another folder, is no owner of the gone document's
// file. Each is settled under the document's lock and in a write transaction that holds the row,
// as a delete takes them, so that a delete of the number running meanwhile comes wholly before or
// after; a file whose lock is held stays for a later call. Reads the folder at this process's
// first call for it and again an hour later (sys::keptWorkFilesLeft); every other call does
// nothing. Opens the shared connection when there is a file to settle (and closes it again when
// it was closed); reports nothing but a connection that cannot be opened.
void ResolveLeftDeletes(const QString& folder);
// ResolveLeftDeletes for `dataFolder` and for every folder the Images rows name (a delete killed
// in a folder other than the data folder: another month's, or one its documents were moved to).
// The folders are asked for in one query, at this process's first call and again an hour later.
void ResolveLeftDeletesInStoredFolders(const QString& dataFolder);

// A stored document's own files (the document file `name` and its original copy, as
// RemoveDocumentFiles names them) taken from their names while the rows that name them are being
// deleted: each is renamed to one of this process's work names in its folder (sys::workFilePrefix),
// so that a writer that stores a new document under the number afterwards finds the names free,
// and a process killed meanwhile leaves only its own work files, which the next writer of the
// folder removes (this process does so once in each folder it deletes from). remove() unlinks the
// work files once the rows' deletion is committed; without it the files go back under their names
// (the rows stayed). The files are taken only under the document's lock (sys::DocumentLock), held
// until they are removed or back; when it cannot be taken (a writer holds the document), or a file
// cannot be renamed, nothing stays aside and complete() is false: the rows must stay too.
//
// A delete's files (Kept) go under kept work names (sys::keptWorkFileTag), which the clean-up of
// gone processes' work files leaves: a process killed before its rows' deletion is committed
// leaves the rows, and their files must stay for ResolveLeftDeletes to put back.
class DocumentFilesAside {
public:
    enum Names { Work, Kept };
    DocumentFilesAside(const QString& folder, const QString& name, Names names = Work);
    ~DocumentFilesAside();   // puts the files back unless removed
    DocumentFilesAside(const DocumentFilesAside&) = delete;
    DocumentFilesAside& operator=(const DocumentFilesAside&) = delete;

    // True when neither name holds a file any more (a missing file counts as taken away).
    bool complete() const { return m_complete; }
    // Why a file stays, when one does.
    const QString& why() const { return m_why; }
    void remove();
    void putBack();

private:
    struct Aside {
        QString name, work;   // native paths
    };
    std::vector<Aside> m_aside;
    std::unique_ptr<sys::DocumentLock> m_lock;
    QString m_why;
    bool m_complete = true;
};

} // namespace mdlCommon
