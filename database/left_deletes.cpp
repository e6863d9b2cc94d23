// The records of a delete's set-aside files, and the settling of a killed delete from them.

#include "database/left_deletes.h"
#include "database/catalog.h"
#include "database/left_delete_checks.h"
#include "database/left_delete_settle.h"
#include "database/connection.h"
#include "database/schema.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/trace.h"
#include "platform/sys/document_lock.h"
#include "platform/sys/paths.h"
#include "platform/sys/safe_file.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace mdlDataAccess::detail {

namespace {

const QString kInsert = "INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)";

} // namespace

bool MayMakeSetAsideTable()
{
    if (ConnectionEngine() != Engine::PostgreSQL)
        return true;
    try {
        QSqlQuery q = RunQuery("SELECT has_schema_privilege(current_schema(), 'CREATE')");
        return q.next() && q.value(0).toBool();
    } catch (const RunError&) {
        return false;
    }
}

void MakeSetAsideTable()
{
    Catalog catalog;
    if (catalog.hasTable("Set Aside"))
        return;
    try {
        catalog.begin();
        catalog.ensureCollation();
        CreateSetAsideTable(catalog);
        catalog.commit();
    } catch (const RunError&) {
        catalog.rollback();
        if (!catalog.hasTable("Set Aside"))
            throw;
    }
}

QString RecordedPath(const QString& path)
{
    return path.split('/').contains("..") ? path : QDir::cleanPath(path);
}

QString NewDeletionToken()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString token;
    for (int i = 0; i < 16; ++i)
        token += QChar(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return token;
}

QString SetAsidePath(const QString& path, const QString& token)
{
    const QFileInfo file(path);
    return file.absolutePath() + "/" + sys::workFilePrefix(file.fileName() + "." + token) + sys::keptWorkFileTag();
}

void RecordSetAside(const QString& token, qint32 imageNumber, const QStringList& paths, const QStringList& asides)
{
    const auto write = [&] {
        WriteTransaction t;
        for (qsizetype i = 0; i < paths.size(); ++i)
            t.change(kInsert, {TextValue(token), imageNumber, TextValue(paths[i]), TextValue(asides[i]), BoolValue(false)});
        t.commit();
    };
    try {
        write();
    } catch (const RunError&) {
        MakeSetAsideTable();   // rethrows when the table is there and the failure was another
        write();
    }
}

bool ForgetSetAside(const QString& token, const QStringList& asides)
{
    std::vector<std::pair<QString, QString>> settled;
    if (asides.isEmpty())
        settled.push_back({token, QString()});
    for (const QString& aside : asides)
        settled.push_back({token, aside});
    return ForgetSetAside(settled);
}

bool ForgetSetAside(const std::vector<std::pair<QString, QString>>& settled)
{
    if (settled.empty())
        return true;
    // A few statements of many rows each: a pass forgets tens of thousands at once.
    constexpr size_t kRowsAStatement = 200;
    try {
        WriteTransaction t;
        for (size_t first = 0; first < settled.size(); first += kRowsAStatement) {
            QStringList terms;
            QVariantList values;
            for (size_t i = first; i < std::min(settled.size(), first + kRowsAStatement); ++i) {
                const auto& [token, aside] = settled[i];
                values << TextValue(token);
                if (aside.isNull()) {
                    terms << "[Token] = ?";
                } else {
                    terms << "([Token] = ? AND [Aside] = ?)";
                    values << TextValue(aside);
                }
            }
            t.change("DELETE FROM [Set Aside] WHERE " + terms.join(" OR "), values);
        }
        t.commit();
        return true;
    } catch (const RunError&) {
        return false;
    }
}

bool UncommittedSetAside(qint32 imageNumber)
{
    try {
        QSqlQuery q = RunQuery("SELECT [Committed] FROM [Set Aside] WHERE [Image #] = ?", {imageNumber});
        while (q.next())
            if (!BoolOf(q.value(0)))
                return true;
        return false;
    } catch (const RunError&) {
        return false;   // no table: no delete of this version has written to it
    }
}

std::optional<bool> SetAsideCommitted(const QString& token)
{
    try {
        QSqlQuery q = RunQuery("SELECT [Committed] FROM [Set Aside] WHERE [Token] = ?", {TextValue(token)});
        bool committed = false;
        while (q.next())
            committed = committed || BoolOf(q.value(0));
        return committed;
    } catch (const RunError&) {
        return std::nullopt;
    }
}

} // namespace mdlDataAccess::detail

namespace mdlCommon {

namespace {

using namespace mdlDataAccess;
using settling::Deletions;
using settling::DocumentHold;
using settling::FolderBatch;
using settling::Folders;
using settling::Found;
using settling::Locking;
using settling::Outcome;
using settling::RecordFolder;
using settling::SetAsideRecord;

Deletions readRecords(const QString& where, const QVariantList& values)
{
    Deletions deletions;
    QSqlQuery q = RunQuery("SELECT [Token], [Image #], [Path], [Aside], [Committed] FROM [Set Aside]" + where, values);
    while (q.next()) {
        const QString token = TextOf(q.value(0));
        deletions[token].push_back({token, IntOf(q.value(1)), TextOf(q.value(2)), TextOf(q.value(3)), BoolOf(q.value(4))});
    }
    return deletions;
}

void say(const QString& text)
{
    try {
        WriteTrace({"ResolveLeftDeletes", text});
    } catch (const RunError&) {
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

QString folderOf(const QString& path) { return settling::FolderOf(path); }
QString nameOf(const QString& path) { return path.mid(path.lastIndexOf('/') + 1); }

QString named(const SetAsideRecord& r)
{
    return QString("image %1, %2 set aside as %3").arg(r.image).arg(r.path, r.aside);
}

// The records of the delete `token` that can only be ours, of one image and one folder; the
// others are named and left as they are.
std::vector<SetAsideRecord> ours(const std::vector<SetAsideRecord>& records)
{
    std::vector<SetAsideRecord> kept;
    for (const SetAsideRecord& r : records) {
        QString why = settling::NotOurs(r);
        if (why.isEmpty() && !kept.empty() && (r.image != kept.front().image || folderOf(r.path) != folderOf(kept.front().path)))
            why = "it names another document or folder than the other records of its delete";
        if (why.isEmpty())
            kept.push_back(r);
        else
            say("A record of a delete is none Quorva made, and its files are left as they are (" + named(r) + "): " + why + ".");
    }
    return kept;
}

// The document files the Images row of the document names (native paths): where a delete that
// was never committed set its files aside from. Empty when there is no row.
QStringList rowFiles(qint32 image)
{
    if (const FolderBatch* batch = FolderBatch::current())
        if (const QStringList* files = batch->rowFiles(image))
            return *files;
    QSqlQuery q = RunQuery("SELECT [Path], [Type] FROM [Images] WHERE [Image #] = ?", {image});
    if (!q.next())
        return {};
    return settling::RowFilesOf(image, TextOf(q.value(0)), TextOf(q.value(1)));
}

// Whether the records of the delete are there still: records read before another settling (of
// another thread or workstation) forgot them say nothing any more.
bool stillRecorded(const std::vector<SetAsideRecord>& records)
{
    if (FolderBatch* batch = FolderBatch::current())
        return batch->recorded(records.front().token);
    QSqlQuery q = RunQuery("SELECT COUNT(*) FROM [Set Aside] WHERE [Token] = ?", {TextValue(records.front().token)});
    return q.next() && q.value(0).toLongLong() > 0;
}

// The delete was committed: its set-aside files go. A record is forgotten once its file is gone
// from a folder that holds some file of the delete (a folder that holds none may be an empty
// mount point, not the folder the delete was made in).
void settleCommitted(const std::vector<SetAsideRecord>& records, RecordFolder& folder, Outcome& out)
{
    bool evidence = false;
    for (const SetAsideRecord& r : records)
        evidence = evidence || folder.find(nameOf(r.aside)).kind == Found::File || folder.find(nameOf(r.path)).kind == Found::File;
    if (!evidence && !stillRecorded(records))
        return;
    for (const SetAsideRecord& r : records) {
        const Found aside = folder.find(nameOf(r.aside));
        if (aside.kind == Found::Other)
            say("A file of a delete is none Quorva made, and is left as it is (" + named(r) + "): it is " + aside.why + ".");
        else if (!evidence)
            say("No file of a delete is in its folder, which may not be the one it was made in; its record stays (" + named(r) + ").");
        else if (aside.kind == Found::Absent || folder.remove(nameOf(r.aside)))
            out.settled.push_back({r.token, r.aside});
    }
}

// The delete was never committed (its document's lock is held here, so it is over): each file
// goes back under its name, never over another file.
void settleUncommitted(const std::vector<SetAsideRecord>& records, RecordFolder& folder, Outcome& out)
{
    bool evidence = false;
    for (const SetAsideRecord& r : records)
        evidence = evidence || folder.find(nameOf(r.aside)).kind == Found::File || folder.find(nameOf(r.path)).kind == Found::File;
    for (const SetAsideRecord& r : records) {
        const QString asideName = nameOf(r.aside), name = nameOf(r.path);
        const Found aside = folder.find(asideName), file = folder.find(name);
        QString stays;
        if (aside.kind == Found::Other || file.kind == Found::Other) {
            say("A file of a delete is none Quorva made, and is left as it is (" + named(r) + "): it is "
                + (aside.kind == Found::Other ? aside.why : file.why) + ".");
            out.pending = "a file of it is none Quorva made";
            continue;
        } else if (aside.kind == Found::Absent) {
            // Back under its name already; or gone, which only a folder shown to be the right
            // one proves.
            if (file.kind == Found::File || evidence)
                out.settled.push_back({r.token, r.aside});
            else
                stays = "no file of the delete is in its folder, which may not be the one it was made in";
        } else if (file.kind == Found::Absent) {
            if (folder.renameToNewName(asideName, name))
                out.settled.push_back({r.token, r.aside});
            else
                stays = "it cannot be renamed";
        } else if (aside.sameFile(file)) {
            // A rename by link and removal that stopped between the two: one file, two names.
            if (folder.remove(asideName))
                out.settled.push_back({r.token, r.aside});
            else
                stays = "its second name cannot be removed";
        } else {
            stays = "another file has come under its name";
        }
        if (!stays.isEmpty()) {
            say("The file of a delete that was never committed stays set aside (" + named(r) + "): " + stays + ".");
            out.pending = stays;
        }
    }
}

// Settles the delete `token` from its records (those of them that can only be ours).
void settleDeletion(const QString& token, std::vector<SetAsideRecord> records, Locking locking, Folders& folders, Outcome& out)
{
    const qint32 image = records.front().image;
    RecordFolder& folder = folders.of(folderOf(records.front().path));
    const bool committed = std::any_of(records.begin(), records.end(), [](const SetAsideRecord& r) { return r.committed; });
    if (!folder.open()) {
        const QString why = "the folder " + folderOf(records.front().path) + " cannot be reached: " + folder.why();
        say(QString("The records of a delete of image %1 stay: ").arg(image) + why + ".");
        if (!committed)
            out.pending = why;
        return;
    }
    if (committed)
        return settleCommitted(records, folder, out);
    // Only files of the document's own row are put back, so nothing is ever renamed elsewhere.
    const QStringList files = rowFiles(image);
    if (std::any_of(records.begin(), records.end(), [&](const SetAsideRecord& r) { return !files.contains(r.path); })
        && !stillRecorded(records))
        return;
    std::erase_if(records, [&](const SetAsideRecord& r) {
        if (files.contains(r.path))
            return false;
        say("A record of a delete is none Quorva made, and its files are left as they are (" + named(r) + "): "
            + (files.isEmpty() ? QString("its document has no row") : QString("its Path is no file of its document's row")) + ".");
        return true;
    });
    if (records.empty())
        return;
    DocumentHold lock;
    if (locking != Locking::Held) {
        const auto own = std::find_if(records.begin(), records.end(), [&](const SetAsideRecord& r) { return r.path == files.front(); });
        lock = locking == Locking::Wait ? DocumentHold(files.front())
                                        : folder.tryLock(nameOf(files.front()), own == records.end() ? QString() : nameOf(own->aside));
        if (!lock.locked()) {
            if (lock.busy())
                out.beingDeleted.push_back(image);
            else
                out.pending = lock.error();
            return;
        }
    }
    // Under the lock the delete is over: what its records say now holds. Where no lock file was
    // there, no delete has held the document since the records were read.
    Deletions now;
    if (locking == Locking::NoWait && !lock.contested())
        now[token] = records;
    else
        now = readRecords(" WHERE [Token] = ?", {TextValue(token)});
    const auto it = now.find(token);
    if (it == now.end())
        return;   // settled meanwhile
    const std::vector<SetAsideRecord> current = ours(it->second);
    if (std::any_of(current.begin(), current.end(), [](const SetAsideRecord& r) { return r.committed; }))
        return settleCommitted(current, folder, out);
    std::vector<SetAsideRecord> back;
    for (const SetAsideRecord& r : current)
        if (files.contains(r.path))
            back.push_back(r);
    settleUncommitted(back, folder, out);
}

} // namespace

namespace settling {

Deletions ReadRecords(const QString& where, const QVariantList& values) { return readRecords(where, values); }

std::vector<SetAsideRecord> OursOf(const std::vector<SetAsideRecord>& records) { return ours(records); }

void SettleDeletion(const QString& token, std::vector<SetAsideRecord> records, Locking locking, Folders& folders, Outcome& out)
{
    settleDeletion(token, std::move(records), locking, folders, out);
}

void Say(const QString& text) { say(text); }

} // namespace settling

QString BeingDeletedText(qint32 imageNumber)
{
    return QString("image %1 is being deleted by another job; try again").arg(imageNumber);
}

} // namespace mdlCommon
