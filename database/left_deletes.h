#pragma once
// The records of the files a delete sets aside, and the settling of a killed delete from them
// (module mdlCommon; the records are rows of the database).
//
// A delete of a stored document (mdlCommon::DocumentFilesAside, Recorded) goes in these steps:
//   1. it takes the document's lock, held to its end, and writes one row of the table Set Aside
//      for each file it will set aside (Token: a token of this delete; Image #; Path: the path the
//      file is set aside from; Aside: its set-aside name, a kept work name that carries the token;
//      Committed false), in a committed transaction of its own;
//   2. in its transaction: the document's rows go, the files are renamed to their set-aside names,
//      and its Set Aside rows get Committed true; then the commit;
//   3. the set-aside files are removed, then their Set Aside rows.
// A process killed at any step leaves rows from which the settling knows, without reading any
// folder, what became of each file:
//   - Committed: the document's rows are gone: the set-aside file is removed.
//   - not Committed, and the document's lock free (so no delete is running on it): the delete was
//     never committed, and the file goes back to the path it was set aside from, never over a file
//     that is there now (both then stay, and the trace and standard error say so).
// A row goes once its file is settled. One that a workstation cannot settle (its folder, or the
// document's lock, cannot be reached from here) stays for one that can: no file is ever removed
// because a folder cannot be reached, or because its number was stored again.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace mdlCommon {

// Settles every recorded set-aside file (see above): at the main program's start, before every
// delete, and in the imports. Opens the shared connection when it is closed (and closes it
// again); never inside a transaction. Failures are traced only: the files wait for a later call.
void ResolveLeftDeletes();
// The same for the files of the document `imageNumber` only (one lookup by its number): every job
// that reads a document calls it first, so that the document whose rows stand has its files.
void SettleDocument(qint32 imageNumber);

} // namespace mdlCommon

namespace mdlDataAccess::detail {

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
// the open shared connection; the table is made first in a database that lacks it. Throws the
// DbError.
void RecordSetAside(const QString& token, qint32 imageNumber, const QStringList& paths, const QStringList& asides);
// Deletes the rows of those set-aside files of the delete `token` (all of them when `asides` is
// empty). False when the statement failed.
bool ForgetSetAside(const QString& token, const QStringList& asides = {});
// Whether the delete `token` is recorded as committed; nothing when the rows cannot be read.
std::optional<bool> SetAsideCommitted(const QString& token);

} // namespace mdlDataAccess::detail
