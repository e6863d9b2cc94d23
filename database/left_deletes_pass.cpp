// The settlings of killed deletes over their records (see left_deletes.h): the pass over all of
// them, and those of the records of some documents.

#include "database/catalog.h"
#include "database/connection.h"
#include "database/kept_statement.h"
#include "database/left_delete_settle.h"
#include "database/left_deletes.h"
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

namespace mdlCommon::settling {

namespace {

thread_local FolderBatch* t_batch = nullptr;

// The parameters of one statement over many rows (PostgreSQL and SQLite take far more).
constexpr size_t kValuesAQuery = 500;
// The rows a pass reads again before it removes a file: those of the next deletes of the folder,
// so many at a time, for so long (ms) at most.
constexpr size_t kNowAQuery = 200;
constexpr qint64 kNowMs = 100;

// The query of the Images rows of `n` documents: a kept statement of so many places, each query
// of a folder's deletes bound into it (a batch of fewer repeats its last number).
QString rowsQuery(size_t n)
{
    QString text = "SELECT [Image #], [Path], [Type] FROM [Images] WHERE [Image #] IN (?";
    for (size_t i = 1; i < n; ++i)
        text += ", ?";
    return text + ")";
}

} // namespace

QStringList RowFilesOf(qint32 image, const QString& folder, const QString& type)
{
    // As GetPath joins them, without its procedure frame (a pass names thousands of them).
    const bool separated = !folder.isEmpty() && (folder.back() == '/' || folder.back() == '\\');
    const QString separator = separated ? QString() : folder.contains('\\') && !folder.contains('/') ? QString("\\") : QString("/");
    const QString name = "TR" + ImageNameTail(image, type);
    const QString tr = mdlDataAccess::detail::RecordedPath(sys::nativePath(folder + separator + name));
    // The OR name is made the same way (the folder alone decides where it leads): it differs in
    // its first letter only.
    QString other = tr;
    if (tr.endsWith(name))
        other[tr.size() - name.size()] = 'O';
    else
        other = mdlDataAccess::detail::RecordedPath(sys::nativePath(folder + separator + "OR" + name.mid(2)));
    return {tr, other};
}

namespace {

// Reads the Images rows of `images` (at most as many as `query` has places) into `rows` (one not
// present for no row).
void readRows(mdlDataAccess::detail::KeptStatement& query, size_t places, std::vector<qint32>::const_iterator from,
              std::vector<qint32>::const_iterator to, std::unordered_map<qint32, FolderBatch::Row>& rows)
{
    using namespace mdlDataAccess;
    int place = 0;
    for (auto it = from; it != to; ++it) {
        query.bind(place++, *it);
        rows[*it];   // no row: not present
    }
    while (size_t(place) < places)
        query.bind(place++, *(to - 1));
    // The documents of a folder mostly share the row's folder and type: their texts are made once,
    // and the files of a row only when they are asked for.
    detail::RepeatedColumn folder, type;
    query.select([&](const QSqlQuery& q) {
        const sqlite::ColumnTexts texts(q);
        rows[IntOf(q.value(0))] = {true, folder.value(texts, q, 1, TextOf), type.value(texts, q, 2, TextOf), {}};
    });
}

std::optional<QStringList> filesOf(const std::unordered_map<qint32, FolderBatch::Row>& rows, qint32 image)
{
    const auto it = rows.find(image);
    if (it == rows.end())
        return std::nullopt;
    if (!it->second.present)
        return QStringList();
    return it->second.files.isEmpty() ? RowFilesOf(image, it->second.folder, it->second.type) : it->second.files;
}

} // namespace

FolderBatch::FolderBatch(const std::vector<qint32>& images)
    : m_images(images), m_nowQuery(std::make_unique<mdlDataAccess::detail::KeptStatement>(rowsQuery(kNowAQuery))), m_outer(t_batch)
{
    m_rows.reserve(images.size());
    m_place.reserve(images.size());
    if (!images.empty()) {
        const size_t places = std::min(images.size(), kValuesAQuery);
        mdlDataAccess::detail::KeptStatement query(rowsQuery(places));
        for (size_t first = 0; first < images.size(); first += kValuesAQuery)
            readRows(query, places, images.begin() + qsizetype(first),
                     images.begin() + qsizetype(std::min(images.size(), first + kValuesAQuery)), m_rows);
    }
    // Made here, beside the folder's listing (see readBatch), rather than as each delete is settled.
    for (auto& [image, row] : m_rows)
        if (row.present)
            row.files = RowFilesOf(image, row.folder, row.type);
    for (size_t i = 0; i < images.size(); ++i)
        m_place.emplace(images[i], i);
    t_batch = this;
}

std::optional<QStringList> FolderBatch::rowFilesNow(qint32 image, bool* asked)
{
    const auto place = m_place.find(image);
    const bool ask = place != m_place.end() && (!m_now.count(image) || !m_nowRead.isValid() || m_nowRead.elapsed() >= kNowMs);
    if (asked)
        *asked = ask;
    if (place == m_place.end())
        return std::nullopt;
    if (ask) {
        m_now.clear();
        const size_t first = place->second, last = std::min(m_images.size(), first + kNowAQuery);
        readRows(*m_nowQuery, kNowAQuery, m_images.begin() + qsizetype(first), m_images.begin() + qsizetype(last), m_now);
        m_nowRead.start();
    }
    return filesOf(m_now, image);
}

FolderBatch::~FolderBatch() { t_batch = m_outer; }

FolderBatch* FolderBatch::current() { return t_batch; }

std::optional<QStringList> FolderBatch::rowFiles(qint32 image) const { return filesOf(m_rows, image); }

} // namespace mdlCommon::settling

namespace mdlCommon {

namespace {

using namespace mdlDataAccess;
using namespace settling;

// How long a record's folder is waited for before its records are left for a later settling.
constexpr int kFolderWaitMs = 5000;
// A folder with this many deletes recorded or more is read once, and its deletes judged from
// that listing; fewer are looked at name by name.
constexpr size_t kListFrom = 32;
// A pass forgets what it settled at least this often (records, milliseconds), so that a pass that
// is killed leaves few records of files it has settled (each forgetting is a commit, a few writes
// to disk). The time bounds it mostly: a second of settling is some ten thousand records.
constexpr size_t kForgetAtMost = 10000;
constexpr qint64 kForgetAfterMs = 1000;
// A pass hands what it settled to its forgetter so many records at a time.
constexpr size_t kHandAtLeast = 250;
// How often the last forgetting of a settling is tried while another workstation holds the
// database, and the pause between two tries.
constexpr int kForgetTries = 5;
constexpr int kForgetPauseMs = 200;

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
    bool stopped() const { return stop && stop->load(); }
};

void trace(const QString& text)
{
    try {
        WriteTrace({"ResolveLeftDeletes", text});
    } catch (const RunError&) {
    }
}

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

// Tells the findings (`findings`: the first records of deletes of which no file was left) of the
// deletes of which a forgetting of `settled` deleted records (`forgotten`: whether each of the
// first of them deleted a row); gives those it did not tell. A record another settling forgot
// first is that settling's finding.
std::vector<SetAsideRecord> tellFindings(const std::vector<std::pair<QString, QString>>& settled, const std::vector<bool>& forgotten,
                                         std::vector<SetAsideRecord> findings)
{
    if (findings.empty())
        return findings;
    QHash<QString, bool> deleted;   // the tokens of the findings: whether a record of theirs went
    deleted.reserve(qsizetype(findings.size()));
    for (const SetAsideRecord& first : findings)
        deleted.insert(first.token, false);
    for (size_t i = 0; i < forgotten.size() && i < settled.size(); ++i)
        if (forgotten[i])
            if (const auto it = deleted.find(settled[i].first); it != deleted.end())
                *it = true;
    Findings told;
    std::vector<SetAsideRecord> untold;
    for (SetAsideRecord& first : findings) {
        if (deleted.value(first.token))
            told.say(NoFileLeft(first));
        else
            untold.push_back(std::move(first));
    }
    return untold;
}

// Deletes the records a pass settles on a thread and a connection of its own while the pass
// settles the next ones: the pass hands them over in the order it settled them, whole deletes at a
// time, with the findings on those deletes, and its forgetting waits only for the last ones and the
// commit. Each commit tells its findings there and then. The transaction is committed also when
// the pass has handed nothing for a moment (it may wait for a share that does not answer) and when
// it has been open a while, so that other workstations' writes wait little for it. One that fails
// is rolled back, and nothing more is deleted here: the pass forgets the rest itself.
class Forgetter {
public:
    // What was committed since the pass last asked: for each record, in the order handed,
    // whether it deleted a row; and how many of the findings handed went with them.
    struct Committed {
        std::vector<bool> deleted;
        size_t findings = 0;
    };

    Forgetter() = default;
    ~Forgetter()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;   // a transaction still open is rolled back
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Forgetter(const Forgetter&) = delete;
    Forgetter& operator=(const Forgetter&) = delete;

    bool failed()
    {
        const std::lock_guard lock(m_mutex);
        return m_failed;
    }
    // The records of deletes settled after those handed before, and the findings on them.
    void hand(std::vector<std::pair<QString, QString>> records, std::vector<SetAsideRecord> findings)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_handed.push_back({std::move(records), std::move(findings)});
        }
        if (!m_thread.joinable()) {
            // Of the pass's own database, whatever the settings in force say by now.
            auto connection = std::make_unique<mdlDataAccess::ThreadConnection>(mdlDataAccess::ThreadConnection::OfThisThread{});
            m_thread = std::thread([this, c = std::move(connection)]() mutable { run(std::move(c)); });
        }
        m_changed.notify_all();
    }
    // Deletes what is handed and commits; what was committed since the last time (all of it
    // unless it failed: then the first ones).
    Committed commit()
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable())
            return {};
        m_commit = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_commit; });
        return std::exchange(m_committed, {});
    }

private:
    struct Handed {
        std::vector<std::pair<QString, QString>> records;
        std::vector<SetAsideRecord> findings;
    };
    // How long the transaction stays open without new records, and at most; and how long the
    // database is left to others after a commit (SQLite's writers wait for it in sleeps of up to a
    // tenth of a second, so that one that waits finds it free once).
    static constexpr auto kIdle = std::chrono::milliseconds(20);
    static constexpr auto kOpenAtMost = std::chrono::milliseconds(200);
    static constexpr auto kBetween = std::chrono::milliseconds(120);

    void run(std::unique_ptr<mdlDataAccess::ThreadConnection> connection)
    {
        using Clock = std::chrono::steady_clock;
        bool failed = !connection->open();
        std::optional<mdlDataAccess::detail::WriteTransaction> t;
        Clock::time_point opened, last, closed;
        // The open transaction's records, whether each deleted a row, and their findings.
        std::vector<std::pair<QString, QString>> records;
        std::vector<bool> deleted;
        std::vector<SetAsideRecord> findings;
        std::unique_lock lock(m_mutex);
        for (;;) {
            const auto woken = [this] { return m_stop || m_commit || !m_handed.empty(); };
            bool lingered = false;
            if (t) {
                lingered = !m_changed.wait_until(lock, std::min(last + kIdle, opened + kOpenAtMost), woken);
            } else {
                m_changed.wait(lock, woken);
                // Other workstations' writes get the database between two transactions: the next
                // begins no sooner than this after the last one's commit, unless the pass waits for it.
                m_changed.wait_until(lock, closed + kBetween, [this] { return m_stop || m_commit; });
            }
            if (m_stop)
                return;
            std::vector<Handed> handed = std::exchange(m_handed, {});
            const bool asked = m_commit;
            Committed committed;
            lock.unlock();
            try {
                for (Handed& h : handed) {
                    if (failed || h.records.empty())
                        continue;
                    if (!t) {
                        t.emplace();
                        opened = Clock::now();
                    }
                    const std::vector<bool> now = mdlDataAccess::detail::DeleteSetAside(*t, h.records);
                    records.insert(records.end(), std::make_move_iterator(h.records.begin()), std::make_move_iterator(h.records.end()));
                    deleted.insert(deleted.end(), now.begin(), now.end());
                    findings.insert(findings.end(), std::make_move_iterator(h.findings.begin()), std::make_move_iterator(h.findings.end()));
                    last = Clock::now();
                }
                if (!failed && t && (asked || lingered || Clock::now() - opened >= kOpenAtMost)) {
                    t->commit();
                    t.reset();
                    closed = Clock::now();
                    committed.findings = findings.size();
                    tellFindings(records, deleted, std::exchange(findings, {}));
                    records.clear();
                    committed.deleted = std::exchange(deleted, {});
                }
            } catch (...) {
                failed = true;
                records.clear();
                deleted.clear();
                findings.clear();
                // What a failed commit may have left open goes with the connection.
                t.reset();
                connection.reset();
            }
            lock.lock();
            m_failed = failed;
            m_committed.deleted.insert(m_committed.deleted.end(), committed.deleted.begin(), committed.deleted.end());
            m_committed.findings += committed.findings;
            // Records handed meanwhile are this commit's too.
            if (asked && m_handed.empty()) {
                m_commit = false;
                m_changed.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Handed> m_handed;
    Committed m_committed;
    bool m_commit = false, m_stop = false, m_failed = false;
    std::thread m_thread;
};

// The records a settling has settled and not yet forgotten, and the claims of their deletes,
// which it holds until then.
class Unforgotten {
public:
    explicit Unforgotten(Outcome& out) : m_out(out) { m_since.start(); }
    ~Unforgotten() { releaseClaims(); }
    Unforgotten(const Unforgotten&) = delete;
    Unforgotten& operator=(const Unforgotten&) = delete;

    void claimed(const QString& token) { m_claimed.push_back(token); }
    // The hold on the settling of the folder a pass settles now, kept while it settles there and
    // then until what it settled there is forgotten.
    void holding(SettlingHold hold) { m_folder = std::move(hold); }
    void folderDone()
    {
        if (m_folder)
            m_holds.push_back(std::move(*m_folder));
        m_folder.reset();
    }
    // Between two deletes of a pass: what it settled since it last handed some goes to the
    // forgetter, some hundreds of records at a time; they are forgotten when due.
    void between()
    {
        if (m_out.settled.size() - m_handed >= kHandAtLeast && !m_forgetter.failed())
            handRest();
        if (due())
            forget();
    }
    // Forgets them in one transaction (tried `tries` times while the database is held elsewhere)
    // and lets their claims go. When it fails they wait for the next time, with their findings;
    // after the last, the trace says so and the claims go (the records stay for a later settling,
    // which tells their findings).
    void forget(int tries = 1, bool last = false)
    {
        for (int attempt = 0; attempt < tries && !m_out.settled.empty(); ++attempt) {
            if (attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(kForgetPauseMs * attempt));
            std::vector<bool> forgotten;
            const bool all = forgetOnce(forgotten);
            m_out.onceForgotten = tellFindings(m_out.settled, forgotten, std::move(m_out.onceForgotten));
            // Those forgotten are not tried again (the forgetter's, when the rest failed).
            m_out.settled.erase(m_out.settled.begin(), m_out.settled.begin() + qsizetype(all ? m_out.settled.size() : forgotten.size()));
        }
        if (!m_out.settled.empty() && !last) {
            m_since.restart();   // tried again after a while of settling, not at the next delete
            return;
        }
        if (!m_out.settled.empty()) {
            trace("The records of the settled files could not be deleted.");
            m_out.settled.clear();
        }
        m_out.onceForgotten.clear();
        releaseClaims();
        if (last)
            m_folder.reset();
        m_since.restart();
    }

private:
    // Whether a pass forgets them now: many, or a while, or a delete of one of their documents
    // waits for it.
    bool due()
    {
        return !m_claimed.empty()
               && (m_out.settled.size() >= kForgetAtMost || m_since.elapsed() >= kForgetAfterMs || Claims::process().forgetWanted());
    }
    // The settled records the forgetter does not have yet, and the findings on them.
    void handRest()
    {
        m_forgetter.hand({m_out.settled.begin() + qsizetype(m_handed), m_out.settled.end()},
                         {m_out.onceForgotten.begin() + qsizetype(m_handedFindings), m_out.onceForgotten.end()});
        m_handed = m_out.settled.size();
        m_handedFindings = m_out.onceForgotten.size();
    }
    // One try: those the forgetter has, the rest handed to it now, committed there (their
    // findings told there); when it failed, what it did not commit in a transaction of the
    // settling's connection. Gives, for the first settled records (all of them when it returns
    // true), whether each deleted a row.
    bool forgetOnce(std::vector<bool>& forgotten)
    {
        forgotten.clear();
        if (m_handed > 0) {
            // (What it committed before it failed is given too.)
            if (m_handed < m_out.settled.size() && !m_forgetter.failed())
                handRest();
            Forgetter::Committed committed = m_forgetter.commit();
            forgotten = std::move(committed.deleted);
            m_out.onceForgotten.erase(m_out.onceForgotten.begin(),
                                      m_out.onceForgotten.begin() + qsizetype(std::min(committed.findings, m_out.onceForgotten.size())));
        }
        m_handed = 0;
        m_handedFindings = 0;
        if (forgotten.size() >= m_out.settled.size())
            return true;
        std::vector<bool> rest;
        if (!mdlDataAccess::detail::ForgetSetAside({m_out.settled.begin() + qsizetype(forgotten.size()), m_out.settled.end()}, &rest))
            return false;
        forgotten.insert(forgotten.end(), rest.begin(), rest.end());
        return true;
    }
    void releaseClaims()
    {
        Claims::process().release(m_claimed);
        m_claimed.clear();
        m_holds.clear();
    }
    Outcome& m_out;
    std::vector<QString> m_claimed;
    std::optional<SettlingHold> m_folder;   // of the folder settled now
    std::vector<SettlingHold> m_holds;      // of folders settled before, until forgotten
    QElapsedTimer m_since;
    Forgetter m_forgetter;
    size_t m_handed = 0, m_handedFindings = 0;   // of the settled records and the findings, those the forgetter has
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
        Folders folders(kFolderWaitMs, [&run] { return run.stopped(); });
        QString early;
        std::optional<SettlingHold> earlyHold;
        if (run.pass && !counts.empty() && counts.begin()->second >= kListFrom) {
            early = counts.begin()->first.toString();
            RecordFolder& folder = folders.of(early);
            if (folder.open() && (earlyHold = folder.holdSettling(run.passHeldFolders)))
                folder.startListing();
        }
        std::vector<Delete>* lastFolder = nullptr;   // the deletes of a folder mostly follow one another
        QStringView lastName;
        for (size_t i = 0; i < deletions.size(); ++i) {
            const Records records = deletions[i];
            if (wanted && !wanted(records.front().image))
                continue;
            bool all = false;   // all of them: the records themselves, none copied
            std::vector<SetAsideRecord> kept = ours(records, &out, &all);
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
            if (run.pass) {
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
            if (run.pass)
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

LeftDeletesPass::LeftDeletesPass() : m_connection(std::make_unique<mdlDataAccess::ThreadConnection>(mdlDataAccess::ThreadConnection::OfThisThread{})) {}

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
        settle(QString(), {}, Run{.locking = Locking::NoWait, .pass = true, .passHeldFolders = true, .stop = &stop, .progress = progress});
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
