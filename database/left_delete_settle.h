#pragma once
// The settling of one killed delete from its records (left_deletes.cpp), as the settlings of
// left_deletes_pass.cpp drive it: over all records, or over those of one document.

#include "database/left_delete_checks.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtGlobal>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace mdlCommon::settling {

// Whose document lock a settling takes: waited for (a reader), tried without waiting in the
// record's folder (a pass over all records), or held already (a delete of the document).
enum class Locking { Wait, NoWait, Held };

// What settlings did: the records to forget (token, aside), and what stays.
struct Outcome {
    std::vector<std::pair<QString, QString>> settled;
    std::vector<qint32> beingDeleted;   // the documents a delete that holds them is deleting
    QString pending;             // why records of a delete that was never committed stay
};

// The records of each delete, by its token.
using Deletions = std::map<QString, std::vector<SetAsideRecord>>;

// The records the condition `where` (" WHERE ...", or nothing) finds. Throws the DbError.
Deletions ReadRecords(const QString& where, const QVariantList& values);
// The records of the delete that can only be ours, of one image and one folder; the others are
// named and left as they are.
std::vector<SetAsideRecord> OursOf(const std::vector<SetAsideRecord>& records);
// Settles the delete `token` from its records (those of them that can only be ours), in `folders`.
void SettleDeletion(const QString& token, std::vector<SetAsideRecord> records, Locking locking, Folders& folders, Outcome& out);
// A finding of a settling, to the trace (when it can be written) and standard error.
void Say(const QString& text);
// The folder of a recorded path, with its last "/".
inline QString FolderOf(const QString& path) { return path.left(path.lastIndexOf('/') + 1); }

// What a pass reads of the deletes of one folder before it settles them, each in one query for
// all of them rather than one a delete: the files of their documents' Images rows, and, at the
// first question, which of them are recorded still. Made for the folder, it serves the settlings
// of this thread until it goes.
class FolderBatch {
public:
    // Reads the Images rows of `images`. Throws the DbError.
    FolderBatch(const std::vector<qint32>& images, std::vector<QString> tokens);
    ~FolderBatch();
    FolderBatch(const FolderBatch&) = delete;
    FolderBatch& operator=(const FolderBatch&) = delete;
    // The one of this thread, or none.
    static FolderBatch* current();
    // The document files of the image's Images row (native paths), when it was read.
    const QStringList* rowFiles(qint32 image) const;
    // Whether the delete is recorded still: the records of the folder's deletes read again once.
    bool recorded(const QString& token);

private:
    std::map<qint32, QStringList> m_rowFiles;
    std::vector<QString> m_tokens;
    std::optional<std::set<QString>> m_recorded;
    FolderBatch* m_outer;
};

// The files of a document's Images row (native paths): its TR and OR names in the row's folder.
QStringList RowFilesOf(qint32 image, const QString& folder, const QString& type);

} // namespace mdlCommon::settling
