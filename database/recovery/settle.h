#pragma once
// How the settling of a killed delete (see left_deletes.h) decides on one delete from its records:
// under the document's lock, from what all the records of its token and the document's Images row
// say then. The settlings of left_deletes_pass.cpp read the records, claim each delete and forget
// what was settled: over all records (a pass), or over those of some documents.

#include "database/recovery/record_folder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtGlobal>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mdlDataAccess::detail {
class KeptStatement;
}

namespace mdlCommon::settling {

// Records of one delete, side by side.
using Records = std::span<const SetAsideRecord>;

// The records of each delete, the deletes in the order of their tokens, the records of one in the
// order they were read: kept in one array (a pass reads thousands of deletes, mostly of one record).
class Deletions {
public:
    size_t size() const { return m_starts.size(); }
    bool empty() const { return m_starts.empty(); }
    // The records of the delete at `i` (its token is theirs).
    Records operator[](size_t i) const
    {
        const size_t end = i + 1 < m_starts.size() ? m_starts[i + 1] : m_records.size();
        return Records(m_records).subspan(m_starts[i], end - m_starts[i]);
    }
    // The records of the delete `token` (written so exactly); none when it has none.
    Records of(const QString& token) const;

private:
    friend Deletions readRecords(const QString& where, const QVariantList& values);
    std::vector<SetAsideRecord> m_records;
    std::vector<size_t> m_starts;   // where the records of each delete begin
};
// The records of the table Set Aside the condition `where` (" WHERE ...", or empty) selects.
// Throws the RunError (a database of an older layout lacks the table).
Deletions readRecords(const QString& where, const QVariantList& values);

// Tells a finding of the settling: the trace and standard error.
void say(const QString& text);
// Writes a line of the settling to the trace alone.
void trace(const QString& text);
// The same for findings one after another, their lines written to standard error a block at a
// time (and the rest when it goes). A block is whole lines of PIPE_BUF bytes at most: a write of
// more to a pipe that another program writes to as well (a shell's "2>&1 | logger", a journal)
// may have the other's lines come between its parts.
class Findings {
public:
    Findings() = default;
    ~Findings();
    Findings(const Findings&) = delete;
    Findings& operator=(const Findings&) = delete;
    void say(const QString& text);

private:
    static constexpr qsizetype kBlock = PIPE_BUF;
    void flush();
    QByteArray m_lines;
};
QString folderOf(const QString& path);   // with its final "/"
// A record as the findings name it: "image 8, <path> set aside as <aside>".
QString named(const SetAsideRecord& r);

// Whose document lock a settling takes: waited for (a reader), tried without waiting in the
// record's folder (a pass over all records), or held already (a delete of the document).
enum class Locking { Wait, NoWait, Held };

// What settlings did: the records to forget (token, aside), and what stays.
struct Outcome {
    std::vector<std::pair<QString, QString>> settled;
    std::vector<qint32> beingDeleted;   // the documents a delete that holds them is deleting
    QString pending;             // why records of a delete that was never committed stay
    QStringList passedOver;      // the records left as they are, each named with why
    // Findings to tell once their records are forgotten, and only when this settling deleted
    // them: records whose files another workstation's pass settled meanwhile are none of its
    // findings. The first record of each delete of which no file was left (see NoFileLeft).
    std::vector<SetAsideRecord> onceForgotten;
};

// Says how many records a settling left as they are past the few it named one by one (nothing
// when it named them all): a great many of them, another database user's, make no line each.
void SayPassedOverCount(const Outcome& out);

// The finding on a delete of which no file is left in its folder, `first` its first record.
QString NoFileLeft(const SetAsideRecord& first);

// The records of one delete whose form is one a delete of Quorva writes (NotOurs), each judged by
// itself: no record is measured against another. The others are named (in `out`, when it is
// given) and left as they are. With `all`, when every record is of that form, none is copied: it
// says so and the list is empty.
std::vector<SetAsideRecord> ours(Records records, Outcome* out, bool* all = nullptr);

// Settles the delete `token`, of which `records` are those of a delete's form (see ours()) that
// the settling is to settle, document by document and folder by folder (a delete's records name
// one document in one folder; a record a database user wrote beside them may name another):
//   - a record is evidence only by its own checks: its form, its folder being one the site keeps
//     documents in (asked once it has answered; no lock, look or step is taken in another), and
//     for what it does, its document's Images row and its kept file in that folder. A record that
//     fails one is named and left, and never changes what happens to another;
//   - where the records that pass those checks name more than one document or folder, the
//     records of each are acted on only when one of their kept files is in their folder; the
//     others are named and left. Records of the token that the settling was not asked to settle
//     (another document's) are named once;
//   - each under its document's lock (that of the file its Images row names when that is in one
//     of the site's folders; else, and with no row, of the records' file), taken as `locking`
//     says; a lock held elsewhere is beingDeleted;
//   - a delete that every record of the token (that passes its checks) says was committed has its
//     kept files removed when its document has no Images row, or when the number was stored
//     again: the row names another file than the delete took, or the row's file is under its
//     name beside the delete's own kept file of it. The file the row names is never touched; a
//     record whose file is gone already is forgotten;
//   - with its Images row standing, a delete that no record says was committed has its files
//     put back, each never over another file; records that disagree whether it was committed,
//     or that all say so while the row's file is not under its name (a database user's), remove
//     nothing: the files go back when all of them can, else all stay and are named;
//   - a set-aside name with more names than its own, a link, a folder, and a record whose Path is
//     no file of the document's row are passed over: named, never acted on, never pending.
// `read`, when given, is all the records of the token as the settling read them (with the Images
// rows of a FolderBatch): a lock tried in the folder that found no lock file of the document shows
// that no delete has held it since, and they are judged as read; else they are read again under
// the lock, as is the Images row before any file is removed.
void settleDeletion(const QString& token, Records records, Locking locking, Folders& folders, Outcome& out,
                    std::optional<Records> read = std::nullopt);

// What a pass reads of the deletes of one folder before it settles them, in one query for all of
// them rather than one a delete: the files of their documents' Images rows. Made for the folder,
// it serves the settlings of this thread until it goes.
class FolderBatch {
public:
    // Reads the Images rows of `images`. Throws the DbError.
    explicit FolderBatch(const std::vector<qint32>& images);
    ~FolderBatch();
    FolderBatch(const FolderBatch&) = delete;
    FolderBatch& operator=(const FolderBatch&) = delete;
    // The one of this thread, or none.
    static FolderBatch* current();
    // The document files of the image's Images row (native paths; empty for no row), when it was
    // read.
    std::optional<QStringList> rowFiles(qint32 image) const;
    // The same read again now, with those of the folder's next deletes (a few hundred, in the
    // order the batch was given them) in the same query: the rows as they were a moment ago at
    // most. Nothing when the image is none of the batch's. `asked` gets whether the database was
    // asked now. Throws the DbError.
    std::optional<QStringList> rowFilesNow(qint32 image, bool* asked = nullptr);

    // An Images row as read: its folder and type (the texts of a folder's rows mostly shared), or
    // none; the files it names once made (those of the rows first read are made with them).
    struct Row {
        bool present = false;
        QString folder, type;
        QStringList files;
    };

private:
    std::vector<qint32> m_images;
    std::unordered_map<qint32, size_t> m_place;   // an image's place in m_images
    std::unordered_map<qint32, Row> m_rows;       // as first read
    std::unordered_map<qint32, Row> m_now;        // as read again
    std::unique_ptr<mdlDataAccess::detail::KeptStatement> m_nowQuery;   // the rows read again
    QElapsedTimer m_nowRead;
    FolderBatch* m_outer;
};

// The files of a document's Images row (native paths): its TR and OR names in the row's folder.
QStringList RowFilesOf(qint32 image, const QString& folder, const QString& type);

} // namespace mdlCommon::settling
