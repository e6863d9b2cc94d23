#include "platform/sys/document_lock.h"
#include "platform/sys/door_folder.h"
#include "platform/sys/no_foreign_links.h"
#include "platform/sys/safe_file.h"
#include "platform/sys/work_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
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
// `deadline` (for ever without one), asking again after a pause that grows from a millisecond to
// twenty. 0, or the errno (EWOULDBLOCK: still held at the deadline).
int lockBytes(int fd, off_t start, const std::optional<Clock::time_point>& deadline)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = start == 0 ? 0 : 1;
    std::chrono::milliseconds pause(1);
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
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

// Who holds the lock at `start` of `fd` that was waited for, as far as it is known: the holder the
// lock file names (its first line, "<computer>~<machine id>~<process>"), else the process the
// system reports (a lock of another kind; an open file description lock reports none). "".
QString holderOf(int fd, off_t start, bool lockFile)
{
    if (lockFile) {
        char text[160];
        const ssize_t n = ::pread(fd, text, sizeof text, 0);
        const QStringList parts = n > 0 ? QString::fromLatin1(text, int(n)).section('\n', 0, 0).split('~') : QStringList();
        if (parts.size() == 3) {
            const QString& computer = parts[0];
            const QString process = parts[2].section('.', 0, 0);
            bool number = false;
            const qint64 pid = process.toLongLong(&number);
            const bool plain = !computer.isEmpty() && computer.size() <= 32
                               && std::all_of(computer.begin(), computer.end(), [](QChar c) {
                                      return c.isLetterOrNumber() || c == '-' || c == '_';
                                  });
            if (number && pid > 0 && plain)
                return "process " + QString::number(pid) + " on computer " + computer;
        }
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = start == 0 ? 0 : 1;
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0)
        return "process " + QString::number(probe.l_pid);
    return {};
}

// What a lock still held at the deadline says: the file locked and its holder.
QString heldText(const QString& path, const QString& holder)
{
    return path + " is locked by " + (holder.isEmpty() ? QString("another process") : holder);
}

struct Taken {
    int fd = -1;
    QString lockFile;   // empty for a lock on the file itself
    bool busy = false;
    QString error;
    QString held;       // when busy: the file locked and its holder (heldText)
    ResolvedFolder resolved;   // the folder as reached, held on with the lock
};

// The kept lock file, made when there is none, with the mode `mode`. An existing one is opened
// without O_CREAT: in a shared folder with the sticky bit, the kernel refuses O_CREAT on another
// user's file (fs.protected_regular) even where the file itself may be written. Only a regular
// file is taken (opened without blocking: a FIFO in its place never waits).
int openLockFile(int folder, const QByteArray& name, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::openat(folder, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
            if (fd < 0 && errno == EEXIST)
                continue;
        }
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    errno = EAGAIN;
    return -1;
}

// The mode of a lock file: that of the file it guards, never wider (a lock file in a private
// folder is then no other user's to hold); for a file yet to be made, the mode it will get.
mode_t lockFileMode(int folder, const QByteArray& guarded)
{
    struct stat st {};
    if (::fstatat(folder, guarded.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0666;
    return newFileMode();
}

// The lock of `file` (symbolic links followed as sys::resolveFolderOf follows them): on its lock
// file, or on the file itself where its folder takes no lock file. Both are opened in the folder
// as resolved. A holder may let go and remove the lock file between our open and our lock; the
// lock is then on a file without a name, and it is taken again on the new one. A `part` names a
// second lock of the file, apart from the file's own: its lock file carries the part's name, and
// on the file itself it is another far byte.
Taken takeLock(const QString& file, const std::optional<Clock::time_point>& deadline, const QString& part = {})
{
    Taken t;
    ResolvedFolder resolved = resolveFolderOf(file);
    if (!resolved.ok()) {
        t.error = resolved.error;
        return t;
    }
    const QString target = resolved.path;
    const int folder = resolved.folder.get();
    t.lockFile = lockFileOf(part.isEmpty() ? target : target + "~" + part);
    const QByteArray lockName = native(t.lockFile.mid(t.lockFile.lastIndexOf('/') + 1));
    const mode_t mode = lockFileMode(folder, resolved.name);
    const off_t farByte = part.isEmpty() ? kFarByte : kFarByte + 1;
    bool onFile = false;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString& path = onFile ? target : t.lockFile;
        const QByteArray& name = onFile ? resolved.name : lockName;
        int fd = -1;
        if (onFile) {
            OpenedFile opened = openInFolder(folder, name, target, O_RDWR);
            if (!opened.ok()) {
                t.error = opened.refused ? opened.error : errnoText(opened.number);
                return t;
            }
            fd = opened.fd.release();
        } else {
            fd = openLockFile(folder, name, mode);
        }
        if (fd < 0) {
            const int why = errno;
            struct stat existing {};
            if (!onFile && (why == EACCES || why == EPERM || why == EROFS || why == ENAMETOOLONG || why == ENOSPC || why == EDQUOT)
                && ::fstatat(folder, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
                onFile = true;   // a folder that takes no new file
                continue;
            }
            t.error = why == EINVAL || why == ELOOP
                          ? t.lockFile + " is a symbolic link, a FIFO or a device, not a lock file: the lock is not taken. Nothing of "
                                + QFileInfo(target).fileName() + " is changed until it is removed."
                          : errnoText(why);
            return t;
        }
        const int why = lockBytes(fd, onFile ? farByte : 0, deadline);
        struct stat held {}, now {};
        if (why == 0 && ::fstat(fd, &held) == 0 && ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(held, now)) {
            if (!onFile) {
                // Whoever may write the guarded file may take the lock after us; nobody else.
                if ((held.st_mode & 0777) != mode && held.st_uid == ::geteuid())
                    ::fchmod(fd, mode);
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
            t.resolved = std::move(resolved);
            return t;
        }
        if (why == EWOULDBLOCK)
            t.held = heldText(path, holderOf(fd, onFile ? farByte : 0, !onFile));
        ::close(fd);
        // ESTALE: a holder on another machine removed the file we opened.
        if (why != 0 && why != ESTALE) {
            t.busy = why == EWOULDBLOCK;
            t.error = t.busy ? t.held : lockError(path, why);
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
void releaseLock(int fd, const QString& lockFile, bool keep, const DoorFolder& folder = {})
{
    if (fd < 0)
        return;
    forgetHeld(fd);
    if (!keep && !lockFile.isEmpty()) {
        // In the folder the lock was taken in, where one is held (else in its folder as the door
        // reaches it now): a folder of the path swapped for a link meanwhile leads the removal
        // nowhere else.
        const QString name = lockFile.mid(lockFile.lastIndexOf('/') + 1);
        struct stat held {};
        if (::fstat(fd, &held) == 0) {
            Entry mine;
            mine.kind = Entry::File;
            mine.device = held.st_dev;
            mine.inode = held.st_ino;
            (folder.ok() ? folder : DoorFolder::parentOf(lockFile)).removeIf(name, mine);
        }
    }
    ::close(fd);   // closing releases the lock
}

// The deadline of a FileLock's or a PartLock's wait, and what a lock refused at it says.
Clock::time_point waitDeadline() { return Clock::now() + std::chrono::milliseconds(lockWaitMs()); }

QString waitedText(const Taken& t)
{
    return t.busy ? t.held + "; waited " + QString::number(lockWaitMs() / 1000.0, 'g', 3) + " s" : t.error;
}

} // namespace

int lockWaitMs()
{
    bool number = false;
    const int ms = qEnvironmentVariableIntValue("QUORVA_LOCK_WAIT_MS", &number);
    return number && ms >= 0 ? ms : kLockWaitMs;
}

FileLock::FileLock(const QString& path)
{
    const ResolvedFolder resolved = resolveFolderOf(path);
    if (!resolved.ok()) {
        m_error = resolved.error;
        return;
    }
    const QString target = resolved.path;
    if (heldByThisThread(lockFileOf(target)) || heldByThisThread(target)) {
        m_nested = true;
        return;
    }
    Taken t = takeLock(target, waitDeadline());
    m_fd = t.fd;
    m_error = waitedText(t);
    if (m_fd >= 0)
        noteHeld(m_fd);
}

FileLock::~FileLock() { releaseLock(m_fd, {}, true); }

PartLock::PartLock(const QString& path, const QString& part)
{
    Taken t = takeLock(path, waitDeadline(), part);
    m_fd = t.fd;
    m_error = waitedText(t);
}

PartLock::~PartLock()
{
    if (m_fd >= 0)
        ::close(m_fd);   // closing releases the lock; the lock file stays for the next holder
}

QString DocumentLock::lockPath(const QString& document) { return lockFileOf(linkTarget(document)); }

DocumentLock::DocumentLock(const QString& document) { take(document, kWaitMs); }

bool DocumentLock::heldOnFile(int folder, const QByteArray& name)
{
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kFarByte;
    probe.l_len = 1;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

DocumentLock::DocumentLock(const QString& document, NoWait) { take(document, 0); }

void DocumentLock::take(const QString& document, int waitMs)
{
    Taken t = takeLock(document, Clock::now() + std::chrono::milliseconds(waitMs));
    m_fd = t.fd;
    m_lockFile = t.lockFile;
    m_busy = t.busy;
    m_error = t.busy ? QString("The document is being saved elsewhere") : t.error;
    m_held = t.held;
    if (m_fd >= 0) {
        noteHeld(m_fd);
        m_linked = t.resolved.linked;
        m_name = QFile::decodeName(t.resolved.name);
        m_folder = DoorFolder::of(std::move(t.resolved));
    }
}

DocumentLock::~DocumentLock() { releaseLock(m_fd, m_lockFile, false, m_folder); }

} // namespace sys
