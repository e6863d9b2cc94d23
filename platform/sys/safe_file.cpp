#include "platform/sys/safe_file.h"
#include "platform/sys/trusted_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <algorithm>
#include <set>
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

// Gives the unnamed file `fd` (open with O_TMPFILE) a sibling's name in the folder. False (errno
// set) when it cannot.
bool nameUnnamed(int fd, const QString& folder, const QString& prefix, QString* path)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folder + "/" + prefix + workFileSuffix();
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, native(candidate).constData(), AT_SYMLINK_FOLLOW) == 0) {
            *path = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A new sibling named prefix + six letters or digits in the folder. -1 (errno set) when the
// folder takes no new file.
int createNamed(const QString& folder, const QString& prefix, QString* path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folder + "/" + prefix + workFileSuffix();
        const int fd = ::open(native(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *path = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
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

} // namespace

void syncFolder(const QString& folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {

// Follows the symbolic links from `path` one by one, showing each to `link` (its path and lstat),
// which stops the walk by returning false. The path reached last: the file the links lead to, or
// the link where the walk stopped.
QString followLinks(const QString& path, const std::function<bool(const QString&, const struct stat&)>& link)
{
    QString p = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(native(p).constData(), &st) != 0 || !S_ISLNK(st.st_mode) || !link(p, st))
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

} // namespace

QString linkTarget(const QString& path)
{
    return followLinks(path, [](const QString&, const struct stat&) { return true; });
}

QString foreignLinkRefusal(const QString& path)
{
    // Every name on the way is looked at, the folders as well as the file: a folder of a shared
    // path replaced by another user's link leads the write elsewhere just as a file's link would.
    const uid_t self = ::geteuid();
    QStringList rest = QFileInfo(path).absoluteFilePath().split('/', Qt::SkipEmptyParts);
    QString reached;   // the folders walked so far, without links
    for (int hops = 0; !rest.isEmpty();) {
        const QString name = rest.takeFirst();
        if (name == ".")
            continue;
        if (name == "..") {
            reached = reached.left(std::max<qsizetype>(reached.lastIndexOf('/'), 0));
            continue;
        }
        const QString next = reached + '/' + name;
        struct stat st {};
        if (::lstat(native(next).constData(), &st) != 0)
            return {};   // nothing further exists to lead anywhere
        if (!S_ISLNK(st.st_mode)) {
            reached = next;
            continue;
        }
        // The owner of the folder could replace any name in it: a link of theirs there is followed,
        // as the kernel follows it in sticky folders.
        struct stat folder {};
        const bool folderOwners = ::stat(native(reached.isEmpty() ? QString("/") : reached).constData(), &folder) == 0
                                  && folder.st_uid == st.st_uid;
        if (st.st_uid != self && st.st_uid != 0 && !folderOwners)
            return next + " is a symbolic link of another user (" + userName(st.st_uid) + "): nothing is written through it.";
        QByteArray to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(native(next).constData(), to.data(), size_t(to.size()));
        if (n <= 0 || ++hops > 40)
            return {};   // a loop or an unreadable link: every use of it fails
        const QString target = QFile::decodeName(to.left(n));
        if (target.startsWith('/'))
            reached.clear();
        rest = target.split('/', Qt::SkipEmptyParts) + rest;
    }
    return {};
}

TempSibling::TempSibling(const QString& target) : TempSibling(target, nullptr) {}

TempSibling::TempSibling(const QString& target, SyncBatch* batch) : m_target(linkTarget(target))
{
    m_error = foreignLinkRefusal(target);
    if (!m_error.isEmpty())
        return;
    const QString folder = folderOf(m_target);
    // What a killed writer left in the folder goes first, once for each process and folder.
    removeLeftoverSiblings(folder);
    // A file of a batch gets its name only when it is put in place.
    if (batch) {
        m_fd = createUnnamed(folder, &m_path);
        m_unnamed = m_fd >= 0;
        if (m_unnamed)
            return;
    }
    m_fd = createNamed(folder, workFilePrefix(nameOf(m_target)), &m_path);
    if (m_fd >= 0)
        return;
    const int reason = errno;
    m_error = errnoText(reason);
    if (reason == ENOENT || reason == ENOTDIR)
        return;   // no such folder
    // The folder takes no new file: the content waits in the temporary folder and goes into the
    // file itself at commit.
    const QString temp = QDir::tempPath();
    removeLeftoverSiblings(temp);
    m_fd = createNamed(temp, workFilePrefix(nameOf(m_target), 40), &m_path);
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
        ::close(m_fd);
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

bool TempSibling::commit(FolderFlush folder) { return renameOver(true, folder == FolderFlush::Yes); }

bool TempSibling::commitUnsynced() { return !m_inPlace && renameOver(false, false); }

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

bool renameToNewName(const QString& from, const QString& to) { return renameNew(native(from).constData(), native(to).constData()) == 0; }

bool TempSibling::renameOver(bool sync, bool syncTheFolder)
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
        if (!nameUnnamed(m_fd, folderOf(m_target), workFilePrefix(nameOf(m_target)), &m_path)) {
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
    if (sync && syncTheFolder)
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

bool copyWorkFile(const QString& from, const QString& to, QString* error)
{
    const auto fail = [error](int number) {
        if (error)
            *error = errnoText(number);
        return false;
    };
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int number = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(in);
        return fail(number);
    }
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int number = errno;
        ::close(in);
        return fail(number);
    }
    bool ok = true;
    bool ranged = true;   // copy_file_range until the file system refuses it
    off_t offset = 0;
    QByteArray buffer;
    while (ok) {
        ssize_t n = -1;
        if (ranged) {
            n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                ranged = false;
                buffer.resize(1 << 20);
                continue;
            }
        } else {
            n = ::read(in, buffer.data(), size_t(buffer.size()));
            if (n > 0 && !writeAll(out, buffer.constData(), n, offset))
                n = -1;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        offset += n;
    }
    const int number = errno;
    ::close(in);
    if (::close(out) != 0 && ok)
        ok = false;
    if (!ok) {
        ::unlink(native(to).constData());
        return fail(number);
    }
    return true;
}

bool replaceFile(const QString& target, const QByteArray& data, QString* error)
{
    TempSibling tmp(target);
    const bool ok = tmp.ok() && tmp.write(data) && tmp.commit(TempSibling::FolderFlush::No);
    if (!ok && error)
        *error = tmp.error();
    return ok;
}

bool isReadOnly(const QString& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & 0222) == 0;
}

} // namespace sys
