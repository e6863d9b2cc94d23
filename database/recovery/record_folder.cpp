// A record's folder as a settling reaches it: opened once, its names looked at, read in one listing,
// renamed and removed through that one descriptor.

#include "database/recovery/folder_detail.h"
#include "database/recovery/record_folder.h"
#include "platform/door/document_lock.h"
#include "platform/door/door_folder.h"

#include <QFile>
#include <QScopeGuard>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace mdlCommon::settling {

using detail::errnoText;
using detail::NativeName;
using detail::steadyMs;

// The opening of a folder on a thread of its own; whoever comes last (the opener, or the one that
// waited for it) frees it.
struct RecordFolder::Opening {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    sys::DoorFolder door;
    QString why;
};

// A reading of a folder's names on a thread of its own, begun before the names it looks for are
// given: the entries read until then wait in a backlog, and are looked up once the names came.
struct RecordFolder::Listing {
    std::mutex mutex;
    std::condition_variable given;
    std::optional<NameList> names;      // handed over by list()
    bool abandoned = false;             // the folder goes without list()
    std::atomic<bool> handed = false;   // names or abandoned set: the reader need not wait
    // What the reading found, read once the thread has ended.
    ListedNames listed;
    bool opened = false, read = false, noLocksOnFiles = false;
    std::thread thread;

    void run(int folder);
    // The names, once given (waited for when `wait`); false when there are none (yet).
    bool take(bool wait, std::string& backlog);
};

RecordFolder::RecordFolder(const QString& folder, int waitMs) : RecordFolder(folder)
{
    wait(steadyMs(), waitMs);
}

RecordFolder::RecordFolder(NotAsked, const QString& why) : m_why(why) {}

RecordFolder::RecordFolder(const QString& folder) : m_opening(std::make_shared<Opening>())
{
    std::thread([opening = m_opening, folder] {
        // The folder is reached as every shared file is (no link of another user on the way),
        // and opened in the folder that holds it without following a link put there since: the
        // descriptor that was checked is the one every later look and change goes through.
        sys::DoorFolder door = sys::DoorFolder::open(folder);
        const QString why = door.ok() ? QString() : door.error();
        // A folder reached without opening it (the root of a mount, known to this machine already)
        // has not asked its server yet: opening it to read does, so a server that does not answer
        // holds this thread, not the one that waits for it.
        if (door.ok()) {
            const int read = ::openat(door.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (read >= 0)
                ::close(read);
        }
        const std::lock_guard lock(opening->mutex);
        if (opening->abandoned)
            return;   // the folder closes with `door`
        opening->door = std::move(door);
        opening->why = why;
        opening->finished = true;
        opening->done.notify_all();
    }).detach();
}

bool RecordFolder::wait(qint64 started, int waitMs, const std::function<bool()>& giveUp)
{
    if (!m_opening)
        return true;
    std::unique_lock lock(m_opening->mutex);
    for (;;) {
        const qint64 left = started + waitMs - steadyMs();
        if (m_opening->finished || left <= 0 || (giveUp && giveUp()))
            break;
        m_opening->done.wait_for(lock, std::chrono::milliseconds(std::min<qint64>(left, 50)));
    }
    if (!m_opening->finished) {
        m_opening->abandoned = true;
        m_abandoned = m_opening;
        m_why = QString("it did not answer within %1 s").arg(waitMs / 1000.0);
        m_opening.reset();
        return false;
    }
    m_door = std::move(m_opening->door);
    m_fd = m_door.fd();
    m_why = m_opening->why;
    m_opening.reset();
    return true;
}

RecordFolder::~RecordFolder()
{
    if (m_listing) {
        {
            const std::lock_guard lock(m_listing->mutex);
            m_listing->abandoned = true;
            m_listing->handed = true;
        }
        m_listing->given.notify_one();
        m_listing->thread.join();
    }
    if (m_opening) {
        const std::lock_guard lock(m_opening->mutex);
        m_opening->door = {};
        m_opening->abandoned = true;
    }
}

bool RecordFolder::Listing::take(bool wait, std::string& backlog)
{
    std::unique_lock lock(mutex);
    if (wait)
        given.wait(lock, [this] { return names || abandoned; });
    if (!names)
        return false;
    listed.assign(std::move(*names));
    names.reset();
    lock.unlock();
    for (size_t at = 0; at < backlog.size();) {
        const size_t end = backlog.find('\0', at);
        listed.setHeld(std::string_view(backlog).substr(at, end - at), true);
        at = end + 1;
    }
    backlog = {};
    return true;
}

void RecordFolder::Listing::run(int folder)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    opened = true;
    // Asked before the names are read, as one look at the folder with them: a lock taken since
    // is taken after the records were read, which the settling's steps allow for (see DocumentHold).
    noLocksOnFiles = sys::DocumentLock::noneHeldOnFiles(fd);
    std::string backlog;   // the entries read before the names came, each ended by a 0
    bool named = false;
    for (;;) {
        errno = 0;   // before each read: only readdir() tells whether the listing ended or failed
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (!named && handed.load(std::memory_order_acquire))
            named = take(false, backlog);
        if (named) {
            listed.setHeld(entry->d_name, true);
        } else {
            backlog += entry->d_name;
            backlog += '\0';
        }
    }
    read = errno == 0;
    ::closedir(dir);
    if (!named)
        named = take(true, backlog);
    read = read && named;
}

void RecordFolder::startListing()
{
    if (m_fd < 0 || m_listing)
        return;
    m_listing = std::make_unique<Listing>();
    Listing* listing = m_listing.get();
    m_listing->thread = std::thread([listing, fd = m_fd] { listing->run(fd); });
}

bool RecordFolder::list(NameList names, const std::function<void()>& meanwhile)
{
    startListing();
    if (!m_listing) {
        if (meanwhile)
            meanwhile();
        return false;
    }
    {
        const std::lock_guard lock(m_listing->mutex);
        m_listing->names = std::move(names);
        m_listing->handed = true;
    }
    m_listing->given.notify_one();
    {
        // The reading ends however `meanwhile` does.
        const auto join = qScopeGuard([this] { m_listing->thread.join(); });
        if (meanwhile)
            meanwhile();
    }
    const std::unique_ptr<Listing> listing = std::move(m_listing);
    if (!listing->opened)
        return false;
    m_names = std::move(listing->listed);
    m_stale = false;
    m_noLocksOnFiles = listing->noLocksOnFiles;
    m_read = listing->read;
    return m_read;
}

bool RecordFolder::listedAbsent(std::string_view name) const
{
    if (!m_read || m_stale)
        return false;
    const std::optional<bool> held = m_names.held(name);
    return held && !*held;
}

bool RecordFolder::askAgain() const
{
    m_looked.clear();
    const bool had = m_read && !m_stale;
    m_stale = true;
    return had;
}

bool RecordFolder::listed(QStringView name) const { return listedNative(NativeName(name).view()); }

bool RecordFolder::listedNative(std::string_view name) const { return m_read && m_names.held(name).value_or(false); }

Found RecordFolder::find(QStringView name) const
{
    const NativeName native(name);
    if (listedAbsent(native.view()))
        return {};
    if (const auto looked = m_looked.find(native.view()); looked != m_looked.end())
        return looked->second;
    const Found found = look(native.c_str(), native.view());
    m_looked.emplace(native.view(), found);
    return found;
}

void RecordFolder::lookAfresh() const { m_looked.clear(); }

Found RecordFolder::look(const char* native, std::string_view nativeName) const
{
    Found found;
    struct stat st {};
    if (::fstatat(m_fd, native, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && !m_stale && listedNative(nativeName))
            m_stale = true;
        if (errno != ENOENT) {
            found.kind = Found::Other;
            found.why = errnoText(errno);
        }
        return found;
    }
    if (!S_ISREG(st.st_mode)) {
        found.kind = Found::Other;
        found.why = S_ISLNK(st.st_mode) ? "a symbolic link" : S_ISDIR(st.st_mode) ? "a folder" : "no regular file";
        return found;
    }
    found.kind = Found::File;
    found.device = st.st_dev;
    found.inode = st.st_ino;
    found.links = st.st_nlink;
    // A network or user-space mount may still show a name that went a moment ago: more names than
    // one are asked of its server.
    struct statx sx {};
    if (found.links > 1 && ::statx(m_fd, native, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC,
                                   STATX_NLINK | STATX_INO, &sx) == 0 && sx.stx_ino == st.st_ino)
        found.links = sx.stx_nlink;
    return found;
}

void RecordFolder::changed(std::string_view gone, std::string_view came) const
{
    if (!m_read)
        return;
    m_names.setHeld(gone, false);
    if (!came.empty())
        m_names.setHeld(came, true);
}

bool RecordFolder::remove(QStringView name) const
{
    m_looked.clear();   // whether or not it goes: a name that failed may have gone by another's hand
    if (!m_door.remove(name.toString()))
        return false;
    changed(NativeName(name).view());
    return true;
}

bool RecordFolder::renameToNewName(QStringView from, QStringView to) const
{
    m_looked.clear();   // whether or not it is done: another settling may have done it first
    if (!m_door.renameNew(from.toString(), to.toString()))
        return false;
    changed(NativeName(from).view(), NativeName(to).view());
    return true;
}

} // namespace mdlCommon::settling
