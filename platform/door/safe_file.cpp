#include "platform/door/safe_file.h"
#include "platform/sys/trusted_program.h"
#include "platform/door/no_foreign_links.h"
#include "platform/door/door_folder.h"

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

bool procLinks()
{
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

mode_t defaultMode() { return newFileMode(); }

QString folderOf(const QString& absolute)
{
    const qsizetype slash = absolute.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

QString nameOf(const QString& absolute) { return absolute.mid(absolute.lastIndexOf('/') + 1); }

// Gives the unnamed file `fd` (open with O_TMPFILE) a sibling's name in the folder. False (errno
// set) when it cannot.
bool nameUnnamed(int fd, int folder, const QString& prefix, QByteArray* name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = native(prefix + workFileSuffix());
        if (::linkat(AT_FDCWD, self.constData(), folder, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
            *name = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A new sibling named prefix + six letters or digits in the folder (a descriptor, or AT_FDCWD and
// a path). -1 (errno set) when the folder takes no new file.
int createNamed(int folder, const QString& prefix, QByteArray* name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = native(prefix + workFileSuffix());
        const int fd = ::openat(folder, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *name = candidate;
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
int createUnnamed(int folder)
{
    if (!procLinks())
        return -1;
    // Nobody can open it before it is named: it has the mode of a new file from the start.
    return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

QString procPath(int fd) { return "/proc/self/fd/" + QString::number(fd); }

} // namespace

void syncFolder(const QString& folder)
{
    const DoorFolder reached = DoorFolder::open(folder);
    const int fd = reached.ok() ? ::openat(reached.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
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
    const ResolvedFolder r = resolveFolderOf(path);
    return r.refused ? r.error : QString();
}

namespace {

// Flushes the entries of a folder held by an O_PATH descriptor.
void syncFolderAt(int folder)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

TempSibling::TempSibling(const QString& target) : TempSibling(target, nullptr) {}

TempSibling::TempSibling(const QString& target, SyncBatch* batch) : m_target(QFileInfo(target).absoluteFilePath())
{
    // The folder is held from here to the rename: a folder of the path swapped for a link
    // meanwhile changes nothing.
    ResolvedFolder resolved = resolveFolderOf(target);
    if (!resolved.ok()) {
        m_error = resolved.error;
        return;
    }
    m_folder = std::move(resolved.folder);
    m_name = resolved.name;
    m_target = resolved.path;
    start(batch);
}

TempSibling::TempSibling(const DoorFolder& folder, const QString& name)
{
    if (!folder.ok()) {
        m_error = folder.error();
        return;
    }
    m_folder = Fd(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
    if (!m_folder.valid()) {
        m_error = errnoText();
        return;
    }
    m_name = native(name);
    m_target = folder.pathOf(name);
    start(nullptr);
}

void TempSibling::start(SyncBatch* batch)
{
    // Only a file is replaced: a FIFO or a device (or a folder) under the name stays as it is.
    struct stat existing {};
    if (::fstatat(m_folder.get(), m_name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(existing.st_mode)
        && !S_ISLNK(existing.st_mode)) {
        m_error = notAFileRefusal(m_target, existing.st_mode);
        return;
    }
    // What a killed writer left in the folder goes first, once for each process and folder.
    removeLeftoverSiblings(folderOf(m_target));
    // A file of a batch gets its name only when it is put in place.
    if (batch) {
        m_fd = createUnnamed(m_folder.get());
        m_unnamed = m_fd >= 0;
        if (m_unnamed) {
            m_path = procPath(m_fd);
            return;
        }
    }
    m_fd = createNamed(m_folder.get(), workFilePrefix(nameOf(m_target)), &m_sibling);
    if (m_fd >= 0) {
        m_path = procLinks() ? procPath(m_fd) : folderOf(m_target) + "/" + QFile::decodeName(m_sibling);
        return;
    }
    const int reason = errno;
    m_error = errnoText(reason);
    if (reason == ENOENT || reason == ENOTDIR)
        return;   // no such folder
    // The folder takes no new file: the content waits in the temporary folder and goes into the
    // file itself at commit.
    const QString temp = QDir::tempPath();
    removeLeftoverSiblings(temp);
    QByteArray name;
    const DoorFolder tempFolder = DoorFolder::open(temp);
    m_fd = tempFolder.ok() ? createNamed(tempFolder.fd(), workFilePrefix(nameOf(m_target), 40), &name) : -1;
    if (m_fd >= 0) {
        m_path = tempFolder.pathOf(QFile::decodeName(name));
        m_inPlace = true;
        m_error.clear();
    }
}

TempSibling::~TempSibling()
{
    if (!m_committed && !m_unnamed) {
        if (m_inPlace)
            removeFile(m_path);
        else if (!m_sibling.isEmpty())
            ::unlinkat(m_folder.get(), m_sibling.constData(), 0);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TempSibling::write(const QByteArray& data)
{
    if (m_fd < 0)
        return false;
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end < 0 || !writeAllTo(m_fd, data.constData(), data.size(), end)) {
        m_error = errnoText();
        return false;
    }
    return true;
}

void TempSibling::makePrivate()
{
    // A folder whose new files take its group (set-group-ID) is one a group shares: its members
    // read and write the file too. Anywhere else the file is its user's alone.
    struct stat folder {};
    const bool grouped = m_folder.valid() && ::fstat(m_folder.get(), &folder) == 0 && (folder.st_mode & S_ISGID);
    m_newMode = grouped ? 0660 : 0600;
    m_private = true;
}

bool TempSibling::commit(FolderFlush folder) { return renameOver(true, folder == FolderFlush::Yes); }

bool TempSibling::commitUnsynced() { return !m_inPlace && renameOver(false, false); }

namespace {

// A rename that never takes the place of an existing file (EEXIST then).
int renameNew(int fromFolder, const char* from, int toFolder, const char* to)
{
    const int r = ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
    if (r == 0 || errno != EINVAL)
        return r;
    // A file system without the flag: the link fails on an existing name, the old name goes after.
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0)
        return -1;
    ::unlinkat(fromFolder, from, 0);
    return 0;
}

} // namespace

bool TempSibling::renameOver(bool sync, bool syncTheFolder)
{
    if (m_fd < 0 || m_committed)
        return false;
    const int folder = m_folder.get();
    const char* target = m_name.constData();
    if (m_unnamed && !sync) {
        // A new file of a batch: its link fails on a name that is taken.
        if (::linkat(AT_FDCWD, native(m_path).constData(), folder, target, AT_SYMLINK_FOLLOW) != 0) {
            m_error = errnoText();
            return false;
        }
        m_committed = true;
        ::close(m_fd);
        m_fd = -1;
        return true;
    }
    struct stat st {};
    const bool exists = ::fstatat(folder, target, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        m_error = errnoText();
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // made a link since the folder was resolved: judged again by the next write
        m_error = S_ISLNK(st.st_mode) ? m_target + " became a symbolic link while it was written: nothing is written through it." : notAFileRefusal(m_target, st.st_mode);
        return false;
    }
    if (exists && ((st.st_mode & 0222) == 0 || ::faccessat(folder, target, W_OK, AT_SYMLINK_NOFOLLOW) != 0)) {
        m_error = errnoText(EACCES);
        return false;
    }
    if (m_inPlace)
        return commitInPlace();
    if (m_unnamed && sync) {
        // A file of a batch that is committed alone takes a sibling's name first.
        if (!nameUnnamed(m_fd, folder, workFilePrefix(nameOf(m_target)), &m_sibling)) {
            m_error = errnoText();
            return false;
        }
        m_unnamed = false;
    }
    // Without the flushes (a SyncBatch) only a new file is put in: a file that has come under the
    // name since it was looked at stays.
    // A private file that others could read (one an earlier version made) keeps no more than
    // what a new one gets.
    const mode_t kept = m_private ? (st.st_mode & 07777) & (*m_newMode | ~mode_t(0777)) : (st.st_mode & 07777);
    const mode_t mode = m_mode ? *m_mode : exists ? kept : m_newMode ? *m_newMode : defaultMode();
    if (::fchmod(m_fd, mode) != 0 || (sync && ::fsync(m_fd) != 0)
        || (sync ? ::renameat(folder, m_sibling.constData(), folder, target)
                 : (exists ? (errno = EEXIST, -1) : renameNew(folder, m_sibling.constData(), folder, target)))
               != 0) {
        m_error = errnoText();
        return false;
    }
    m_committed = true;
    if (sync && syncTheFolder)
        syncFolderAt(folder);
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
    const OpenedFile target = openInFolder(m_folder.get(), m_name, m_target, O_WRONLY);
    if (!target.ok()) {
        m_error = target.error;
        return false;
    }
    const int out = target.fd.get();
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
        if (!writeAllTo(out, buffer.constData(), n, offset)) {
            ok = false;
            break;
        }
        offset += n;
    }
    ok = ok && ::ftruncate(out, offset) == 0 && ::fsync(out) == 0;
    if (!ok) {
        m_error = errnoText();
        return false;
    }
    m_committed = true;
    removeFile(m_path);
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
    std::vector<int> toSync;   // descriptors of the files' folders, held by the waiting files
    for (Waiting& w : waiting) {
        if (!w.file->commitUnsynced())
            return fail("Cannot replace " + w.file->m_target + ": " + w.file->error());
        if (folders.insert(folderOf(w.file->m_target)).second)
            toSync.push_back(w.file->m_folder.get());
        if (placed)
            *placed << w.file->m_target;
        w.keep.reset();
    }
    for (const int folder : toSync)
        syncFolderAt(folder);
    return true;
}

bool replaceFile(const QString& target, const QByteArray& data, QString* error, NewFile kind)
{
    TempSibling tmp(target);
    if (kind == NewFile::Private)
        tmp.makePrivate();
    const bool ok = tmp.ok() && tmp.write(data) && tmp.commit(TempSibling::FolderFlush::No);
    if (!ok && error)
        *error = tmp.error();
    return ok;
}

namespace {

bool copyInto(const QString& from, TempSibling& out, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const OpenedFile in = openNoForeignLinks(from, O_RDONLY);
    if (!in.ok())
        return fail(in.error);
    if (!out.ok())
        return fail(out.error());
    QByteArray buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t n = ::read(in.fd.get(), buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(from + ": " + errnoText());
        if (n == 0)
            break;
        if (!out.write(QByteArray::fromRawData(buffer.constData(), n)))
            return fail(out.error());
    }
    if (!out.commit(TempSibling::FolderFlush::No))
        return fail(out.error());
    return true;
}

} // namespace

bool copyNoForeignLinks(const QString& from, const QString& to, QString* error)
{
    TempSibling out(to);
    return copyInto(from, out, error);
}

bool copyNoForeignLinks(const QString& from, const DoorFolder& folder, const QString& name, QString* error)
{
    TempSibling out(folder, name);
    return copyInto(from, out, error);
}

bool isReadOnly(const QString& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & 0222) == 0;
}

} // namespace sys
