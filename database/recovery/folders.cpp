// The folders of one settling, opened once each and waited for a while at most, and the claims
// by which the settlings of this process part the deletes.

#include "database/recovery/folder_detail.h"
#include "database/recovery/record_folder.h"
#include "common/site_folders.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace mdlCommon::settling {

using detail::steadyMs;

namespace {

// The mounts a folder of which was given up on by a settling of this process and has not answered
// since: the opening's thread, while it waits still, and why.
struct Unanswered {
    // Expires once the opening's thread lets go of what it shares. unanswered() takes that as the
    // end of the silence and drops the entry.
    std::weak_ptr<void> asking;
    QString why;
};
// Guards g_unanswered, which all Folders of the process share. m_silent belongs to one Folders and
// is used without it.
std::mutex g_unansweredMutex;
std::map<QString, Unanswered> g_unanswered;

} // namespace

Folders::Folders(int waitMs, std::function<bool()> giveUp, std::optional<SiteFolderList> sites)
    : m_waitMs(waitMs), m_giveUp(std::move(giveUp)), m_mounts(sys::currentMounts()), m_sites(std::move(sites))
{
}

// A folder on no known mount counts as on "/", so such folders share one entry in m_silent.
QString Folders::mountOf(const QString& folder) const
{
    const std::optional<sys::Mount> mount = sys::mountHolding(folder, m_mounts);
    return mount ? mount->mountPoint : QString("/");
}

// The mount is silent for this settling in any case, but for later ones only while the opening
// still waits: one that ended with an error leaves nothing to wait out.
void Folders::noteSilent(const QString& folder, const RecordFolder& asked)
{
    const QString mount = mountOf(folder);
    m_silent[mount] = "another folder of its mount " + mount + " (" + folder + ") did not answer: " + asked.why();
    if (!asked.stillAsking().expired()) {
        const std::lock_guard lock(g_unansweredMutex);
        g_unanswered[mount] = {asked.stillAsking(), folder + " did not answer: " + asked.why()};
    }
}

bool Folders::unanswered(const QString& mount)
{
    if (m_silent.count(mount))
        return true;
    const std::lock_guard lock(g_unansweredMutex);
    const auto it = g_unanswered.find(mount);
    if (it == g_unanswered.end())
        return false;
    if (it->second.asking.expired()) {
        g_unanswered.erase(it);
        return false;
    }
    // Copied into m_silent, so the mount stays silent for this settling even if it answers later,
    // and of() finds a reason there whenever this returns true.
    m_silent[mount] = "a folder of its mount " + mount + " has not answered since an earlier settling: " + it->second.why;
    return true;
}

void Folders::open(const QStringList& folders)
{
    // One start for all the waits, so that several silent mounts do not add up their waiting
    // times.
    const qint64 started = steadyMs();
    std::set<QString> mounts;
    std::vector<std::pair<QString, RecordFolder*>> asked;
    for (const QString& folder : folders) {
        const QString mount = mountOf(folder);
        // One folder a mount is asked. With /a/1 and /a/2 on one mount and /b/1 on another, /a/1
        // and /b/1 are opened here and /a/2 is left to of(). The insert comes last, so a folder
        // skipped for another reason does not use up its mount.
        if (m_open.count(folder) || unanswered(mount) || !mounts.insert(mount).second)
            continue;
        asked.push_back({folder, (m_open[folder] = std::make_unique<RecordFolder>(folder)).get()});
    }
    for (const auto& [folder, opening] : asked)
        if (!opening->wait(started, m_waitMs, m_giveUp))
            noteSilent(folder, *opening);
}

RecordFolder& Folders::of(const QString& folder)
{
    std::unique_ptr<RecordFolder>& opened = m_open[folder];
    if (opened)
        return *opened;
    if (unanswered(mountOf(folder))) {
        const auto silent = m_silent.find(mountOf(folder));
        opened = std::make_unique<RecordFolder>(RecordFolder::NotAsked{}, silent->second);
        return *opened;
    }
    opened = std::make_unique<RecordFolder>(folder);
    if (!opened->wait(steadyMs(), m_waitMs, m_giveUp))
        noteSilent(folder, *opened);
    return *opened;
}

Folders::Site Folders::site(const QString& folder)
{
    // Only Yes and No are remembered; after NotReached the next call looks at the folder again.
    if (const auto known = m_site.find(folder); known != m_site.end())
        return known->second ? Site::Yes : Site::No;
    if (!of(folder).open())
        return Site::NotReached;
    if (!m_sites)
        m_sites = SiteFolderList::now();
    const bool site = m_sites->holds(folder);
    m_site.emplace(folder, site);
    return site ? Site::Yes : Site::No;
}

Claims& Claims::process()
{
    static Claims claims;
    return claims;
}

Claims::Took Claims::tryTake(const QString& token)
{
    const std::lock_guard lock(m_mutex);
    // The value is false while the delete is being settled, and true once it is settled but its
    // records are not yet forgotten.
    if (const auto it = m_held.constFind(token); it != m_held.cend())
        return it.value() ? Took::SettledByAnother : Took::HeldByAnother;
    m_held.insert(token, false);
    return Took::Yes;
}

Claims::Took Claims::take(const QString& token, bool untilForgotten, int waitMs)
{
    std::unique_lock lock(m_mutex);
    // Fixed before the loop, since a release of any other token wakes this wait too and must not
    // lengthen it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto it = m_held.constFind(token);
        if (it == m_held.cend())
            break;
        const bool settled = it.value();
        if (settled && !untilForgotten)
            return Took::SettledByAnother;
        // Makes forgetWanted() true, on which a pass forgets early and releases its claims instead
        // of waiting until its records are many or old.
        if (settled)
            ++m_waitingForForget;
        const bool woke = m_changed.wait_until(lock, deadline) == std::cv_status::no_timeout;
        if (settled)
            --m_waitingForForget;
        // Looked up afresh, as the claims may have changed during the wait. A token released just
        // at the deadline is still taken.
        if (const auto still = m_held.constFind(token); !woke && still != m_held.cend())
            return still.value() ? Took::SettledByAnother : Took::HeldByAnother;
    }
    m_held.insert(token, false);
    return Took::Yes;
}

void Claims::settled(const QString& token)
{
    {
        const std::lock_guard lock(m_mutex);
        m_held.insert(token, true);
    }
    // Wakes every waiter, as each may wait for another token: those not waiting until forgotten
    // return now, the others begin to count in m_waitingForForget.
    m_changed.notify_all();
}

void Claims::release(const QString& token)
{
    {
        const std::lock_guard lock(m_mutex);
        m_held.remove(token);
    }
    m_changed.notify_all();
}

void Claims::release(const std::vector<QString>& tokens)
{
    if (tokens.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        for (const QString& token : tokens)
            m_held.remove(token);
    }
    m_changed.notify_all();
}

bool Claims::forgetWanted()
{
    const std::lock_guard lock(m_mutex);
    return m_waitingForForget > 0;
}

} // namespace mdlCommon::settling
