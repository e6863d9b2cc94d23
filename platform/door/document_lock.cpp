#include "platform/door/document_lock.h"
#include "platform/door/door_folder.h"
#include "platform/door/lock_table.h"
#include "platform/door/no_foreign_links.h"
#include "platform/door/safe_file.h"
#include "platform/sys/trusted_program.h"
#include "platform/sys/work_file_owner.h"
#include "platform/sys/work_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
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

// The byte of a lock file that its holder locks for reading (the rest stays locked for writing)
// once it has written its line: the line is then the holder's own, written after the lock was
// taken. A line of an earlier holder, or of a program that holds the lock without marking it,
// says nothing of the holder.
constexpr off_t kLineMark = kFarByte;

// A lock of `type` on the whole file (start 0) or on the one byte at `start`.
struct flock lockRange(short type, off_t start)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = start == 0 ? 0 : 1;
    return range;
}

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

// Whether a lock of this process (of any thread) is on the file `st`.
bool heldByThisProcess(const struct stat& st)
{
    const std::lock_guard guard(g_heldMutex);
    return std::any_of(g_held.begin(), g_held.end(), [&](const Held& h) { return h.device == st.st_dev && h.inode == st.st_ino; });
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
        return lockFile + " cannot be locked: " + errnoText(number);
    return "the file system of " + QFileInfo(lockFile).absolutePath() + " takes no locks (" + errnoText(number)
           + "). A folder that workstations share must be mounted with locking";
}

// An exclusive lock on the whole file (start 0) or on the one byte at `start`. Waits until
// `deadline` (for ever without one), asking again after a pause that grows from a millisecond to
// twenty. 0, or the errno (EWOULDBLOCK: still held at the deadline).
int lockBytes(int fd, off_t start, const std::optional<Clock::time_point>& deadline)
{
    struct flock lock = lockRange(F_WRLCK, start);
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

// The process the system reports as the holder of the lock at `start` of `fd`: a classic lock's
// (an open file description lock reports none); 0 when it reports none.
qint64 reportedHolder(int fd, off_t start)
{
    struct flock probe = lockRange(F_WRLCK, start);
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0 ? probe.l_pid : 0;
}

// Whether the holder of the lock file `fd` marked its line as its own (kLineMark): the far byte
// is locked for reading and the rest for writing. A read lock alone (the clean-up's probe, say)
// is no holder's who wrote a line.
bool lineMarked(int fd)
{
    struct flock mark = lockRange(F_WRLCK, kLineMark);
    struct flock line = lockRange(F_RDLCK, 0);
    line.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &mark) == 0 && mark.l_type == F_RDLCK && ::fcntl(fd, F_OFD_GETLK, &line) == 0
           && line.l_type == F_WRLCK;
}

// The holder a lock file's line names ("<computer>~<machine id>~<process>"), when it names one.
std::optional<Owner> lineOf(int fd)
{
    char text[160];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    if (n <= 0)
        return std::nullopt;
    std::optional<Owner> named = parseOwner(QString::fromLatin1(text, int(n)).section('\n', 0, 0).trimmed());
    const bool plain = named && !named->computer.isEmpty() && named->computer.size() <= 32
                       && std::all_of(named->computer.begin(), named->computer.end(),
                                      [](QChar c) { return c.isLetterOrNumber() || c == '-' || c == '_'; });
    return plain ? named : std::nullopt;
}

// The process of this machine that holds the lock file `fd`, which was refused: the one its line
// names, where the holder marked the line as its own after taking the lock and the process is not
// gone; 0 when that cannot be told (a classic lock's holder, another machine's, an unmarked line).
qint64 holderHere(int fd, off_t start)
{
    const std::optional<Owner> named = lineOf(fd);
    struct stat st {};
    if (!named || reportedHolder(fd, start) > 0 || !lineMarked(fd) || ::fstat(fd, &st) != 0)
        return 0;
    const Owner& here = thisMachine();
    if (named->computer != here.computer || named->machine != here.machine || named->pid == ::getpid() || processGone(*named, st))
        return 0;
    return named->pid;
}

// What is known of the holder of the lock at `start` of `fd`, which was refused, said after the
// locked file's path: the process the system reports, and what the lock file's line claims. The
// line is read as the holder's only where the holder marked it as its own after taking the lock,
// and as this process only where this process holds the lock (through another descriptor).
QString holderText(int fd, off_t start, bool lockFile)
{
    const qint64 reported = reportedHolder(fd, start);
    const QString by = reported > 0 ? " is locked by process " + QString::number(reported) : QString(" is locked by another process");
    const std::optional<Owner> named = lockFile ? lineOf(fd) : std::nullopt;
    struct stat st {};
    if (!named || ::fstat(fd, &st) != 0)
        return by;
    const Owner& here = thisMachine();
    const bool ofHere = named->computer == here.computer && named->machine == here.machine;
    const bool gone = ofHere && processGone(*named, st);
    const QString names = "the lock file names process " + QString::number(named->pid) + " on computer " + named->computer;
    if (gone)
        return by + " (" + names + ", which has ended)";
    if (ofHere && named->pid == ::getpid()) {
        if (reported == 0 && heldByThisProcess(st))
            return " is locked: " + names;
        return by + " (the lock file names this process, which does not hold it)";
    }
    if (reported > 0 || !lineMarked(fd))
        return by + " (" + names + " from before the lock was taken)";
    return " is locked: " + names;
}

// --- how long a lock is waited for: one policy for every lock ---
//
// A lock is waited for up to its limit, once: a lock this process waited for in vain is, while its
// lock file stays as it was then (the same file, unchanged since: the same holder's line), tried
// once when it is needed again and refused at once. A run that meets a lock held for ever (a
// program stopped while it holds it) so waits one limit for it however often it needs it (for its
// status at its start and at its end, say); a holder that took the lock since is waited for anew.

struct WaitedOut {
    dev_t device;
    ino_t inode;
    struct timespec changed;
    int ms;
};
std::mutex g_waitedMutex;
std::map<QString, WaitedOut> g_waitedOut;   // by the path of the file locked

// How long this process waited in vain for the lock of `path` (open as `fd`) as it stands now;
// 0 when it did not.
int waitedOutBefore(const QString& path, int fd)
{
    struct stat st {};
    const std::lock_guard guard(g_waitedMutex);
    const auto it = g_waitedOut.find(path);
    if (it == g_waitedOut.end() || ::fstat(fd, &st) != 0)
        return 0;
    const WaitedOut& w = it->second;
    const bool same = w.device == st.st_dev && w.inode == st.st_ino && w.changed.tv_sec == st.st_ctim.tv_sec
                      && w.changed.tv_nsec == st.st_ctim.tv_nsec;
    return same ? w.ms : 0;
}

// Notes the end of a wait for the lock of `path` (open as `fd`): taken, or waited for `ms` in vain.
// A lock this process holds itself (another thread's, say) is let go in its time: no note.
void noteWaitEnd(const QString& path, int fd, bool taken, int ms)
{
    struct stat st {};
    const bool note = !taken && ms > 0 && ::fstat(fd, &st) == 0 && !heldByThisProcess(st);
    const std::lock_guard guard(g_waitedMutex);
    if (!note)
        g_waitedOut.erase(path);
    else
        g_waitedOut[path] = {st.st_dev, st.st_ino, st.st_ctim, ms};
}

struct Taken {
    int fd = -1;
    QString lockFile;   // empty for a lock on the file itself
    bool busy = false;
    QString error;
    QString held;       // when busy: the file locked, its holder as far as it is known, and the wait
    qint64 holder = 0;  // when busy: the process of this machine that holds it, where its lock file tells it
    ResolvedFolder resolved;   // the folder as reached, held on with the lock
};

// The mode of a lock file: that of the file it guards, never wider (a lock file in a private
// folder is then no other user's to hold); for a file yet to be made, the mode it will get. The
// group and others read it only where they may write the file too: a read lock holds writers up
// as well as a write lock does.
mode_t lockFileMode(int folder, const QByteArray& guarded)
{
    struct stat st {};
    mode_t mode = ::fstatat(folder, guarded.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 0666
                                                                                                             : newFileMode();
    for (const mode_t write : {mode_t(S_IWGRP), mode_t(S_IWOTH)})
        if (!(mode & write))
            mode &= ~(write << 1);   // the read bit of the same class
    return mode;
}

// What a lock file that exists and cannot be opened says: the file, why, and whose it is.
QString unopenedText(const QString& lockFile, int number, const struct stat& st)
{
    return lockFile + " cannot be opened: " + errnoText(number) + " (it is " + userName(st.st_uid) + "'s, mode "
           + QString::number(st.st_mode & 07777, 8).rightJustified(3, '0') + ")";
}

// Marks the lock file `fd`, held, as its holder's: its line is this process's, written while it
// holds the lock (see kLineMark). A lock file this process held last already says so: no write
// (on a share, a round trip at close).
void markHolder(int fd)
{
    const QByteArray holder = lockHolderText();
    char text[160];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    const bool says = n == holder.size() && std::memcmp(text, holder.constData(), size_t(n)) == 0;
    if (!says && (::ftruncate(fd, 0) != 0 || ::pwrite(fd, holder.constData(), size_t(holder.size()), 0) != holder.size()))
        return;
    struct flock mark = lockRange(F_RDLCK, kLineMark);
    ::fcntl(fd, F_OFD_SETLK, &mark);
}

// The lock of `file` (symbolic links followed as sys::resolveFolderOf follows them): on its lock
// file, or on the file itself where its folder takes no lock file. Both are opened in the folder
// as resolved. A holder may let go and remove the lock file between our open and our lock; the
// lock is then on a file without a name, and it is taken again on the new one. A `part` names a
// second lock of the file, apart from the file's own: its lock file carries the part's name, and
// on the file itself it is another far byte. Another holder is waited for up to `limitMs`, once
// (see waitedOutBefore).
Taken takeLock(const QString& file, int limitMs, const QString& part = {})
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
    std::optional<Clock::time_point> deadline;   // from when the lock was first found held
    int waited = 0;                              // how long it is or was waited for
    bool waitedBefore = false;                   // waited for in vain before, and not again
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString& path = onFile ? target : t.lockFile;
        const QByteArray& name = onFile ? resolved.name : lockName;
        int fd = -1;
        if (onFile) {
            OpenedFile opened = openInFolder(folder, name, target, O_RDWR);
            if (!opened.ok()) {
                t.error = opened.refused ? opened.error : target + ": " + errnoText(opened.number);
                return t;
            }
            fd = opened.fd.release();
        } else {
            fd = openLockFile(folder, name, mode);
        }
        if (fd < 0) {
            const int why = errno;
            struct stat existing {};
            const bool there = !onFile && ::fstatat(folder, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
            if (!onFile && !there && (why == EACCES || why == EPERM || why == EROFS || why == ENAMETOOLONG || why == ENOSPC || why == EDQUOT)) {
                onFile = true;   // a folder that takes no new file
                continue;
            }
            if (why == EINVAL || why == ELOOP)
                t.error = t.lockFile + " is a symbolic link, a FIFO or a device, not a lock file: the lock is not taken. Nothing of "
                          + QFileInfo(target).fileName() + " is changed until it is removed.";
            else
                t.error = there ? unopenedText(t.lockFile, why, existing) : t.lockFile + " cannot be opened: " + errnoText(why);
            return t;
        }
        const off_t start = onFile ? farByte : 0;
        int why = lockBytes(fd, start, Clock::now());
        if (why == EWOULDBLOCK && limitMs > 0) {
            if (!deadline) {
                waited = waitedOutBefore(path, fd);
                waitedBefore = waited > 0;
                if (!waitedBefore)
                    waited = limitMs;
                deadline = Clock::now() + std::chrono::milliseconds(waitedBefore ? 0 : limitMs);
            }
            why = lockBytes(fd, start, *deadline);
        }
        struct stat held {}, now {};
        if (why == 0 && ::fstat(fd, &held) == 0 && ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(held, now)) {
            noteWaitEnd(path, fd, true, 0);
            if (!onFile) {
                // Whoever may write the guarded file may take the lock after us; nobody else. A
                // lock file with another name is a file of elsewhere that a share user linked in:
                // locked, but neither written nor given a mode.
                if (held.st_nlink <= 1) {
                    if ((held.st_mode & 0777) != mode && held.st_uid == ::geteuid())
                        ::fchmod(fd, mode);
                    markHolder(fd);
                }
            } else {
                t.lockFile.clear();
            }
            t.fd = fd;
            t.resolved = std::move(resolved);
            return t;
        }
        if (why == EWOULDBLOCK) {
            t.held = path + holderText(fd, start, !onFile);
            t.holder = onFile ? 0 : holderHere(fd, start);
            if (waited > 0)
                t.held += "; waited " + QString::number(waited / 1000.0, 'g', 3) + " s" + (waitedBefore ? " for it already" : "");
            if (!waitedBefore && waited > 0)
                noteWaitEnd(path, fd, false, waited);
        }
        ::close(fd);
        // ESTALE: a holder on another machine removed the file we opened.
        if (why != 0 && why != ESTALE) {
            t.busy = why == EWOULDBLOCK;
            t.error = t.busy ? t.held : lockError(path, why);
            return t;
        }
    }
    t.error = t.lockFile + ": the lock file keeps being replaced";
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

} // namespace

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
    Taken t = takeLock(target, lockWaitMs());
    m_fd = t.fd;
    m_error = t.error;
    if (m_fd >= 0)
        noteHeld(m_fd);
}

FileLock::~FileLock() { releaseLock(m_fd, {}, true); }

PartLock::PartLock(const QString& path, const QString& part)
{
    Taken t = takeLock(path, lockWaitMs(), part);
    m_fd = t.fd;
    m_error = t.error;
    // Noted as held where it is on a lock file of its own (on the file itself, it is no lock of
    // the file's, which a FileLock of this thread takes apart from it).
    m_noted = m_fd >= 0 && !t.lockFile.isEmpty();
    if (m_noted)
        noteHeld(m_fd);
}

PartLock::~PartLock()
{
    if (m_fd < 0)
        return;
    if (m_noted)
        forgetHeld(m_fd);
    ::close(m_fd);   // closing releases the lock; the lock file stays for the next holder
}

QString DocumentLock::lockPath(const QString& document) { return lockFileOf(linkTarget(document)); }

DocumentLock::DocumentLock(const QString& document) { take(document, kWaitMs); }

bool DocumentLock::heldOnFile(int folder, const QByteArray& name)
{
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe = lockRange(F_WRLCK, kFarByte);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool DocumentLock::noneHeldOnFiles(int folder) { return noFarByteLockOnFileSystemOf(folder); }

DocumentLock::DocumentLock(const QString& document, NoWait) { take(document, 0); }

void DocumentLock::take(const QString& document, int waitMs)
{
    Taken t = takeLock(document, waitMs);
    m_fd = t.fd;
    m_lockFile = t.lockFile;
    m_busy = t.busy;
    m_error = t.busy ? QString("The document is being saved elsewhere") : t.error;
    m_held = t.held;
    m_holder = t.holder;
    if (m_fd >= 0) {
        noteHeld(m_fd);
        m_linked = t.resolved.linked;
        m_name = QFile::decodeName(t.resolved.name);
        m_folder = DoorFolder::of(std::move(t.resolved));
    }
}

DocumentLock::~DocumentLock() { releaseLock(m_fd, m_lockFile, false, m_folder); }

} // namespace sys
