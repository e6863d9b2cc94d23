#include "platform/door/no_foreign_links.h"
#include "platform/sys/trusted_program.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sys {

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

namespace {

QString errnoText(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

QString kindText(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    return "no regular file";
}

QString joined(const QString& folder, const QByteArray& name)
{
    return (folder.endsWith('/') ? folder : folder + '/') + QFile::decodeName(name);
}

QList<QByteArray> namesOf(const QByteArray& path)
{
    QList<QByteArray> names = path.split('/');
    names.removeAll(QByteArray());
    names.removeAll(QByteArray("."));
    return names;
}

Fd openRoot() { return Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

template <typename Result>
Result failed(int number, const QString& shown)
{
    Result r;
    r.number = number;
    r.error = shown + ": " + errnoText(number);
    return r;
}

// Who besides this user and root may rename or replace the names the folder open at `folder`
// holds ("belongs to …", "may be written by …"); "" when nobody may. A sticky folder of this user
// or root keeps others from the names of this user and root (not from adding names of their own).
QString namesOpenTo(int folder)
{
    struct stat in {};
    if (::fstat(folder, &in) != 0)
        return "cannot be examined (" + errnoText(errno) + ")";
    if (in.st_uid != ::geteuid() && in.st_uid != 0)
        return "belongs to another user (" + userName(in.st_uid) + ")";
    if ((in.st_mode & (S_IWGRP | S_IWOTH)) && !(in.st_mode & S_ISVTX))
        return QString("may be written by ") + ((in.st_mode & S_IWOTH) ? "every user" : "its group");
    return {};
}

// Why the link `shown` (its lstat `st`) in the folder `folder` is not followed; "" when it may be.
// A link is followed only in a folder that nobody but this user and root can write (its owner one
// of them, no write for its group or for every user, sticky or not): wherever another user may
// make or rename names, the link may stand where its maker never put it (a user's own link renamed
// by another into a document's name). Nor where another user may move the whole folder with its
// links in it (`movable`: the first folder above it whose names another user may rename, with why).
// And only a link of this user or of root.
QString linkRefusal(int folder, const struct stat& st, const QString& shown, const QString& movable)
{
    const uid_t self = ::geteuid();
    if (st.st_uid != self && st.st_uid != 0)
        return shown + " is a symbolic link of another user (" + userName(st.st_uid)
               + "): nothing is read or written through it.";
    struct stat in {};
    if (::fstat(folder, &in) != 0)
        return shown + " is a symbolic link in a folder that cannot be examined (" + errnoText(errno)
               + "): nothing is read or written through it.";
    if (in.st_uid != self && in.st_uid != 0)
        return shown + " is a symbolic link in a folder of another user (" + userName(in.st_uid)
               + "): nothing is read or written through it.";
    if (in.st_mode & (S_IWGRP | S_IWOTH))
        return shown + " is a symbolic link in a folder " + QString((in.st_mode & S_IWOTH) ? "every user" : "its group")
               + " may write, where anybody may have put it: nothing is read or written through it.";
    if (!movable.isEmpty())
        return shown + " is a symbolic link in a folder another user may move, with its links, where it never stood ("
               + movable + "): nothing is read or written through it.";
    return {};
}

// One step of the walk: `name` in `folder` is a link (open O_PATH at `link`). Refused by
// linkRefusal; else its target's names go in front of `rest`, and an absolute target starts again
// from the root (where nothing above can be moved).
bool followLink(const Fd& link, const struct stat& st, const QString& shown, Fd* folder, QString* walked,
                QString* movable, QList<QByteArray>* rest, QString* refusal, bool* refused)
{
    if (QString why = linkRefusal(folder->get(), st, shown, *movable); !why.isEmpty()) {
        *refusal = why;
        *refused = true;
        return false;
    }
    QByteArray to(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(link.get(), "", to.data(), size_t(to.size()));
    if (n <= 0) {
        *refusal = shown + ": " + errnoText(n < 0 ? errno : ENOENT);
        return false;
    }
    to.truncate(n);
    if (to.startsWith('/')) {
        *folder = openRoot();
        walked->clear();
        movable->clear();
    }
    *rest = namesOf(to) + *rest;
    return true;
}

} // namespace

ResolvedFolder resolveFolderOf(const QString& path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    QList<QByteArray> rest = namesOf(QFile::encodeName(absolute));
    ResolvedFolder r;
    Fd folder = openRoot();
    QString walked;   // the folders reached, as a path without links
    QString movable;  // the first folder on the way whose names another user may change, with why
    for (int hops = 0; !rest.isEmpty();) {
        if (!folder.valid())
            return failed<ResolvedFolder>(errno, walked.isEmpty() ? "/" : walked);
        const QByteArray name = rest.takeFirst();
        const QString shown = joined(walked.isEmpty() ? "/" : walked, name);
        Fd next(::openat(folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!next.valid() || ::fstat(next.get(), &st) != 0) {
            const int number = errno;
            if (rest.isEmpty() && number == ENOENT) {
                r.name = name;   // a file yet to be made
                break;
            }
            return failed<ResolvedFolder>(number, shown);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++hops > 40)
                return failed<ResolvedFolder>(ELOOP, shown);
            QString refusal;
            r.linked = r.linked || rest.isEmpty();
            if (!followLink(next, st, shown, &folder, &walked, &movable, &rest, &refusal, &r.refused)) {
                r.error = refusal;
                return r;
            }
            if (rest.isEmpty())
                return failed<ResolvedFolder>(EISDIR, shown);
            continue;
        }
        if (rest.isEmpty()) {
            r.name = name;
            break;
        }
        if (!S_ISDIR(st.st_mode))
            return failed<ResolvedFolder>(ENOTDIR, shown);
        if (name == "..") {
            walked = walked.left(std::max<qsizetype>(walked.lastIndexOf('/'), 0));
        } else {
            // What another user may rename in this folder moves the next one and all it holds.
            if (movable.isEmpty())
                if (const QString open = namesOpenTo(folder.get()); !open.isEmpty())
                    movable = (walked.isEmpty() ? QString("/") : walked) + " " + open;
            walked = shown;
        }
        folder = std::move(next);
    }
    if (r.name.isEmpty())
        return failed<ResolvedFolder>(EISDIR, absolute);
    r.folder = std::move(folder);
    r.path = joined(walked.isEmpty() ? "/" : walked, r.name);
    return r;
}

QString notAFileRefusal(const QString& shown, mode_t mode)
{
    return shown + " is " + kindText(mode) + ", not a file: nothing is read or written through it.";
}

OpenedFile openInFolder(int folder, const QByteArray& name, const QString& shown, int flags, mode_t mode)
{
    OpenedFile o;
    const int fd = ::openat(folder, name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        o.number = errno;
        struct stat st {};
        if ((o.number == ENXIO || o.number == ELOOP) && ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && !S_ISLNK(st.st_mode)) {
            o.refused = true;
            o.error = notAFileRefusal(shown, st.st_mode);
        } else {
            o.error = shown + ": " + errnoText(o.number);
        }
        return o;
    }
    o.fd = Fd(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        o.number = errno;
        o.error = shown + ": " + errnoText(o.number);
        o.fd = Fd();
        return o;
    }
    if (!S_ISREG(st.st_mode)) {
        o.refused = true;
        o.error = notAFileRefusal(shown, st.st_mode);
        o.fd = Fd();
        return o;
    }
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return o;
}

namespace {

// A descriptor of this process named through /proc (a temporary sibling's path, which may have
// no name in its folder yet): the file was checked when it was opened, and it is opened again
// through the descriptor, never by a name it may not have.
std::optional<OpenedFile> openOwnDescriptor(const QString& path, int flags)
{
    static const QString prefix = QStringLiteral("/proc/self/fd/");
    if (!path.startsWith(prefix))
        return std::nullopt;
    bool number = false;
    path.mid(prefix.size()).toUInt(&number);
    if (!number)
        return std::nullopt;
    OpenedFile o;
    const int fd = ::open(QFile::encodeName(path).constData(), (flags & ~(O_CREAT | O_EXCL | O_TMPFILE)) | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        o.number = errno;
        o.error = path + ": " + errnoText(o.number);
        if (fd >= 0)
            ::close(fd);
        return o;
    }
    o.fd = Fd(fd);
    if (!S_ISREG(st.st_mode)) {
        o.refused = true;
        o.error = notAFileRefusal(path, st.st_mode);
        o.fd = Fd();
        return o;
    }
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return o;
}

} // namespace

OpenedFile openNoForeignLinks(const QString& path, int flags, mode_t mode)
{
    if (std::optional<OpenedFile> own = openOwnDescriptor(path, flags))
        return std::move(*own);
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    // No link anywhere on the way: the kernel walks the path in one call.
    struct open_how how {};
    how.flags = quint64(flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const QByteArray name = QFile::encodeName(absolute);
    const long fast = ::syscall(SYS_openat2, AT_FDCWD, name.constData(), &how, sizeof how);
    if (fast >= 0 || (errno != ELOOP && errno != ENOSYS && errno != E2BIG && errno != EINVAL && errno != ENXIO)) {
        OpenedFile o;
        if (fast < 0) {
            o.number = errno;
            o.error = absolute + ": " + errnoText(o.number);
            return o;
        }
        struct stat st {};
        if (::fstat(int(fast), &st) == 0 && S_ISREG(st.st_mode)) {
            o.fd = Fd(int(fast));
            if (!(flags & O_NONBLOCK))
                ::fcntl(o.fd.get(), F_SETFL, ::fcntl(o.fd.get(), F_GETFL) & ~O_NONBLOCK);
            return o;
        }
        ::close(int(fast));   // not a file: the walk below says what it is
    }
    // A name swapped for a link between the walk and the open is refused by the open and judged
    // by the next walk.
    for (int attempt = 0;; ++attempt) {
        ResolvedFolder r = resolveFolderOf(absolute);
        if (!r.ok()) {
            OpenedFile o;
            o.error = r.error;
            o.number = r.number;
            o.refused = r.refused;
            return o;
        }
        OpenedFile o = openInFolder(r.folder.get(), r.name, r.path, flags, mode);
        if (o.ok() || o.number != ELOOP || attempt == 10)
            return o;
    }
}

namespace {

// The process's umask as /proc tells it; where it cannot be read, the mask that gives nobody but
// the user anything (reading it by setting it would leave other threads' new files unmasked).
mode_t readUmask()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 077;
    char text[4096];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 077;
    text[n] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    return line ? mode_t(std::strtoul(line + 7, nullptr, 8)) & 0777 : 077;
}

} // namespace

mode_t processUmask()
{
    static const mode_t mask = readUmask();
    return mask;
}

mode_t newFileMode() { return 0666 & ~processUmask(); }

bool writeAllTo(int fd, const char* data, qint64 size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = offset >= 0 ? ::pwrite(fd, data, size_t(size), offset) : ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
        if (offset >= 0)
            offset += n;
    }
    return true;
}

std::optional<QByteArray> readNoForeignLinks(const QString& path, QString* error, qint64 limit)
{
    const auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const OpenedFile o = openNoForeignLinks(path, O_RDONLY);
    if (!o.ok())
        return fail(o.error);
    struct stat st {};
    if (::fstat(o.fd.get(), &st) != 0)
        return fail(path + ": " + errnoText(errno));
    if (st.st_size > limit)
        return fail(path + " is too large (" + QString::number(st.st_size) + " bytes)");
    QByteArray data;
    data.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(o.fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(path + ": " + errnoText(errno));
        if (n == 0)
            return data;
        if (data.size() + n > limit)
            return fail(path + " is too large");
        data.append(buffer, n);
    }
}

bool appendNoForeignLinks(const QString& path, const QByteArray& data, QString* error, mode_t mode)
{
    OpenedFile o = openNoForeignLinks(path, O_WRONLY | O_CREAT | O_APPEND, mode);
    if (!o.ok()) {
        if (error)
            *error = o.error;
        return false;
    }
    const int fd = o.fd.release();
    const bool written = writeAllTo(fd, data);
    if (::close(fd) != 0 || !written) {
        if (error)
            *error = path + ": " + errnoText(errno);
        return false;
    }
    return true;
}

} // namespace sys
