#pragma once
// Row changes of the runs over a found set (delete, move, relink, convert) whose failure must
// stop the run: unlike UpdateImage and DeleteImageAll they show the database box themselves and
// tell the caller.

#include <QString>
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
// from their names (mdlCommon::DocumentFilesAside) while the rows are deleted and not yet
// committed, so that no other writer has stored a document under the number meanwhile: a new
// document of that number, stored once the rows' deletion is committed, keeps its files. A failed
// commit puts the files back. A file that cannot be taken (a writer holds the document, the folder
// takes no change) deletes nothing: the rows stay with their files and the database box
// "DeleteDocument" says why (when asked), as for a failing statement. CurImageDir, CurImageName and CurImagePath name the document file
// when there was an Images row.
DocumentDeletion DeleteDocument(qint32 imageNumber, bool showFailure, bool keepOpen);

// Called between the steps of DeleteDocument (and of a DeleteEntry that deletes its document's
// last entry): "Set aside" once the rows are deleted and the files taken from their names, before
// the commit; "Committed" after it, before the files are removed.
std::function<void(const QString& step)>& DocumentDeletionHook();

namespace detail {
class WriteTransaction;
// Within `t`: deletes the document's Info rows and Images row and takes its files from their
// names (see DeleteDocument); the current-document variables name the file. Null when there was
// no Images row. Throws (the caller's transaction then rolls back) when a file stays. The caller commits, then calls remove() on the result.
std::unique_ptr<mdlCommon::DocumentFilesAside> DeleteDocumentRows(WriteTransaction& t, qint32 imageNumber);
// Before the transaction of a delete: settles what killed deletes left in the document's folder
// (mdlCommon::ResolveLeftDeletes), this document's files among them.
void ResolveLeftDeletesBefore(qint32 imageNumber);
} // namespace detail

} // namespace mdlDataAccess
