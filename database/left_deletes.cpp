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
    } catch (const RunError& e) {
        // A database of an older layout lacks the table; it is made only by a login that may.
        if (!MayMakeSetAsideTable()) {
            if (Catalog().hasTable("Set Aside"))
                throw;
            throw RunError(dberr::ItemNotFound, "The database lacks the table Set Aside, in which a delete records its files, "
                                                "and this login may not make tables: the first job of a login that may makes it.");
        }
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
    try {
        WriteTransaction t;
        for (const auto& [token, aside] : settled) {
            if (aside.isNull())
                t.change("DELETE FROM [Set Aside] WHERE [Token] = ?", {TextValue(token)});
            else
                t.change("DELETE FROM [Set Aside] WHERE [Token] = ? AND [Aside] = ?", {TextValue(token), TextValue(aside)});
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
using settling::Claims;
using settling::Deletions;
using settling::Folders;
using settling::Locking;
using settling::Outcome;
using settling::SetAsideRecord;
using settling::folderOf;
using settling::ours;
using settling::readRecords;
using settling::say;
using settling::settleDeletion;

// How long a record's folder is waited for before its records are left for a later settling.
constexpr int kFolderWaitMs = 5000;

// How a settling goes: whose document locks it takes, and, for a pass over all records, when it
// stops and whom it tells how far it is.
struct Run {
    Locking locking = Locking::Wait;
    bool pass = false;                   // a delete another settling holds is passed by, not waited for
    const std::atomic<bool>* stop = nullptr;
    std::function<void(qint64, qint64)> progress = {};
    bool stopped() const { return stop && stop->load(); }
};

// The shared connection, opened for a settling and closed again afterwards when it was closed.
class SettlingConnection {
public:
    SettlingConnection() : m_wasOpen(ConnectionOpen())
    {
        if (!m_wasOpen)
            OpenConnection();
    }
    ~SettlingConnection()
    {
        if (!m_wasOpen)
            CloseConnection();
    }
    SettlingConnection(const SettlingConnection&) = delete;
    SettlingConnection& operator=(const SettlingConnection&) = delete;
    bool open() const { return ConnectionOpen(); }

private:
    bool m_wasOpen;
};

// Forgets the records of the deletes settled so far, in one transaction, and lets their claims go.
void forget(Outcome& out, std::vector<QString>& claimed)
{
    if (!detail::ForgetSetAside(out.settled))
        WriteTrace({"ResolveLeftDeletes", QString("The records of the settled files could not be deleted.")});
    out.settled.clear();
    for (const QString& token : claimed)
        Claims::process().release(token);
    claimed.clear();
}

// The records the query finds, settled folder by folder; the settled ones forgotten in one
// transaction (a pass forgets sooner when a delete of one of their documents waits for it).
Outcome settle(const QString& where, const QVariantList& values, const Run& run, bool forDelete = false,
               const std::function<bool(qint32)>& wanted = {})
{
    Outcome out;
    const SettlingConnection connection;
    if (!connection.open())
        return out;
    std::vector<QString> claimed;   // settled here, their records not yet forgotten
    try {
        Deletions deletions;
        try {
            deletions = readRecords(where, values);
        } catch (const RunError&) {
            // A database of an older layout gets the table now, so that the next job finds it
            // with its one query; a login that may not make it is found out from the catalog.
            if (detail::MayMakeSetAsideTable())
                detail::MakeSetAsideTable();
            else
                WriteTrace({"ResolveLeftDeletes", "The table Set Aside is missing, and this login may not make it."});
            return out;   // no delete of this version has written to it
        }
        // The deletes (those that can only be ours) by folder: each folder is opened once.
        std::map<QString, std::vector<std::pair<QString, std::vector<SetAsideRecord>>>> byFolder;
        qint64 total = 0, done = 0;
        for (auto& [token, records] : deletions) {
            if (wanted && !wanted(records.front().image))
                continue;
            std::vector<SetAsideRecord> kept = ours(records, &out);
            total += qint64(kept.size());
            if (!kept.empty())
                byFolder[folderOf(kept.front().path)].push_back({token, std::move(kept)});
        }
        deletions.clear();
        QStringList folderList;
        for (const auto& entry : byFolder)
            folderList << entry.first;
        if (run.progress)
            run.progress(0, total);
        Folders folders(kFolderWaitMs, [&run] { return run.stopped(); });
        folders.open(folderList);
        for (auto& [folder, inFolder] : byFolder) {
            for (auto& [token, records] : inFolder) {
                if (run.stopped())
                    break;
                // A delete of a document waits for the records this pass settled (also while
                // the pass opens the next folder).
                if (run.pass && !claimed.empty() && (Claims::process().forgetWanted() || &token == &inFolder.front().first))
                    forget(out, claimed);
                done += qint64(records.size());
                const Claims::Took took = run.pass ? Claims::process().tryTake(token)
                                                   : Claims::process().take(token, forDelete, 2 * kFolderWaitMs);
                if (!run.pass && (took == Claims::Took::HeldByAnother || (forDelete && took == Claims::Took::SettledByAnother)))
                    out.pending = "another settling of this program holds them";
                if (took == Claims::Took::Yes) {
                    const size_t before = out.settled.size();
                    settleDeletion(token, records, run.locking, folders, out);
                    if (out.settled.size() == before) {
                        Claims::process().release(token);
                    } else {
                        Claims::process().settled(token);
                        claimed.push_back(token);
                    }
                }
                if (run.progress)
                    run.progress(done, total);
            }
            folders.close(folder);
            if (run.stopped())
                break;
        }
        forget(out, claimed);
    } catch (const RunError& e) {
        try {
            WriteTrace({"ResolveLeftDeletes", e.description});
        } catch (const RunError&) {
        }
        if (out.pending.isEmpty())
            out.pending = e.description;
    }
    for (const QString& token : claimed)
        Claims::process().release(token);
    return out;
}

// The table of the records an earlier version made lacks the index by token: the main program
// adds it, once per process (the jobs never look at the catalog).
void addTokenIndex()
{
    static std::atomic<bool> indexed = false;
    if (indexed.exchange(true))
        return;
    try {
        const SettlingConnection connection;
        if (connection.open() && detail::MayMakeSetAsideTable()) {
            Catalog catalog;
            if (catalog.hasTable("Set Aside"))
                CreateSetAsideTokenIndex(catalog);
        }
    } catch (const RunError& e) {
        WriteTrace({"ResolveLeftDeletes", e.description});
    }
}

} // namespace

void ResolveLeftDeletes()
{
    addTokenIndex();
    settle(QString(), {}, Run{.locking = Locking::NoWait, .pass = true});
}

LeftDeletesPass::LeftDeletesPass() : m_connection(std::make_unique<mdlDataAccess::ThreadConnection>()) {}

LeftDeletesPass::~LeftDeletesPass() = default;

void LeftDeletesPass::run(const std::atomic<bool>& stop, const std::function<void(qint64, qint64)>& progress)
{
    QSqlError failure;
    if (!m_connection->open(&failure)) {
        say("The records of killed deletes cannot be gone through: the database cannot be opened (" + failure.text() + ").");
        return;
    }
    addTokenIndex();
    settle(QString(), {}, Run{.locking = Locking::NoWait, .pass = true, .stop = &stop, .progress = progress});
    m_connection.reset();   // on this thread, which opened it
}

LeftDelete SettleDocument(qint32 imageNumber, QString* why, bool lockHeld, QStringList* passedOver)
{
    const Outcome out = settle(" WHERE [Image #] = ?", {imageNumber}, Run{.locking = lockHeld ? Locking::Held : Locking::Wait}, lockHeld);
    if (why)
        *why = out.pending;
    if (passedOver)
        *passedOver = out.passedOver;
    if (!out.beingDeleted.empty())
        return LeftDelete::BeingDeleted;
    return out.pending.isEmpty() ? LeftDelete::None : LeftDelete::Pending;
}

std::vector<qint32> SettleDocuments(const std::vector<qint32>& sortedNumbers)
{
    if (sortedNumbers.empty())
        return {};
    Outcome out = settle(" WHERE [Image #] >= ? AND [Image #] <= ?", {sortedNumbers.front(), sortedNumbers.back()}, Run{}, false,
                         [&](qint32 image) { return std::binary_search(sortedNumbers.begin(), sortedNumbers.end(), image); });
    std::sort(out.beingDeleted.begin(), out.beingDeleted.end());
    out.beingDeleted.erase(std::unique(out.beingDeleted.begin(), out.beingDeleted.end()), out.beingDeleted.end());
    return out.beingDeleted;
}

QString BeingDeletedText(qint32 imageNumber)
{
    return QString("image %1 is being deleted by another job; try again").arg(imageNumber);
}

} // namespace mdlCommon
