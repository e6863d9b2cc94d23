// The settlings of killed deletes over their records (see left_deletes.h): the pass over all of
// them, and those of the records of some documents.

#include "database/catalog.h"
#include "database/connection.h"
#include "database/kept_statement.h"
#include "database/recovery/forgetting.h"
#include "database/recovery/settle.h"
#include "database/recovery/left_deletes.h"
#include "database/listing.h"
#include "database/schema.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/image_names.h"
#include "common/trace.h"
#include "platform/sys/paths.h"
#include "platform/sys/work_files.h"
#include "platform/sqlite/sqlite_driver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <thread>

namespace mdlCommon {

namespace {

using namespace mdlDataAccess;
using namespace settling;

// How long a record's folder is waited for before its records are left for a later settling.
constexpr int kFolderWaitMs = 5000;
// A folder with this many deletes recorded or more is read once, and its deletes judged from
// that listing; fewer are looked at name by name.
constexpr size_t kListFrom = 32;
// How often the last forgetting of a settling is tried while another workstation holds the
// database, and the pause between two tries.
constexpr int kForgetTries = 5;

// How a settling goes: whose document locks it takes, and, for a pass over all records, when it
// stops and whom it tells how far it is.
struct Run {
    Locking locking = Locking::Wait;
    bool pass = false;                   // a delete another settling holds is passed by, not waited for
    // A folder another process's pass holds is passed by (the start's pass). Otherwise (an
    // import's, which must find the folder settled before it stores documents there) it is
    // settled beside that pass.
    bool passHeldFolders = false;
    const std::atomic<bool>* stop = nullptr;
    std::function<void(qint64, qint64)> progress = {};
    // The site's folders, taken where a pass on a thread of its own was made; else read when a
    // folder is first judged.
    const SiteFolderList* sites = nullptr;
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

// A pass reads a folder of many deletes whole, and what it needs of their rows at once.
// A delete as a settling goes through it: its records that can only be ours, and all of them.
struct Delete {
    QString token;
    Records all;                        // as read (the settling's Deletions hold them)
    std::vector<SetAsideRecord> kept;   // empty when all of them are ours
    Records records() const { return kept.empty() ? all : Records(kept); }
};

// A pass reads a folder of many deletes whole, and what it needs of their rows at once.
void readBatch(RecordFolder& folder, const std::vector<Delete>& inFolder, std::optional<FolderBatch>& batch)
{
    if (inFolder.size() < kListFrom || !folder.open())
        return;
    // The folder is read on a thread of its own meanwhile: what is made here of the records, and
    // the rows read, take none of its time.
    folder.startListing();
    // The names its records and their documents' locks go by.
    NameList names;
    size_t count = 0, bytes = 0;
    for (const Delete& d : inFolder)
        for (const SetAsideRecord& r : d.records()) {
            ++count;
            bytes += size_t(r.path.size() + r.aside.size());
        }
    names.reserve(3 * count, 2 * bytes);
    for (const Delete& d : inFolder)
        for (const SetAsideRecord& r : d.records()) {
            const QStringView name = nameOf(r.path);
            names.add(name);
            names.add(nameOf(r.aside));
            names.add(sys::lockFileOf(name.toString()));
        }
    std::vector<qint32> images;
    images.reserve(inFolder.size());
    for (const Delete& d : inFolder)
        images.push_back(d.records().front().image);
    // The rows are read while the folder is; without its listing the folder's deletes go without
    // them too.
    if (!folder.list(std::move(names), [&] { batch.emplace(images); }))
        batch.reset();
}

// The records the query finds, settled folder by folder: each folder opened before any of its
// deletes is claimed, the settled records forgotten in one transaction now and then and before
// the next folder.
Outcome settle(const QString& where, const QVariantList& values, const Run& run, bool forDelete = false,
               const std::function<bool(qint32)>& wanted = {})
{
    Outcome out;
    const SettlingConnection connection;
    if (!connection.open())
        return out;
    Unforgotten unforgotten(out);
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
                trace("The table Set Aside is missing, and this login may not make it.");
            return out;   // no delete of this version has written to it
        }
        // The deletes (those that can only be ours) by folder: each folder is opened once.
        std::map<QString, std::vector<Delete>> byFolder;
        qint64 total = 0, done = 0;
        // The deletes of each folder (by their first records), counted first: each folder's list is
        // made once.
        std::map<QStringView, size_t> counts;
        for (size_t i = 0; i < deletions.size(); ++i)
            ++counts[folderIn(deletions[i].front().path)];
        // A pass holds the first folder (in the order it settles them) and begins reading it as
        // soon as the records are read, when it is one of many deletes: what is made of the
        // records meanwhile takes none of the reading's time.
        Folders folders(kFolderWaitMs, [&run] { return run.stopped(); },
                        run.sites ? std::optional<SiteFolderList>(*run.sites) : std::nullopt);
        QString early;
        std::optional<SettlingHold> earlyHold;
        if (run.pass && !counts.empty() && counts.begin()->second >= kListFrom) {
            early = counts.begin()->first.toString();
            RecordFolder& folder = folders.of(early);
            if (folder.open() && folders.site(early) == Folders::Site::Yes && (earlyHold = folder.holdSettling(run.passHeldFolders)))
                folder.startListing();
        }
        std::vector<Delete>* lastFolder = nullptr;   // the deletes of a folder mostly follow one another
        QStringView lastName;
        for (size_t i = 0; i < deletions.size(); ++i) {
            const Records records = deletions[i];
            if (wanted && std::none_of(records.begin(), records.end(), [&](const SetAsideRecord& r) { return wanted(r.image); }))
                continue;
            bool all = false;   // all of them: the records themselves, none copied
            std::vector<SetAsideRecord> kept = ours(records, &out, &all);
            if (wanted && (all || !kept.empty())) {
                // Only the records of the documents asked for (the others are named by the settling).
                const Records judged = all ? records : Records(kept);
                std::vector<SetAsideRecord> asked;
                std::copy_if(judged.begin(), judged.end(), std::back_inserter(asked), [&](const SetAsideRecord& r) { return wanted(r.image); });
                if (asked.size() < judged.size()) {
                    kept = std::move(asked);
                    all = false;
                }
            }
            total += qint64(all ? records.size() : kept.size());
            if (!all && kept.empty())
                continue;
            const SetAsideRecord& first = kept.empty() ? records.front() : kept.front();
            const QStringView folder = folderIn(first.path);
            if (!lastFolder || folder != lastName) {
                const auto entry = byFolder.try_emplace(folder.toString()).first;
                lastFolder = &entry->second;
                lastName = entry->first;
                if (lastFolder->empty())
                    lastFolder->reserve(counts[folder]);
            }
            lastFolder->push_back({records.front().token, records, std::move(kept)});
        }
        out.settled.reserve(size_t(total));
        QStringList folderList;
        for (const auto& entry : byFolder)
            folderList << entry.first;
        if (run.progress)
            run.progress(0, total);
        folders.open(folderList);
        for (auto& [name, inFolder] : byFolder) {
            if (run.stopped())
                break;
            // A delete of a document waits for the records this pass settled: they go before
            // the pass waits for another folder, and no delete is claimed before its folder answered.
            if (run.pass)
                unforgotten.forget();
            RecordFolder& folder = folders.of(name);
            // A folder the site keeps no documents in is neither held nor read: the settling names
            // each of its records.
            const bool site = folders.site(name) == Folders::Site::Yes;
            if (run.pass && site) {
                std::optional<SettlingHold> hold =
                    name == early && earlyHold ? std::exchange(earlyHold, std::nullopt) : folder.holdSettling(run.passHeldFolders);
                if (!hold) {
                    // Another pass settles the folder's records now: they are its.
                    for (const Delete& d : inFolder)
                        done += qint64(d.records().size());
                    if (run.progress)
                        run.progress(done, total);
                    folders.close(name);
                    continue;
                }
                unforgotten.holding(std::move(*hold));
            }
            std::optional<FolderBatch> batch;
            if (run.pass && site)
                readBatch(folder, inFolder, batch);
            for (const Delete& d : inFolder) {
                const QString& token = d.token;
                const Records records = d.records();
                if (run.stopped())
                    break;
                if (run.pass)
                    unforgotten.between();
                done += qint64(records.size());
                const Claims::Took took = run.pass ? Claims::process().tryTake(token)
                                                   : Claims::process().take(token, forDelete, 2 * kFolderWaitMs);
                if (!run.pass && (took == Claims::Took::HeldByAnother || (forDelete && took == Claims::Took::SettledByAnother)))
                    out.pending = "another settling of this program holds them";
                if (took == Claims::Took::Yes) {
                    const size_t before = out.settled.size();
                    settleDeletion(token, records, run.locking, folders, out, d.all);
                    if (out.settled.size() == before) {
                        Claims::process().release(token);
                    } else {
                        Claims::process().settled(token);
                        unforgotten.claimed(token);
                    }
                }
                if (run.progress)
                    run.progress(done, total);
            }
            unforgotten.folderDone();
            folders.close(name);
        }
    } catch (const RunError& e) {
        trace(e.description);
        if (out.pending.isEmpty())
            out.pending = e.description;
    }
    unforgotten.forget(kForgetTries, true);
    SayPassedOverCount(out);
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
        trace(e.description);
    }
}

} // namespace

void ResolveLeftDeletes()
{
    addTokenIndex();
    settle(QString(), {}, Run{.locking = Locking::NoWait, .pass = true});
}

LeftDeletesPass::LeftDeletesPass()
    : m_connection(std::make_unique<mdlDataAccess::ThreadConnection>(mdlDataAccess::ThreadConnection::OfThisThread{})),
      m_sites(std::make_unique<SiteFolderList>(SiteFolderList::now()))
{
}

LeftDeletesPass::~LeftDeletesPass() = default;

void LeftDeletesPass::run(const std::atomic<bool>& stop, const std::function<void(qint64, qint64)>& progress)
{
    // The connection goes on this thread, which opened it, however the pass ends.
    const auto close = qScopeGuard([this] { m_connection.reset(); });
    QSqlError failure;
    if (!m_connection->open(&failure)) {
        say("The records of killed deletes cannot be gone through: the database cannot be opened (" + failure.text() + ").");
        return;
    }
    try {
        addTokenIndex();
        settle(QString(), {}, Run{.locking = Locking::NoWait, .pass = true, .passHeldFolders = true, .stop = &stop, .progress = progress,
                     .sites = m_sites.get()});
    } catch (const std::exception& e) {
        say(QString("The pass over the records of killed deletes ended early: ") + e.what() + ".");
    }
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

} // namespace mdlCommon
