#include "platform/sys/document_lock.h"
#include "platform/sys/safe_file.h"
#include "platform/sys/work_files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sys {
namespace {

using Clock = std::chrono::steady_clock;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString errnoText(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The byte locked where the lock is on the file itself: far beyond the end of any file, so that no
// read or write of the file meets it (a lock on SMB is mandatory for the bytes it covers).
constexpr off_t kFarByte = off_t(1) << 62;

// --- the locks this process holds, by file and thread ---

struct Held {
    dev_t device;
    ino_t inode;
    std::thread::id thread;
};
std::mutex g_heldMutex;
std::vector<Held> g_held;

bool heldByThisThread(const QString& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return false;
    const std::lock_guard guard(g_heldMutex);
    for (const Held& h : g_held)
        if (h.device == st.st_dev && h.inode == st.st_ino && h.thread == std::this_thread::get_id())
            return true;
    return false;
}

void noteHeld(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    const std::lock_guard guard(g_heldMutex);
    g_held.push_back({st.st_dev, st.st_ino, std::this_thread::get_id()});
}

void forgetHeld(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    const std::lock_guard guard(g_heldMutex);
    for (auto it = g_held.begin(); it != g_held.end(); ++it)
        if (it->device == st.st_dev && it->inode == st.st_ino && it->thread == std::this_thread::get_id()) {
            g_held.erase(it);
            return;
        }
}

// --- taking a lock ---

bool takesNoLocks(int number) { return number == ENOLCK || number == EOPNOTSUPP || number == ENOSYS; }

QString lockError(const QString& lockFile, int number)
{
    if (!takesNoLocks(number))
        return errnoText(number);
    return "the file system of " + QFileInfo(lockFile).absolutePath() + " takes no locks (" + errnoText(number)
           + "). A folder that workstations share must be mounted with locking";
}

// An exclusive lock on the whole file (start 0) or on the one byte at `start`. Waits until
// `deadline` (for ever without one), asking again every few milliseconds. 0, or the errno
// (EWOULDBLOCK: still held at the deadline).
int lockBytes(int fd, off_t start, const std::optional<Clock::time_point>& deadline)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = start == 0 ? 0 : 1;
    for (;;) {
        if (::fcntl(fd, deadline ? F_OFD_SETLK : F_OFD_SETLKW, &lock) == 0)
            return 0;
        const int why = errno;
        if (why == EINTR)
            continue;
        if (!deadline || (why != EAGAIN && why != EACCES))
            return why;
        if (Clock::now() >= *deadline)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

struct Taken {
    int fd = -1;
    QString lockFile;   // empty for a lock on the file itself
    bool busy = false;
    QString error;
};

// The kept lock file, made when there is none. An existing one is opened without O_CREAT: in a
// shared folder with the sticky bit, the kernel refuses O_CREAT on another user's file
// (fs.protected_regular) even where the file itself may be written.
int openLockFile(const QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int made = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made >= 0 || errno != EEXIST)
            return made;
    }
    errno = EAGAIN;
    return -1;
}

// The lock of `file` (symbolic links followed): on its lock file, or on the file itself where
// its folder takes no lock file. A holder may let go and remove the lock file between our open
// and our lock; the lock is then on a file without a name, and it is taken again on the new one.
// A `part` names a second lock of the file, apart from the file's own: its lock file carries the
// part's name, and on the file itself it is another far byte.
Taken takeLock(const QString& file, const std::optional<Clock::time_point>& deadline, const QString& part = {})
{
    Taken t;
    t.error = foreignLinkRefusal(file);
    if (!t.error.isEmpty())
        return t;
    const QString target = linkTarget(file);
    t.lockFile = lockFileOf(part.isEmpty() ? target : target + "~" + part);
    const off_t farByte = part.isEmpty() ? kFarByte : kFarByte + 1;
    bool onFile = false;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString& path = onFile ? target : t.lockFile;
        const QByteArray name = native(path);
        const int fd = onFile ? ::open(name.constData(), O_RDWR | O_CLOEXEC) : openLockFile(name);
        if (fd < 0) {
            const int why = errno;
            struct stat existing {};
            if (!onFile && (why == EACCES || why == EPERM || why == EROFS || why == ENAMETOOLONG || why == ENOSPC || why == EDQUOT)
                && ::lstat(name.constData(), &existing) != 0) {
                onFile = true;   // a folder that takes no new file
                continue;
            }
            t.error = errnoText(why);
            return t;
        }
        const int why = lockBytes(fd, onFile ? farByte : 0, deadline);
        struct stat held {}, now {};
        if (why == 0 && ::fstat(fd, &held) == 0 && ::stat(name.constData(), &now) == 0 && sameFile(held, now)) {
            if (!onFile) {
                // Anyone may take the lock after us; the holder's name tells a clean-up whose it is.
                if ((held.st_mode & 0666) != 0666 && held.st_uid == ::geteuid())
                    ::fchmod(fd, 0666);
                // A lock file this process held last already says so: no write (on a share, a
                // round trip at close).
                const QByteArray holder = lockHolderText();
                char text[160];
                const ssize_t n = ::pread(fd, text, sizeof text, 0);
                if ((n != holder.size() || std::memcmp(text, holder.constData(), size_t(n)) != 0) && ::ftruncate(fd, 0) == 0)
                    (void)!::pwrite(fd, holder.constData(), size_t(holder.size()), 0);
            } else {
                t.lockFile.clear();
            }
            t.fd = fd;
            return t;
        }
        ::close(fd);
        // ESTALE: a holder on another machine removed the file we opened.
        if (why != 0 && why != ESTALE) {
            t.busy = why == EWOULDBLOCK;
            t.error = lockError(path, why);
            return t;
        }
    }
    t.error = "the lock file keeps being replaced";
    return t;
}

// Lets go of a lock. A document's rewrite (DocumentLock) removes the lock file; a FileLock keeps
// it, for the appends and settings writes that come one after another: the next taker opens it
// in place of making, writing and removing a file each time (each a round trip on a share, and
// on a local disk metadata that the append's flush must put on disk with it). The clean-up of
// the folder removes a kept lock file once its holder is gone and nobody holds it.
void releaseLock(int fd, const QString& lockFile, bool keep)
{
    if (fd < 0)
        return;
    forgetHeld(fd);
    if (!keep && !lockFile.isEmpty()) {
        const QByteArray name = native(lockFile);
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &now) == 0 && sameFile(held, now))
            ::unlink(name.constData());
    }
    ::close(fd);   // closing releases the lock
}

} // namespace

FileLock::FileLock(const QString& path)
{
    m_error = foreignLinkRefusal(path);
    if (!m_error.isEmpty())
        return;
    const QString target = linkTarget(path);
    if (heldByThisThread(lockFileOf(target)) || heldByThisThread(target)) {
        m_nested = true;
        return;
    }
    Taken t = takeLock(target, std::nullopt);
    m_fd = t.fd;
    m_error = t.error;
    if (m_fd >= 0)
        noteHeld(m_fd);
}

FileLock::~FileLock() { releaseLock(m_fd, {}, true); }

PartLock::PartLock(const QString& path, const QString& part)
{
    Taken t = takeLock(path, std::nullopt, part);
    m_fd = t.fd;
    m_error = t.error;
}

PartLock::~PartLock()
{
    if (m_fd >= 0)
        ::close(m_fd);   // closing releases the lock; the lock file stays for the next holder
}

QString DocumentLock::lockPath(const QString& document) { return lockFileOf(linkTarget(document)); }

DocumentLock::DocumentLock(const QString& document) { take(document, kWaitMs); }

DocumentLock::DocumentLock(const QString& document, NoWait) { take(document, 0); }

void DocumentLock::take(const QString& document, int waitMs)
{
    Taken t = takeLock(document, Clock::now() + std::chrono::milliseconds(waitMs));
    m_fd = t.fd;
    m_lockFile = t.lockFile;
    m_busy = t.busy;
    m_error = t.busy ? QString("The document is being saved elsewhere") : t.error;
    if (m_fd >= 0)
        noteHeld(m_fd);
}

DocumentLock::~DocumentLock() { releaseLock(m_fd, m_lockFile, false); }

} // namespace sys
