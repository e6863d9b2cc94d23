#include "platform/sys/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <algorithm>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sys {
namespace {

QString errnoText(int number = errno) { return QString::fromLocal8Bit(std::strerror(number)); }

QByteArray native(const QString& path) { return QFile::encodeName(path); }

mode_t defaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

QString folderOf(const QString& absolute)
{
    const qsizetype slash = absolute.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

QString nameOf(const QString& absolute) { return absolute.mid(absolute.lastIndexOf('/') + 1); }

// --- siblings: "." + name + "." + six letters or digits, locked by their writer ---

constexpr int kSuffixLength = 6;
constexpr char kSuffixCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QString randomSuffix()
{
    QString s;
    for (int i = 0; i < kSuffixLength; ++i)
        s += QChar(kSuffixCharacters[QRandomGenerator::global()->bounded(int(sizeof kSuffixCharacters) - 1)]);
    return s;
}

bool isSiblingName(const QString& entry, const QString& prefix)
{
    if (entry.size() != prefix.size() + kSuffixLength || !entry.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i)
        if (entry[i].unicode() > 127 || !std::strchr(kSuffixCharacters, char(entry[i].unicode())))
            return false;
    return true;
}

bool isDocumentName(QStringView name)
{
    return name.size() > 4
           && (name.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive) || name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive));
}

// The name of a writer's sibling of a document ("." + a TIFF or PDF file's name + "." + six letters
// or digits), or of a document's lock file (sys::DocumentLock: "." + that name + ".lock"). Hidden
// files of any other name belong to whoever made them, even in a folder this program writes.
bool isLeftoverName(const QString& entry)
{
    if (entry.size() < 3 || entry[0] != '.' || entry[1] == '.')
        return false;
    if (entry.endsWith(QLatin1String(".lock")))
        return isDocumentName(QStringView(entry).mid(1, entry.size() - 6));
    const qsizetype dot = entry.size() - 1 - kSuffixLength;
    return dot > 1 && entry[dot] == '.' && isDocumentName(QStringView(entry).mid(1, dot - 1))
           && isSiblingName(entry, entry.left(dot + 1));
}

// Gives the unnamed file `fd` (open with O_TMPFILE) a sibling's name in the folder. False (errno
// set) when it cannot.
bool nameUnnamed(int fd, const QString& folder, const QString& prefix, QString* path)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folder + "/" + prefix + randomSuffix();
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, native(candidate).constData(), AT_SYMLINK_FOLLOW) == 0) {
            *path = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A new file named prefix + suffix in the folder, locked before any other process can see it
// under that name. -1 (errno set) when the folder takes no new file.
int createLocked(const QString& folder, const QString& prefix, QString* path)
{
    int fd = ::open(native(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);   // a new inode: nobody else can hold it
        if (nameUnnamed(fd, folder, prefix, path))
            return fd;
        ::close(fd);
    }
    // File systems without unnamed files (and a missing /proc): a named file, locked right away.
    QByteArray pattern = native(folder + "/" + prefix + "XXXXXX");
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    ::flock(fd, LOCK_EX);
    *path = QFile::decodeName(pattern);
    return fd;
}

// A new file in the folder that has no name until it is linked under one (through /proc, so no
// privilege is needed): nobody else can see it, and a crash leaves nothing of it. -1 where the
// file system or a missing /proc does not allow it.
int createUnnamed(const QString& folder, QString* path)
{
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (!linkable)
        return -1;
    // Nobody can open it before it is named: it has the mode of a new file from the start.
    const int fd = ::open(native(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0)
        *path = "/proc/self/fd/" + QString::number(fd);
    return fd;
}

struct DirClose {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

// The hidden entries of a folder that may be siblings or lock files.
QStringList hiddenEntries(const QString& folder)
{
    QStringList names;
    std::unique_ptr<DIR, DirClose> dir(::opendir(native(folder).constData()));
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir.get())) {
        const size_t length = std::strlen(e->d_name);
        if (e->d_name[0] == '.' && length > 2 + 4 && std::strchr(e->d_name + 1, '.'))
            names << QFile::decodeName(e->d_name);
    }
    return names;
}

// Removes the entries that nobody holds any more (an advisory lock taken without waiting gets
// them), among `entries` of the folder that `wanted` accepts. The file is removed while the lock
// is held and only when its name still names the file locked.
void removeUnheld(const QString& folder, const QStringList& entries, const std::function<bool(const QString&)>& wanted)
{
    for (const QString& entry : entries) {
        if (!wanted(entry))
            continue;
        const QByteArray full = native(folder + "/" + entry);
        const int fd = ::open(full.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat(full.constData(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino)
            ::unlink(full.constData());
        ::close(fd);
    }
}

// Removes the siblings with this prefix that no writer holds any more, among `entries` (the
// folder's hidden entries).
void removeStaleSiblings(const QString& folder, const QString& prefix, const QStringList& entries)
{
    removeUnheld(folder, entries, [&](const QString& entry) { return isSiblingName(entry, prefix); });
}

// Every document's sibling and lock file in the folder that nobody holds any more (left by a
// writer that was killed), among `entries`, and the stale siblings with `prefix` (of the file about
// to be written) when one is given.
void removeLeftovers(const QString& folder, const QStringList& entries, const QString& prefix = {})
{
    removeUnheld(folder, entries, [&](const QString& entry) {
        return isLeftoverName(entry) || (!prefix.isEmpty() && isSiblingName(entry, prefix));
    });
}

bool writeAll(int fd, const char* p, qsizetype left, off_t offset)
{
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, size_t(left), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
        offset += n;
    }
    return true;
}

// --- the locks this process holds, by file and thread ---

struct HeldLock {
    dev_t device;
    ino_t inode;
    std::thread::id thread;
};
std::mutex g_heldMutex;
std::vector<HeldLock> g_held;

bool heldByThisThread(const struct stat& st)
{
    const std::lock_guard guard(g_heldMutex);
    for (const HeldLock& h : g_held)
        if (h.device == st.st_dev && h.inode == st.st_ino && h.thread == std::this_thread::get_id())
            return true;
    return false;
}

} // namespace

void syncFolder(const QString& folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString linkTarget(const QString& path)
{
    QString p = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(native(p).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        QByteArray to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(native(p).constData(), to.data(), size_t(to.size()));
        if (n < 0)
            return p;
        to.truncate(n);
        const QString next = QFile::decodeName(to);
        p = next.startsWith('/') ? next : folderOf(p) + "/" + next;
    }
    return p;   // a loop: every use of it fails
}

TempSibling::TempSibling(const QString& target) : TempSibling(target, nullptr) {}

TempSibling::TempSibling(const QString& target, SyncBatch* batch) : m_target(linkTarget(target))
{
    const QString folder = folderOf(m_target);
    const QString prefix = "." + nameOf(m_target) + ".";
    // What a killed writer of this file or of any document of the folder left goes first; a
    // batch (of documents) looks once for each folder.
    if (!batch || batch->m_listed.insert(folder).second)
        removeLeftovers(folder, hiddenEntries(folder), prefix);
    // A file of a batch gets its name only when it is put in place.
    if (batch) {
        m_fd = createUnnamed(folder, &m_path);
        m_unnamed = m_fd >= 0;
        if (m_unnamed)
            return;
    }
    m_fd = createLocked(folder, prefix, &m_path);
    if (m_fd >= 0)
        return;
    const int reason = errno;
    m_error = errnoText(reason);
    if (reason == ENOENT || reason == ENOTDIR)
        return;   // no such folder
    // The folder takes no new file: the content waits in the temporary folder and goes into the
    // file itself at commit.
    const QString temp = QDir::tempPath();
    const QString tempPrefix = ".quorva-" + nameOf(m_target).left(40) + ".";
    removeStaleSiblings(temp, tempPrefix, hiddenEntries(temp));
    m_fd = createLocked(temp, tempPrefix, &m_path);
    if (m_fd >= 0) {
        m_inPlace = true;
        m_error.clear();
    }
}

TempSibling::~TempSibling()
{
    if (!m_committed && !m_path.isEmpty() && !m_unnamed)
        ::unlink(native(m_path).constData());
    if (m_fd >= 0)
        ::close(m_fd);   // releases the sibling's lock
}

bool TempSibling::write(const QByteArray& data)
{
    if (m_fd < 0)
        return false;
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end < 0 || !writeAll(m_fd, data.constData(), data.size(), end)) {
        m_error = errnoText();
        return false;
    }
    return true;
}

bool TempSibling::commit() { return renameOver(true); }

bool TempSibling::commitUnsynced() { return !m_inPlace && renameOver(false); }

namespace {

// A rename that never takes the place of an existing file (EEXIST then).
int renameNew(const char* from, const char* to)
{
    const int r = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (r == 0 || errno != EINVAL)
        return r;
    // A file system without the flag: the link fails on an existing name, the old name goes after.
    if (::link(from, to) != 0)
        return -1;
    ::unlink(from);
    return 0;
}

} // namespace

bool TempSibling::renameOver(bool sync)
{
    if (m_fd < 0 || m_committed)
        return false;
    const QByteArray target = native(m_target);
    if (m_unnamed && !sync) {
        // A new file of a batch: its link fails on a name that is taken.
        if (::linkat(AT_FDCWD, native(m_path).constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0) {
            m_error = errnoText();
            return false;
        }
        m_committed = true;
        ::close(m_fd);
        m_fd = -1;
        return true;
    }
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (!exists && errno != ENOENT) {
        m_error = errnoText();
        return false;
    }
    if (exists && ((st.st_mode & 0222) == 0 || ::access(target.constData(), W_OK) != 0)) {
        m_error = errnoText(EACCES);
        return false;
    }
    if (m_inPlace)
        return commitInPlace();
    if (m_unnamed && sync) {
        // A file of a batch that is committed alone takes a sibling's name first.
        const QString folder = folderOf(m_target);
        ::flock(m_fd, LOCK_EX);
        if (!nameUnnamed(m_fd, folder, "." + nameOf(m_target) + ".", &m_path)) {
            m_error = errnoText();
            return false;
        }
        m_unnamed = false;
    }
    // Without the flushes (a SyncBatch) only a new file is put in: a file that has come under the
    // name since it was looked at stays.
    if (::fchmod(m_fd, exists ? (st.st_mode & 07777) : defaultMode()) != 0 || (sync && ::fsync(m_fd) != 0)
        || (sync ? ::rename(native(m_path).constData(), target.constData())
                 : (exists ? (errno = EEXIST, -1) : renameNew(native(m_path).constData(), target.constData())))
               != 0) {
        m_error = errnoText();
        return false;
    }
    m_committed = true;
    if (sync)
        syncFolder(folderOf(m_target));
    ::close(m_fd);
    m_fd = -1;
    return true;
}

bool TempSibling::commitInPlace()
{
    FileLock lock(m_target);
    if (!lock.locked()) {
        m_error = lock.error();
        return false;
    }
    const int out = ::open(native(m_target).constData(), O_WRONLY | O_CLOEXEC);
    if (out < 0) {
        m_error = errnoText();
        return false;
    }
    QByteArray buffer(1 << 20, '\0');
    off_t offset = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::pread(m_fd, buffer.data(), size_t(buffer.size()), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!writeAll(out, buffer.constData(), n, offset)) {
            ok = false;
            break;
        }
        offset += n;
    }
    ok = ok && ::ftruncate(out, offset) == 0 && ::fsync(out) == 0;
    if (!ok)
        m_error = errnoText();
    ::close(out);
    if (!ok)
        return false;
    m_committed = true;
    ::unlink(native(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    return true;
}

struct SyncBatch::Waiting {
    std::unique_ptr<TempSibling> file;
    std::shared_ptr<void> keep;
};

SyncBatch::SyncBatch() = default;
SyncBatch::~SyncBatch() = default;

void SyncBatch::add(std::unique_ptr<TempSibling> file, std::shared_ptr<void> keep)
{
    m_waiting.push_back({std::move(file), std::move(keep)});
}

int SyncBatch::size() const { return int(m_waiting.size()); }

void SyncBatch::dropAfter(int count)
{
    while (int(m_waiting.size()) > std::max(count, 0))
        m_waiting.pop_back();
}

void SyncBatch::discard() { m_waiting.clear(); }

bool SyncBatch::flush(QStringList* placed, QString* error)
{
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Every file's data first, each file system once (syncfs reports the write errors of the
    // files open on it); then the renames; then the folders that gained names.
    std::set<dev_t> devices;
    for (const Waiting& w : waiting) {
        struct stat st {};
        if (::fstat(w.file->m_fd, &st) != 0)
            return fail(errnoText());
        if (devices.insert(st.st_dev).second && ::syncfs(w.file->m_fd) != 0)
            return fail(errnoText());
    }
    std::set<QString> folders;
    for (Waiting& w : waiting) {
        if (!w.file->commitUnsynced())
            return fail("Cannot replace " + w.file->m_target + ": " + w.file->error());
        folders.insert(folderOf(w.file->m_target));
        if (placed)
            *placed << w.file->m_target;
        w.keep.reset();
    }
    for (const QString& folder : folders)
        syncFolder(folder);
    return true;
}

void removeLeftoverSiblings(const QString& folder)
{
    removeLeftovers(folder, hiddenEntries(folder));
}

bool replaceFile(const QString& target, const QByteArray& data, QString* error)
{
    TempSibling tmp(target);
    const bool ok = tmp.ok() && tmp.write(data) && tmp.commit();
    if (!ok && error)
        *error = tmp.error();
    return ok;
}

FileLock::FileLock(const QString& path)
{
    const QByteArray name = native(path);
    struct stat existing {};
    if (::stat(name.constData(), &existing) == 0 && heldByThisThread(existing)) {
        m_nested = true;
        return;
    }
    // The file may be replaced by another holder between our open and our lock; then the lock is
    // on the old file and we try again on the new one.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            m_error = errnoText();
            return;
        }
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errnoText();
                ::close(fd);
                return;
            }
        }
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &now) == 0 && held.st_dev == now.st_dev
            && held.st_ino == now.st_ino) {
            m_fd = fd;
            const std::lock_guard guard(g_heldMutex);
            g_held.push_back({held.st_dev, held.st_ino, std::this_thread::get_id()});
            return;
        }
        ::close(fd);
    }
    m_error = "the file keeps being replaced";
}

FileLock::~FileLock()
{
    if (m_fd < 0)
        return;
    struct stat held {};
    if (::fstat(m_fd, &held) == 0) {
        const std::lock_guard guard(g_heldMutex);
        for (auto it = g_held.begin(); it != g_held.end(); ++it)
            if (it->device == held.st_dev && it->inode == held.st_ino && it->thread == std::this_thread::get_id()) {
                g_held.erase(it);
                break;
            }
    }
    ::close(m_fd);   // closing releases the lock
}

bool isReadOnly(const QString& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & 0222) == 0;
}

} // namespace sys
