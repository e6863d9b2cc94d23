#pragma once
// The records of the files a delete sets aside, and the settling of a killed delete from them
// (module mdlCommon; the records are rows of the database).
//
// A delete of a stored document (mdlCommon::DocumentFilesAside, Recorded) goes in these steps:
//   1. it takes the document's lock, held to its end, and writes one row of the table Set Aside
//      for each file it will set aside (Token: a token of this delete; Image #; Path: the path the
//      file is set aside from; Aside: its set-aside name, a kept work name that carries the token;
//      Committed false), in a committed transaction of its own;
//   2. it renames the files to their set-aside names; then, in its transaction (the database's
//      write lock is held for nothing else), the document's rows go and its Set Aside rows get
//      Committed true; then the commit;
//   3. the set-aside files are removed, then their Set Aside rows.
// A process killed at any step leaves rows from which the settling knows, without reading any
// folder listing, what became of each file. It decides on a delete under its document's lock
// (so no delete of it runs), from all the rows of its token and the document's Images row then:
//   - Committed in every row, and the document's Images row gone: the set-aside file is removed;
//     a row whose file is gone already is forgotten.
//   - Committed in no row, and the Images row there: the delete was never committed, and the
//     file goes back to the path it was set aside from, never over a file that is there now (both
//     then stay, and the trace and standard error say so); a second name of the same file (a
//     rename by link and removal that stopped between the two) goes.
//   - A row that says Committed while the Images row stands (a database user's, or the number
//     was stored again): nothing is removed; the files go back when every one of them can, else
//     all stay and are named. Rows that disagree without an Images row: nothing is done.
// Any login that may delete may write such rows, so a row is acted on only when it can only be one
// a delete made (settling::NotOurs): its Path a document file of its number (for a delete never
// committed, one its document's Images row names), its Aside that file's kept work name with the
// row's token in the same folder, both regular files reached without another user's link, the
// Aside with no other name. Any other row is left as it is and named on standard error and in the
// trace, and passed over: it never holds a delete of the document back. Nothing but a kept work
// name is ever removed or renamed, and nothing but a document's own name is renamed to.
// A row of a delete never committed goes once its file is back under its name, or gone from a
// folder that holds some file of its delete (an empty mount point holds none). One that a
// workstation cannot settle (its folder, or the document's lock, cannot be reached from here)
// stays for one that can: no file is ever removed because a folder cannot be reached, or because
// its number was stored again.

#include "database/thread_connection.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mdlCommon {

class SiteFolderList;

// Settles every recorded set-aside file (see above), at an import (the main program's start runs
// the same pass as LeftDeletesPass): folder by folder, each folder waited for a few seconds at
// most and the folders of one mount that did not answer not at all, and opened before any of its
// deletes is claimed; the deletes of a folder with many of them are judged from one listing of it
// and one read of their documents' rows; a document's lock is tried only where its lock file is
// (see settling::DocumentHold); the rows of what was settled are forgotten a few hundred at a
// time, each time in one transaction (one prepared statement a row, by the index on the token).
// Opens the shared connection when it is closed (and closes it again); never inside a
// transaction. Failures are traced only: the files wait for a later call.
void ResolveLeftDeletes();

// The same pass on a thread of its own (the main program's, once its window shows). Made on the
// program's thread, it takes the connection settings in force and the site's folders as the
// settings say then (run() reads no setting); run() then works on a connection of
// the calling thread's own, closed on that thread however the pass ends. Deletes that another
// settling of this process works on are passed by, and a delete of a document waits only for what
// this pass holds of that document (see SettleDocument). Between two deletes it looks at `stop`:
// what it has settled is forgotten before it returns, as it is every few hundred records, every
// second, before it goes on to another folder, and when a delete waits for it. It tells
// `progress` how many records it has been through, and of how many. Its findings go to the trace
// and standard error.
class LeftDeletesPass {
public:
    LeftDeletesPass();
    ~LeftDeletesPass();
    LeftDeletesPass(const LeftDeletesPass&) = delete;
    LeftDeletesPass& operator=(const LeftDeletesPass&) = delete;
    void run(const std::atomic<bool>& stop, const std::function<void(qint64 done, qint64 total)>& progress);

private:
    std::unique_ptr<mdlDataAccess::ThreadConnection> m_connection;
    std::unique_ptr<SiteFolderList> m_sites;
};

// What stays of the delete records of a document after its settling.
enum class LeftDelete {
    None,           // no delete of it waits to be settled
    BeingDeleted,   // a delete of it is running (its lock is held elsewhere)
    Pending,        // a delete never committed keeps files set aside (why says why)
};
// Settles the records of the document `imageNumber` only (one lookup by its number). The routine
// that finds a document's row (mdlDataAccess::FindImage) calls it, and so every reader passes
// through it; a delete calls it before it sets the files aside, with `lockHeld` when it holds the
// document's lock already. A delete that the pass over all records (LeftDeletesPass) works on is
// waited for (a few seconds at most); one it has settled is not settled again, and a delete
// (`lockHeld`) waits until the pass has forgotten its records. What it cannot wait for stays
// Pending. Records it leaves as they are (none a delete made, see above) never make it Pending:
// `passedOver` gets each of them named, with why.
LeftDelete SettleDocument(qint32 imageNumber, QString* why = nullptr, bool lockHeld = false, QStringList* passedOver = nullptr);
// The same for each of the numbers (ascending): one lookup of their range. Gives the numbers
// (ascending) of the documents that a running delete holds.
std::vector<qint32> SettleDocuments(const std::vector<qint32>& sortedNumbers);
// What a job says of a document that a delete holds: "image 8 is being deleted by another job;
// try again".
QString BeingDeletedText(qint32 imageNumber);
// The delete whose transaction holds the SQLite database now, as far as this connection can tell
// without waiting: one whose records say not committed and whose document's lock is held by the
// process of this machine that holds the database's write lock ("a delete of image 8 (<its lock
// and holder>)"); empty when none is known (another writer holds the database, or its holder
// cannot be told).
QString RunningDeletesText();

} // namespace mdlCommon

namespace mdlDataAccess::detail {

class WriteTransaction;

// The path of a document's file as a delete records it and the settling compares it: written
// plainly, without doubled slashes or "." (a folder kept as "/srv//share/" or "/srv/./share/"
// names the same folder). A path with ".." stays as written: only the file system knows where it
// leads past a link.
QString RecordedPath(const QString& path);
// A new token for a delete: sixteen capital letters and digits (a case-blind column keeps them
// apart).
QString NewDeletionToken();
// The set-aside path of the file `path` (native, absolute) for the delete `token`: a kept work
// name of this process in the file's folder that carries the token (no folder is read).
QString SetAsidePath(const QString& path, const QString& token);
// Makes the table Set Aside in a database of an older layout that lacks it (on a connection of its
// own, outside any transaction of the shared one). Another workstation may make it at the same
// moment: what counts is that it is there afterwards. Throws the DbError when it is not.
void MakeSetAsideTable();
// Writes the rows of a delete's files (not committed) in a committed transaction of their own on
// the open shared connection; the table is made first in a database that lacks it, when this
// login may make it (MayMakeSetAsideTable): else nothing is sent to make it, and the RunError says
// so. Throws the DbError.
void RecordSetAside(const QString& token, qint32 imageNumber, const QStringList& paths, const QStringList& asides);
// Deletes the rows of those set-aside files of the delete `token` (all of them when `asides` is
// empty), in one transaction. False when it failed.
bool ForgetSetAside(const QString& token, const QStringList& asides = {});
// The same for pairs of token and aside (a null aside: all rows of the token); `forgotten`, when
// given, gets for each pair whether it deleted a row (another settling may have done so first).
bool ForgetSetAside(const std::vector<std::pair<QString, QString>>& settled, std::vector<bool>* forgotten = nullptr);
// The same in the transaction `t` of the shared connection, which the caller commits: for each
// pair whether it deleted a row. Throws the DbError.
std::vector<bool> DeleteSetAside(WriteTransaction& t, const std::vector<std::pair<QString, QString>>& settled);
// Whether a row of a delete of the document that was never committed stands.
bool UncommittedSetAside(qint32 imageNumber);
// Whether this login may make the table Set Aside: the catalog's word on PostgreSQL.
bool MayMakeSetAsideTable();
// Whether the delete `token` is recorded as committed; nothing when the rows cannot be read.
std::optional<bool> SetAsideCommitted(const QString& token);

} // namespace mdlDataAccess::detail
