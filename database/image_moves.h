#pragma once
// Row changes of the runs over a found set (delete, move, relink, convert) whose failure must
// stop the run: unlike UpdateImage and DeleteImageAll they show the database box themselves and
// tell the caller.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace mdlCommon {
class DocumentFilesAside;
}

namespace mdlDataAccess {

// Points the document's Images row at its new file: Path, Volume ID and Type as given (the
// folder exactly as given, letter case kept), the other columns as they are. True when exactly
// that row was rewritten. A failing statement, or no row of that number, shows the database box
// "RelinkImage" and gives false; the row is then unchanged.
bool RelinkImage(qint32 imageNumber, const QString& path, const QString& volumeId, const QString& type,
                 bool keepOpen);

enum class DocumentDeletion {
    Deleted,       // the rows and both files went (a file that was not there counts as gone)
    NoDocument,    // there was no Images row: its Info rows went, no file was touched
    FilesStayed,   // the rows went; a file under one of the names could not be taken away
    Failed,        // nothing was deleted (the database box "DeleteDocument" was shown when asked)
};

// Deletes a document whole: every Info row of the number and its Images row in one transaction,
// and its document file and original copy from the folder the row names. The files are taken
// from their names (mdlCommon::DocumentFilesAside) before the rows' transaction, and removed only
// once it is committed, so that no other writer has stored a document under the number meanwhile:
// a new document of that number, stored once the rows' deletion is committed, keeps its files. A
// failed commit puts the files back. The database's write lock is held only for the transactions
// of the rows and of the records, never while files are renamed or removed or a lock is waited for. A file that cannot be taken (a writer holds the document, the folder
// takes no change) deletes nothing: the rows stay with their files and the database box
// "DeleteDocument" says why (when asked), as for a failing statement; `why` receives the same
// text. A delete that went receives in `why` the records of earlier deletes of the document it
// passed over (none a delete made, left as they are; a few named and the rest counted, all of them
// in the trace), or nothing. CurImageDir, CurImageName and
// CurImagePath name the document file when there was an Images row.
DocumentDeletion DeleteDocument(qint32 imageNumber, bool showFailure, bool keepOpen, QString* why = nullptr);

// Called between the steps of DeleteDocument (and of a DeleteEntry that deletes its document's
// last entry): "Set aside" once the files are taken from their names, before the rows'
// transaction; "Rows deleted" within it, before its commit; "Committed" after it, before the files
// are removed.
std::function<void(const QString& step)>& DocumentDeletionHook();

namespace detail {
class WriteTransaction;
// Before the transaction of a delete, on the open shared connection: settles what killed deletes
// left (mdlCommon::ResolveLeftDeletes), then reads the document's Images row, takes its lock,
// records the files it will set aside (mdlCommon::DocumentFilesAside, Recorded) and takes them from
// their names. Null when there is no Images row. Throws (nothing is then recorded, aside or held)
// when the lock cannot be taken, the records cannot be written or a file cannot be taken. `passedOver` gets the records of earlier deletes that the settling
// left as they are (none a delete made), each named.
std::unique_ptr<mdlCommon::DocumentFilesAside> PrepareDocumentDeletion(qint32 imageNumber, QStringList* passedOver = nullptr);
enum class RowsDeleted {
    NoRow,     // there was no Images row (its Info rows went)
    Deleted,   // the rows went and the files are aside
    Changed,   // the Images row is not the one `files` was prepared for: nothing done, prepare again
};
// Within `t`: deletes the document's Info rows and Images row and marks the records of the files
// that `files` (PrepareDocumentDeletion's) set aside committed; the current-document variables
// name the file. Throws (the caller's transaction then rolls back, and `files`, destroyed after
// it, puts them back) when the records went meanwhile.
RowsDeleted DeleteDocumentRows(WriteTransaction& t, qint32 imageNumber, mdlCommon::DocumentFilesAside* files);
// Runs `attempt` (a delete's preparation and transaction) again while it says the row changed
// between them (another writer stored the number meanwhile), a few times at most.
RowsDeleted RunDeletion(const std::function<RowsDeleted()>& attempt);
// Commits `t`, a delete's transaction; a commit that fails is settled by what the records say
// (DocumentFilesAside::commitFailed) and thrown on.
void CommitDeletion(WriteTransaction& t, mdlCommon::DocumentFilesAside* files);
} // namespace detail

} // namespace mdlDataAccess
