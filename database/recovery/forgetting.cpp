// How a settling forgets the records of what it settled: a pass's forgetter on a connection of its
// own, and what a settling holds until its records are forgotten.

#include "database/recovery/forgetting.h"
#include "database/recovery/left_deletes.h"
#include "database/thread_connection.h"
#include "database/transaction.h"

#include <QHash>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace mdlCommon::settling {

namespace {

// A pass forgets what it settled at least this often (records, milliseconds), so that a pass that
// is killed leaves few records of files it has settled (each forgetting is a commit, a few writes
// to disk). The time bounds it mostly: a second of settling is some ten thousand records.
constexpr size_t kForgetAtMost = 10000;
constexpr qint64 kForgetAfterMs = 1000;
// A pass hands what it settled to its forgetter so many records at a time.
constexpr size_t kHandAtLeast = 250;
// The pause between two tries of the last forgetting while another workstation holds the database
// (grown by the try).
constexpr int kForgetPauseMs = 200;

} // namespace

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

Unforgotten::Unforgotten(Outcome& out) : m_out(out), m_forgetter(std::make_unique<Forgetter>()) { m_since.start(); }

Unforgotten::~Unforgotten() { releaseClaims(); }

void Unforgotten::folderDone()
{
    if (m_folder)
        m_holds.push_back(std::move(*m_folder));
    m_folder.reset();
}

void Unforgotten::between()
{
    if (m_out.settled.size() - m_handed >= kHandAtLeast && !m_forgetter->failed())
        handRest();
    if (due())
        forget();
}

void Unforgotten::forget(int tries, bool last)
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

bool Unforgotten::due()
{
    return !m_claimed.empty()
           && (m_out.settled.size() >= kForgetAtMost || m_since.elapsed() >= kForgetAfterMs || Claims::process().forgetWanted());
}

void Unforgotten::handRest()
{
    m_forgetter->hand({m_out.settled.begin() + qsizetype(m_handed), m_out.settled.end()},
                     {m_out.onceForgotten.begin() + qsizetype(m_handedFindings), m_out.onceForgotten.end()});
    m_handed = m_out.settled.size();
    m_handedFindings = m_out.onceForgotten.size();
}

bool Unforgotten::forgetOnce(std::vector<bool>& forgotten)
{
    forgotten.clear();
    if (m_handed > 0) {
        // (What it committed before it failed is given too.)
        if (m_handed < m_out.settled.size() && !m_forgetter->failed())
            handRest();
        Forgetter::Committed committed = m_forgetter->commit();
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

void Unforgotten::releaseClaims()
{
    Claims::process().release(m_claimed);
    m_claimed.clear();
    m_holds.clear();
}

} // namespace mdlCommon::settling
