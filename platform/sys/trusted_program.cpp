// Programs from folders other users may reach: the trusted open, the private copy and its start.

#include "platform/sys/trusted_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Opens a program only when a short list of users controls every step of its path, copies it into
// a private folder and starts that copy detached. openTrustedProgram walks the path from "/" by
// descriptors, so what was checked is what gets opened, and returns a descriptor that the caller
// closes. PrivateProgramCopy reads its content from such a descriptor, and start() runs the copy
// once and then deletes it. A refusal or failed copy shows as -1 with a reason, or as an empty
// m_path, which makes start() return false.
extern char** environ;

namespace sys {

namespace {

// Falls back to the number when the group has no entry or its entry does not fit the buffer, so a
// refusal can still name it.
QString groupName(gid_t gid)
{
    struct group entry {};
    struct group* found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return "group " + QString::number(gid);
}

// Why nobody but the trusted users could have written the file or folder open at `fd` is not
// so; "" when it is.
QString untrusted(int fd, const QString& shown, bool folder, const std::array<uid_t, 3>& trusted)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return shown + " cannot be examined";
    const QString owner = userName(st.st_uid);
    if (std::find(trusted.begin(), trusted.end(), st.st_uid) == trusted.end())
        return shown + " belongs to " + owner;
    if (!folder && !S_ISREG(st.st_mode))
        return shown + " is no regular file";
    // A sticky folder passes although others may write in it, because they cannot rename or remove
    // entries they do not own, and each entry walked through is checked itself. So a folder of
    // mode 1777 passes, while one of 0775 or a file of 0664 is refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(folder && (st.st_mode & S_ISVTX)))
        return shown + " (owner " + owner + ") may be written by "
               + ((st.st_mode & S_IWOTH) ? QString("every user") : "the group " + groupName(st.st_gid));
    return {};
}

// One step of the walk. `path` has no trailing slash and is empty for the root, so path + '/' +
// name gives "/usr" and not "//usr".
struct Folder {
    int fd;
    QString path;
};

} // namespace

QString userName(uid_t uid)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return "user " + QString::number(uid);
}

// A name made of digits is taken as the id itself without a lookup: "1000" gives 1000 even if no
// such account exists. On failure *uid keeps its value.
bool userId(const QString& name, uid_t* uid)
{
    bool number = false;
    const uint n = name.toUInt(&number);
    if (number) {
        *uid = uid_t(n);
        return true;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (name.isEmpty() || ::getpwnam_r(name.toLocal8Bit().constData(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    *uid = found->pw_uid;
    return true;
}

// Follows the /proc link to the program file. The fallback 0 is root, which openTrustedProgram
// accepts anyway, so passing it on admits nobody new.
uid_t programOwner()
{
    struct stat st {};
    return ::stat("/proc/self/exe", &st) == 0 ? st.st_uid : 0;
}

int openTrustedProgram(const QString& path, uid_t owner, QString* refusal)
{
    const std::array<uid_t, 3> trusted{0, owner, ::geteuid()};
    std::vector<Folder> walked;   // every folder from "/" to the one the walk is in, each checked
    // Closes every folder still in `walked` and hands `fd` through, so each way out of the
    // function releases the walk.
    const auto leave = [&](int fd = -1) {
        for (const Folder& f : walked)
            ::close(f.fd);
        walked.clear();
        return fd;
    };
    const auto refuse = [&](const QString& why) {
        *refusal = why;
        return leave();
    };
    const auto enterRoot = [&]() -> bool {
        leave();
        const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0)
            return false;
        walked.push_back({root, QString()});
        if (const QString why = untrusted(root, "The folder /", true, trusted); !why.isEmpty()) {
            *refusal = why;
            return false;
        }
        return true;
    };
    if (!enterRoot())
        return leave();
    QStringList rest = QFileInfo(path).absoluteFilePath().split('/', Qt::SkipEmptyParts);
    for (int links = 0; !rest.isEmpty();) {
        const QString name = rest.takeFirst();
        if (name == ".")
            continue;
        // ".." returns to the folder already held open instead of asking the file system. At the
        // root it stays there, so `walked` is never empty when back() is called.
        if (name == "..") {
            if (walked.size() > 1) {
                ::close(walked.back().fd);
                walked.pop_back();
            }
            continue;
        }
        // A reference into `walked`: enterRoot() and push_back() below invalidate it, so it must
        // not be used after them.
        const Folder& here = walked.back();
        const QString next = here.path + '/' + name;
        const QByteArray entry = QFile::encodeName(name);
        struct stat st {};
        if (::fstatat(here.fd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return refuse(next + " cannot be found");
        if (S_ISLNK(st.st_mode)) {
            if (std::find(trusted.begin(), trusted.end(), st.st_uid) == trusted.end())
                return refuse("The symbolic link " + next + " belongs to " + userName(st.st_uid));
            QByteArray to(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(here.fd, entry.constData(), to.data(), size_t(to.size()));
            if (n <= 0 || ++links > 40)
                return refuse("The symbolic link " + next + " leads nowhere");
            const QString target = QFile::decodeName(to.left(n));
            if (target.startsWith('/') && !enterRoot())
                return leave();
            // The link's own parts go before what is left of the path. With "/opt/app" leading to
            // "v2/bin", the path "/opt/app/run" goes on from /opt with v2, bin, run. An absolute
            // target has gone back to the root first.
            rest = target.split('/', Qt::SkipEmptyParts) + rest;
            continue;
        }
        const bool last = rest.isEmpty();
        // O_NOFOLLOW makes the open fail if a link has taken the name since the look above.
        // O_NONBLOCK keeps a pipe without a writer from blocking the open, so that untrusted() can
        // refuse it as no regular file.
        const int fd = ::openat(here.fd, entry.constData(),
                                O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY));
        if (fd < 0)
            return refuse(next + " cannot be opened (" + QString::fromLocal8Bit(std::strerror(errno)) + ")");
        walked.push_back({fd, next});
        if (const QString why = untrusted(fd, (last ? "The file " : "The folder ") + next, !last, trusted); !why.isEmpty())
            return refuse(why);
        if (last) {
            // Taken off the list first, since leave() closes whatever is still on it.
            walked.pop_back();
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return leave(fd);
        }
    }
    return refuse(path + " names no file");
}

// mkdtemp makes the folder with access for its owner only, and only the last part of `name` is
// used for the copy. `fd` stays open and belongs to the caller.
PrivateProgramCopy::PrivateProgramCopy(int fd, const QString& name)
{
    QByteArray folder = QFile::encodeName(QDir::tempPath() + "/quorva-upgrade-XXXXXX");
    if (!::mkdtemp(folder.data()))
        return;
    m_folder = QFile::decodeName(folder);
    const QString copy = m_folder + '/' + QFileInfo(name).fileName();
    const int out = ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    bool whole = out >= 0;
    char buffer[65536];
    for (off_t at = 0; whole;) {
        // Reading at explicit offsets copies the file from its beginning wherever the descriptor
        // stands, and leaves that position alone.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        for (ssize_t done = 0; whole && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            whole = w > 0;
            done += w;
        }
        at += n;
    }
    // A delayed write error may show up only at close, so a failing close also discards the copy.
    if (out >= 0 && ::close(out) != 0)
        whole = false;
    if (whole)
        m_path = copy;
    else
        remove();
}

PrivateProgramCopy::~PrivateProgramCopy() { remove(); }

// Clearing both names makes a second call harmless, as when the destructor runs after start().
void PrivateProgramCopy::remove()
{
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
    m_folder.clear();
    m_path.clear();
}

bool PrivateProgramCopy::start(const QString& workingFolder)
{
    if (m_path.isEmpty())
        return false;
    // The program runs from this descriptor (a script's interpreter reads it through /dev/fd), so
    // the copy's name may go as soon as it runs.
    const QByteArray program = QFile::encodeName(m_path);
    const int fd = ::open(program.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Encoded before the fork: the child of a threaded process should not allocate memory, as
    // another thread may have held the allocator's lock.
    const QByteArray folder = QFile::encodeName(workingFolder);
    char* const argv[] = {const_cast<char*>(program.constData()), nullptr};
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0) {
        ::close(fd);
        return false;
    }
    // Detached: a child that starts the program and ends at once. The program's end of the pipe
    // closes when it runs; a failure writes its errno there first.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(told[0]);
        // The first child exits at once and is reaped below, so the program is no child of this
        // process and leaves no zombie to it.
        const pid_t runner = ::fork();
        if (runner != 0)
            ::_exit(runner < 0 ? 1 : 0);
        // Close-on-exec is cleared in this process alone, so the interpreter of a script can still
        // open the descriptor after the exec.
        if (::chdir(folder.constData()) == 0 && ::fcntl(fd, F_SETFD, 0) == 0)
            ::fexecve(fd, argv, environ);
        const int error = errno;
        (void)!::write(told[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(told[1]);
    ::close(fd);
    int status = 0;
    bool started = child > 0;
    while (started && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    started = started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    int error = 0;
    ssize_t n;
    // Blocks until the exec succeeds or fails. Success closes the last write end and gives 0
    // bytes; a failed chdir or exec gives the bytes of its errno, so n is above 0. This needs the
    // parent's own write end closed first.
    while ((n = ::read(told[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(told[0]);
    // Nothing starts the copy again: it goes whether or not it runs.
    remove();
    return started && n == 0;
}

} // namespace sys
