#pragma once
// How the settling of a killed delete (see left_deletes.h) decides on one delete from its records:
// under the document's lock, from what all the records of its token and the document's Images row
// say then. The pass over the records (left_deletes.cpp) reads them, claims each delete and
// forgets what was settled.

#include "database/left_delete_checks.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtGlobal>
#include <map>
#include <utility>
#include <vector>

namespace mdlCommon::settling {

// The records of each delete, by its token.
using Deletions = std::map<QString, std::vector<SetAsideRecord>>;
// The records of the table Set Aside the condition `where` (" WHERE ...", or empty) selects.
// Throws the RunError (a database of an older layout lacks the table).
Deletions readRecords(const QString& where, const QVariantList& values);

// Tells a finding of the settling: the trace and standard error.
void say(const QString& text);
QString folderOf(const QString& path);   // with its final "/"
// A record as the findings name it: "image 8, <path> set aside as <aside>".
QString named(const SetAsideRecord& r);

// Whose document locks a settling takes: waited for, only when free now, or held by the caller.
enum class Locking { Wait, NoWait, Held };

// What settlings did: the records to forget (token, aside), and what stays.
struct Outcome {
    std::vector<std::pair<QString, QString>> settled;
    std::vector<qint32> beingDeleted;   // the documents a delete that holds them is deleting
    QString pending;             // why records of a delete that was never committed stay
    QStringList passedOver;      // the records left as they are, each named with why
};

// The records of one delete that can only be ours, of one image and one folder; the others are
// named (in `out`, when it is given) and left as they are.
std::vector<SetAsideRecord> ours(const std::vector<SetAsideRecord>& records, Outcome* out);

// Settles the delete `token`, of which `records` are those that can only be ours, in the folder
// that `folders` opens for them:
//   - under the document's lock (that of the file its Images row names; with no row, of the
//     records' file), taken as `locking` says; a lock held elsewhere is beingDeleted;
//   - with no Images row, a delete that every record of the token says was committed has its
//     set-aside files removed; a record whose file is gone already is forgotten. Otherwise
//     nothing is removed and the records are passed over;
//   - with its Images row standing, a delete that no record says was committed has its files
//     put back, each never over another file; a record that says it was committed (a database
//     user's, or one of a number stored again) removes nothing: the files go back when all of
//     them can, else all stay and are named;
//   - a set-aside name with more names than its own, a link, a folder, and a record whose Path is
//     no file of the document's row are passed over: named, never acted on, never pending.
void settleDeletion(const QString& token, const std::vector<SetAsideRecord>& records, Locking locking, Folders& folders,
                    Outcome& out);

} // namespace mdlCommon::settling
