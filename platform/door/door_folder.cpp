/*
 * Carries out name steps such as renames, links, removals and mode changes relative to one held
 * O_PATH descriptor, so a path is walked only when a folder is first reached. The static functions
 * turn a path into an open DoorFolder or one that carries its error, and the steps test ok()
 * before they touch the disk. Failures travel as values: Step holds an errno or a refusal, and
 * look() reports what stands under a name. FileAside builds on these steps: its constructor sets a
 * file aside and remembers its identity, which remove() and putBack() compare again before acting.
 */
#include "platform/door/door_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

QString errnoText(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

QByteArray native(const QString& name) { return QFile::encodeName(name); }

QString withoutTrailingSlash(QString path)
{
    // The size test keeps the root: "/a//" becomes "/a", while "//" stops at "/" and never becomes
    // empty.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// look() calls this only after ruling out regular files and folders, so the last return is left
// for a mode that none of the tests knows.
QString kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "no regular file";
}

Step done()
{
    Step s;
    s.done = true;
    return s;
}

// Leaves number at 0, so a caller that has an errno to report uses failed() or sets the number
// afterwards.
Step refusal(const QString& why)
{
    Step s;
    s.refused = true;
    s.error = why;
    return s;
}

} // namespace

DoorFolder DoorFolder::of(ResolvedFolder&& resolved)
{
    DoorFolder f;
    if (!resolved.ok()) {
        f.m_error = resolved.error;
        f.m_number = resolved.number;
        f.m_refused = resolved.refused;
        return f;
    }
    f.m_fd = std::make_shared<Fd>(resolved.folder.release());
    // The path names the file and the folder is what precedes its last slash: "/a/b" has it at 2
    // and gives "/a". "/b" has it at 0, where left(0) would be empty, so the root is put in.
    const qsizetype slash = resolved.path.lastIndexOf('/');
    f.m_path = slash <= 0 ? QStringLiteral("/") : resolved.path.left(slash);
    return f;
}

DoorFolder DoorFolder::holding(const QString& path, QString* name)
{
    ResolvedFolder resolved = resolveFolderOf(path);
    // The name is read out before of() takes the resolve over by move.
    if (name)
        *name = QFile::decodeName(resolved.name);
    return of(std::move(resolved));
}

DoorFolder DoorFolder::open(const QString& folder)
{
    const QString path = withoutTrailingSlash(folder);
    DoorFolder f;
    // The root has no folder above it to be opened from, so it is opened by its path and skips the
    // walk.
    if (path == "/") {
        f.m_fd = std::make_shared<Fd>(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        f.m_path = path;
        return f;
    }
    // A name swapped for a link between the walk and the open fails the open and is judged again
    // by the next walk.
    for (int attempt = 0;; ++attempt) {
        ResolvedFolder resolved = resolveFolderOf(path);
        if (!resolved.ok())
            return of(std::move(resolved));
        // O_NOFOLLOW with O_DIRECTORY makes the open fail on a link instead of entering it. The
        // kernel may report that as ELOOP or ENOTDIR, which is why both lead to another walk
        // below.
        Fd fd(::openat(resolved.folder.get(), resolved.name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.valid()) {
            f.m_fd = std::make_shared<Fd>(fd.release());
            f.m_path = resolved.path;
            return f;
        }
        // Saved at once, because building the message may run calls that change errno.
        const int number = errno;
        if (number != ELOOP && number != ENOTDIR) {
            f.m_number = number;
            f.m_error = resolved.path + ": " + errnoText(number);
            return f;
        }
        // Tested after the open has failed, so attempts 0 to 100 are made, 101 in all, before the
        // folder is refused.
        if (attempt == 100) {
            f.m_refused = true;
            f.m_error = resolved.path + " keeps being swapped for a symbolic link: nothing is read or written through it.";
            return f;
        }
    }
}

DoorFolder DoorFolder::parentOf(const QString& path, QString* name)
{
    // Made absolute first, so that there is a slash to split at: "DATA/x" in /srv becomes
    // "/srv/DATA/x", which opens "/srv/DATA" and gives the name "x". Trailing slashes go first, or
    // the name would come out empty.
    const QString absolute = withoutTrailingSlash(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    const qsizetype slash = absolute.lastIndexOf('/');
    if (name)
        *name = absolute.mid(slash + 1);
    return open(slash <= 0 ? QStringLiteral("/") : absolute.left(slash));
}

DoorFolder DoorFolder::make(const QString& folder, mode_t mode)
{
    const QString path = withoutTrailingSlash(folder);
    DoorFolder f = open(path);
    // Only ENOENT goes on to making folders. A refusal or another error is returned as it is, so
    // nothing is made beyond a link the door turned down.
    if (f.ok() || f.number() != ENOENT)
        return f;
    // The folder that holds it first (made when missing), then the folder in it.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return f;
    // Recursion climbs until a folder opens, then makes downwards. With only "/a" there, "/a/b/c"
    // climbs to "/a", makes b in it, then c in b. The root ends the climb, as does a relative path
    // without a slash, above.
    DoorFolder parent = make(slash == 0 ? QStringLiteral("/") : path.left(slash), mode);
    if (!parent.ok())
        return parent;
    const QString name = path.mid(slash + 1);
    // makeFolder() accepts a folder that is already there, so another process making the same one
    // meanwhile does no harm.
    if (const Step made = parent.makeFolder(name, mode); !made) {
        DoorFolder failed;
        failed.m_error = made.error;
        failed.m_number = made.number;
        failed.m_refused = made.refused;
        return failed;
    }
    return parent.folder(name);
}

QString DoorFolder::pathOf(const QString& name) const
{
    // The root already ends in a slash: "/" and "x" give "/x", while "/a" and "x" give "/a/x".
    return (m_path.endsWith('/') ? m_path : m_path + '/') + name;
}

bool DoorFolder::sameFolder(const DoorFolder& other) const
{
    // Compares the open folders and not their paths, so two routes to one folder match. A folder
    // that is not open, or an fstat that fails, gives false.
    struct stat a {}, b {};
    return ok() && other.ok() && ::fstat(fd(), &a) == 0 && ::fstat(other.fd(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

Step DoorFolder::failed(int number, const QString& name) const
{
    Step s;
    s.number = number;
    s.error = pathOf(name) + ": " + errnoText(number);
    return s;
}

Entry DoorFolder::look(const QString& name) const
{
    Entry e;
    struct stat st {};
    // An unopened folder must not look like an absent name, since removeIf() and removeTree() take
    // Absent as already removed. Hence Other, with EBADF.
    if (!ok()) {
        e.kind = Entry::Other;
        e.number = EBADF;
        e.what = m_error;
        return e;
    }
    if (::fstatat(fd(), native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // ENOENT leaves the entry at its default, Absent. Another errno says nothing about whether
        // the name exists, so it becomes Other with the number set.
        if (errno != ENOENT) {
            e.kind = Entry::Other;
            e.number = errno;
            e.what = errnoText(errno);
        }
        return e;
    }
    e.kind = S_ISREG(st.st_mode) ? Entry::File : S_ISDIR(st.st_mode) ? Entry::Folder : Entry::Other;
    if (e.kind == Entry::Other)
        e.what = kindOf(st.st_mode);
    e.device = st.st_dev;
    e.inode = st.st_ino;
    e.links = st.st_nlink;
    e.mode = st.st_mode;
    e.owner = st.st_uid;
    e.size = st.st_size;
    // Widened to 64 bits before multiplying; 5 s and 20 ns give 5000000020.
    e.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return e;
}

Step DoorFolder::renameNew(const QString& from, const QString& to) const { return renameNew(from, *this, to); }

Step DoorFolder::renameNew(const QString& from, const DoorFolder& into, const QString& to) const
{
    if (!ok() || !into.ok())
        return refusal(ok() ? into.error() : error());
    // Kept in variables because the fallback below needs both encoded names again.
    const QByteArray f = native(from), t = native(to);
    if (::renameat2(fd(), f.constData(), into.fd(), t.constData(), RENAME_NOREPLACE) == 0)
        return done();
    // EINVAL is how a file system without RENAME_NOREPLACE answers. Other errors, EEXIST for a
    // taken name among them, are final and must not reach the fallback.
    if (errno != EINVAL)
        return failed(errno, from);
    // A file system without the flag: the link fails on an existing name, the old name goes after.
    if (::linkat(fd(), f.constData(), into.fd(), t.constData(), 0) != 0)
        return failed(errno, from);
    ::unlinkat(fd(), f.constData(), 0);
    return done();
}

Step DoorFolder::renameOver(const QString& from, const QString& to) const
{
    if (!ok())
        return refusal(error());
    if (::renameat(fd(), native(from).constData(), fd(), native(to).constData()) != 0)
        return failed(errno, from);
    return done();
}

Step DoorFolder::exchange(const QString& a, const QString& b) const
{
    if (!ok())
        return refusal(error());
    if (::renameat2(fd(), native(a).constData(), fd(), native(b).constData(), RENAME_EXCHANGE) != 0)
        return failed(errno, a);
    return done();
}

Step DoorFolder::link(const QString& from, const DoorFolder& into, const QString& to) const
{
    if (!ok() || !into.ok())
        return refusal(ok() ? into.error() : error());
    if (::linkat(fd(), native(from).constData(), into.fd(), native(to).constData(), 0) != 0)
        return failed(errno, from);
    return done();
}

Step DoorFolder::remove(const QString& name) const
{
    if (!ok())
        return refusal(error());
    // With flags 0 unlinkat takes no folder, so a folder under the name comes back as a failure;
    // removeFolder() is the step for those.
    if (::unlinkat(fd(), native(name).constData(), 0) != 0 && errno != ENOENT)
        return failed(errno, name);
    return done();
}

Step DoorFolder::removeIf(const QString& name, const Entry& was) const
{
    const Entry now = look(name);
    // Has to come before the comparison: is() is false for an absent entry, which would turn a
    // name already gone into a refusal.
    if (now.kind == Entry::Absent)
        return done();
    if (!now.is(was))
        return refusal(pathOf(name) + " is no longer the file it was: it stays.");
    return remove(name);
}

Step DoorFolder::removeFolder(const QString& name) const
{
    if (!ok())
        return refusal(error());
    // The kernel refuses a folder that still holds names, so removeTree() empties it before
    // calling this.
    if (::unlinkat(fd(), native(name).constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return failed(errno, name);
    return done();
}

Step DoorFolder::makeFolder(const QString& name, mode_t mode) const
{
    if (!ok())
        return refusal(error());
    // Making first and asking afterwards leaves no gap between a check and the step. EEXIST then
    // leads to a look, where a link counts as Other even if it points to a folder, and is refused.
    if (::mkdirat(fd(), native(name).constData(), mode) == 0)
        return done();
    const int number = errno;
    if (number == EEXIST) {
        const Entry there = look(name);
        if (there.kind == Entry::Folder)
            return done();
        return refusal(pathOf(name) + " is " + (there.kind == Entry::File ? QString("a file") : there.what)
                       + ", not a folder: nothing is made or written through it.");
    }
    return failed(number, name);
}

Step DoorFolder::makeNewFolder(const QString& name, mode_t mode) const
{
    if (!ok())
        return refusal(error());
    if (::mkdirat(fd(), native(name).constData(), mode) != 0)
        return failed(errno, name);
    return done();
}

QStringList DoorFolder::names() const
{
    QStringList list;
    if (!ok())
        return list;
    // An O_PATH descriptor cannot be read, so "." is opened through it for a readable one on the
    // same folder.
    const int listing = ::openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        // fdopendir() takes the descriptor over only when it succeeds; then closedir() closes it,
        // otherwise it must be closed here.
        if (listing >= 0)
            ::close(listing);
        return list;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            list << QFile::decodeName(name);
    }
    ::closedir(dir);
    return list;
}

Step DoorFolder::removeTree(const QString& name) const
{
    const Entry there = look(name);
    if (there.kind == Entry::Absent)
        return done();
    // Also takes a look that failed, as its kind is Other; remove() then reports the reason.
    if (there.kind != Entry::Folder)
        return remove(name);
    const DoorFolder inner = folder(name);
    if (!inner.ok())
        return refusal(inner.error());
    // The names are listed in full before the first removal, so the listing does not run while the
    // folder changes. The first failure ends the work, and what was removed by then stays removed.
    // Each level keeps its own folder open during the recursion.
    for (const QString& entry : inner.names())
        if (const Step gone = inner.removeTree(entry); !gone)
            return gone;
    return removeFolder(name);
}

DoorFolder DoorFolder::folder(const QString& name) const
{
    DoorFolder f;
    if (!ok()) {
        f.m_error = m_error;
        f.m_number = m_number;
        f.m_refused = m_refused;
        return f;
    }
    Fd sub(::openat(fd(), native(name).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub.valid()) {
        f.m_number = errno;
        if (f.m_number == ELOOP || f.m_number == ENOTDIR) {
            // The open has already failed; this look only finds the words for it. A link or a FIFO
            // counts as a refusal, a plain file only as ENOTDIR.
            const Entry there = look(name);
            f.m_refused = there.kind == Entry::Other;
            f.m_error = pathOf(name) + " is " + (there.kind == Entry::Other ? there.what : QString("no folder"))
                        + ": nothing is read or written through it.";
        } else {
            f.m_error = pathOf(name) + ": " + errnoText(f.m_number);
        }
        return f;
    }
    f.m_fd = std::make_shared<Fd>(sub.release());
    f.m_path = pathOf(name);
    return f;
}

Step DoorFolder::changeMode(const QString& name, mode_t mode) const
{
    if (!ok())
        return refusal(error());
    // O_PATH descriptors take no fchmod: the name is opened for reading (a folder as one), without
    // following a link and without waiting on a FIFO.
    Fd opened(::openat(fd(), native(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!opened.valid()) {
        const int number = errno;
        if (number == ELOOP)
            return refusal(pathOf(name) + " is a symbolic link: its mode is not changed through it.");
        return failed(number, name);
    }
    struct stat st {};
    if (::fstat(opened.get(), &st) != 0)
        return failed(errno, name);
    // Asked of the open descriptor, so the type checked and the file changed below are the same,
    // whatever happens to the name meanwhile.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return refusal(notAFileRefusal(pathOf(name), st.st_mode));
    // The umask plays no part here: 0777 is set as 0777, while mkdirat() under a umask of 022
    // would make it 0755.
    if (::fchmod(opened.get(), mode) != 0)
        return failed(errno, name);
    return done();
}

OpenedFile DoorFolder::openFile(const QString& name, int flags, mode_t mode) const
{
    if (!ok()) {
        OpenedFile o;
        o.error = m_error;
        o.number = m_number;
        o.refused = m_refused;
        return o;
    }
    return openInFolder(fd(), native(name), pathOf(name), flags, mode);
}

FileAside::FileAside(DoorFolder folder, const QString& name, const QString& aside, How how)
    : m_folder(std::move(folder)), m_name(name), m_aside(aside), m_how(how)
{
    if (!m_folder.ok()) {
        m_taken = refusal(m_folder.error());
        // refusal() has set refused to true and number to 0; both are replaced by the folder's
        // own, so a plain errno does not pass for a refusal.
        m_taken.refused = m_folder.refused();
        m_taken.number = m_folder.number();
        return;
    }
    m_file = m_folder.look(name);
    if (m_file.kind == Entry::Absent) {
        m_taken = done();
        return;
    }
    // A link or a FIFO under the name is set aside as itself (nothing follows it); a folder is no
    // file of anybody's that a step here may take.
    if (m_file.kind == Entry::Folder || m_file.number != 0) {
        m_taken = refusal(m_folder.pathOf(name) + (m_file.number != 0 ? ": " + m_file.what : QString(" is a folder, not a file: it stays.")));
        m_taken.refused = m_file.number == 0;
        m_taken.number = m_file.number;
        return;
    }
    // Both steps fail when the aside name is taken, so a file already there is not overwritten.
    m_taken = how == How::Moved ? m_folder.renameNew(name, aside) : m_folder.link(name, m_folder, aside);
    // The name may have changed between the look and the step: what was set aside must be the
    // file looked at, or it goes straight back.
    if (m_taken) {
        const Entry set = m_folder.look(aside);
        if (!set.is(m_file)) {
            // putBack() does nothing unless a file is held, and compares the aside name with
            // m_file. Both are set to what was really taken, or it would turn that file away.
            m_file = set;
            m_held = true;
            putBack();
            m_taken = refusal(m_folder.pathOf(name) + " changed while it was set aside: it stays.");
            return;
        }
    }
    // After a failed step nothing is held, so remove() and putBack() leave alone whatever stands
    // under the aside name.
    m_held = bool(m_taken);
}

Step FileAside::remove()
{
    if (!m_held)
        return done();
    // A refusal or failure keeps the file held, so the call can be repeated. An aside name that is
    // already gone counts as removed.
    Step gone = m_folder.removeIf(m_aside, m_file);
    if (gone)
        m_held = false;
    return gone;
}

Step FileAside::putBack()
{
    if (!m_held)
        return done();
    // Unlike in remove(), an aside name that is gone is refused here, because there is nothing
    // left to bring back.
    if (!m_folder.look(m_aside).is(m_file))
        return refusal(m_folder.pathOf(m_aside) + " is no longer the file set aside: nothing is put back.");
    Step back = m_how == How::Moved ? m_folder.renameNew(m_aside, m_name) : m_folder.renameOver(m_aside, m_name);
    if (back)
        m_held = false;
    return back;
}

Step removeFile(const QString& path)
{
    // A relative path counts from the current directory: "work/a.tmp" in /srv opens "/srv/work"
    // and removes "a.tmp" there.
    const QFileInfo file(path);
    return DoorFolder::open(file.absolutePath()).remove(file.fileName());
}

Step makeFolder(const QString& path, mode_t mode, bool anew)
{
    QString name;
    const DoorFolder above = DoorFolder::parentOf(path, &name);
    if (!above.ok()) {
        // Copied field by field, so the caller can tell a missing folder above (its errno) from
        // one the door refused.
        Step s;
        s.error = above.error();
        s.number = above.number();
        s.refused = above.refused();
        return s;
    }
    return anew ? above.makeNewFolder(name, mode) : above.makeFolder(name, mode);
}

} // namespace sys
