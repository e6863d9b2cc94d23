#include "platform/sys/work_files.h"
#include "platform/sys/host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMutex>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

constexpr QLatin1String kPrefix(".quorva~");
constexpr QLatin1String kLockEnd("~lock");
constexpr int kSuffixLength = 6;
constexpr char kSuffixCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The six letters of a kept work file (keptWorkFileTag), which no random suffix takes.
constexpr QLatin1String kKeptTag("QvKept");
constexpr time_t kDay = 24 * 60 * 60;
// A process cleans a folder at its first write there, and again at a write an hour later.
constexpr qint64 kCleanUpAgainAfter = 60 * 60;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool isSuffixCharacter(QChar c) { return c.unicode() < 128 && c.unicode() != 0 && std::strchr(kSuffixCharacters, char(c.unicode())); }

bool isSuffix(QStringView text)
{
    if (text.size() != kSuffixLength)
        return false;
    for (const QChar c : text)
        if (!isSuffixCharacter(c))
            return false;
    return true;
}

// --- whose a work file is ---

struct Owner {
    QString computer;   // the computer name, reduced to letters, digits, "-" and "_"
    QString machine;    // the start of the machine's id: two machines that share a name stay apart
    qint64 pid = 0;
};

QString computerPart()
{
    QString name = computerName().left(32);
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '-' && c != '_')
            c = '_';
    return name.isEmpty() ? QStringLiteral("HOST") : name;
}

// The first eight hexadecimal digits of the machine's id (made when the system was installed);
// the boot's id where there is none.
QString machinePart()
{
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id", "/proc/sys/kernel/random/boot_id"}) {
        QFile f(QString::fromLatin1(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QString id = QString::fromLatin1(f.readLine(64)).trimmed().remove('-').toLower();
        id.truncate(8);
        if (id.size() == 8 && id.toULongLong(nullptr, 16) != 0)
            return id;
    }
    return QStringLiteral("0");
}

const Owner& thisMachine()
{
    static const Owner machine{computerPart(), machinePart(), 0};
    return machine;
}

QString ownerText(qint64 pid) { return thisMachine().computer + "~" + thisMachine().machine + "~" + QString::number(pid); }

// "<computer>~<machine>~<pid>" at the start of `text`; `rest` gets what follows a "~" after it
// (without `rest`, the text must end there).
std::optional<Owner> parseOwner(QStringView text, QStringView* rest = nullptr)
{
    const qsizetype first = text.indexOf('~');
    const qsizetype second = first < 0 ? -1 : text.indexOf('~', first + 1);
    if (first < 1 || second < first + 2)
        return std::nullopt;
    qsizetype end = text.indexOf('~', second + 1);
    if (end < 0) {
        if (rest)
            return std::nullopt;
        end = text.size();
    } else if (!rest) {
        return std::nullopt;
    }
    Owner owner;
    owner.computer = text.left(first).toString();
    owner.machine = text.mid(first + 1, second - first - 1).toString();
    const QStringView pid = text.mid(second + 1, end - second - 1);
    bool numeric = false;
    owner.pid = pid.size() <= 10 ? pid.toLongLong(&numeric) : 0;
    if (!numeric || owner.pid <= 0 || owner.pid > INT_MAX || owner.machine.size() > 32)
        return std::nullopt;
    for (const QChar c : pid)
        if (!c.isDigit())
            return std::nullopt;
    if (rest)
        *rest = text.mid(end + 1);
    return owner;
}

std::optional<qint64> g_clock;

bool untouchedForADay(const struct stat& st)
{
    const time_t now = g_clock ? time_t(*g_clock) : ::time(nullptr);
    return now - st.st_mtime >= kDay && now - st.st_ctime >= kDay;
}

// A process id that no process of this machine has now. A process that has it may have taken it
// over from the owner: its file then stays until that one ends too.
bool processGone(qint64 pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

bool ownerGone(const Owner& owner, const struct stat& st)
{
    const Owner& here = thisMachine();
    if (owner.computer == here.computer && owner.machine == here.machine)
        return owner.pid != ::getpid() && processGone(owner.pid);
    // Another machine's processes cannot be asked after: a file it still writes changes.
    return untouchedForADay(st);
}

// --- the forms of names ---

// The extension a work file keeps after its six letters or digits, so that what reads it by its
// name's end (a TIFF, a PDF) knows it: "." and one to four letters or digits; empty when the
// name has none.
QString extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    const qsizetype size = fileName.size() - dot - 1;
    if (dot < 1 || size < 1 || size > 4)
        return {};
    for (const QChar c : QStringView(fileName).mid(dot + 1))
        if (!isSuffixCharacter(c))
            return {};
    return fileName.mid(dot);
}

// A work file's owner, when `entry` has the form of one: the owner, the file's name, "~", the six
// letters or digits, and perhaps an extension. `fileName` and `suffix` get those parts.
std::optional<Owner> workFileOwner(const QString& entry, QString* fileName = nullptr, QString* suffix = nullptr)
{
    if (!entry.startsWith(kPrefix) || entry.endsWith(kLockEnd))
        return std::nullopt;
    QStringView rest;
    std::optional<Owner> owner = parseOwner(QStringView(entry).mid(kPrefix.size()), &rest);
    if (!owner)
        return std::nullopt;
    const qsizetype tilde = rest.lastIndexOf('~');
    const QStringView end = rest.mid(tilde + 1);
    if (tilde < 1 || end.size() < kSuffixLength || !isSuffix(end.left(kSuffixLength))
        || (end.size() > kSuffixLength && extensionOf(end.toString()) != end.mid(kSuffixLength)))
        return std::nullopt;
    if (fileName)
        *fileName = rest.left(tilde).toString();
    if (suffix)
        *suffix = end.left(kSuffixLength).toString();
    return owner;
}

bool isLockFileName(const QString& entry)
{
    return entry.size() > kPrefix.size() + kLockEnd.size() && entry.startsWith(kPrefix) && entry.endsWith(kLockEnd);
}

// --- removing ---

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the name when it still names the file `held` (opened and judged).
void unlinkIfSame(const QByteArray& full, const struct stat& held)
{
    struct stat now {};
    if (::lstat(full.constData(), &now) == 0 && sameFile(now, held))
        ::unlink(full.constData());
}

struct FdClose {
    int fd = -1;
    explicit FdClose(int f) : fd(f) {}
    FdClose(const FdClose&) = delete;
    FdClose& operator=(const FdClose&) = delete;
    ~FdClose() { if (fd >= 0) ::close(fd); }
};

// Removes all that the open folder `fd` holds, through descriptors only: a link put in place of
// anything in it is removed as a link, never followed.
void removeContents(int fd, int depth = 0)
{
    if (depth > 64)
        return;
    const int listFd = ::dup(fd);
    if (listFd < 0)
        return;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& name : names) {
        if (::unlinkat(fd, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM))
            continue;
        const FdClose sub(::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
        if (sub.fd < 0)
            continue;
        removeContents(sub.fd, depth + 1);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
}

// A work file, or a work folder with all it holds (a program's output folder in the temporary
// folder), whose owner is gone. A link stays: it is nobody's work file. The folder is opened
// without following a link and emptied through its descriptor, so a link swapped into its place
// meanwhile leads nowhere.
void removeWorkFileIfGone(const QString& path, const Owner& owner)
{
    const QByteArray full = native(path);
    struct stat st {};
    if (::lstat(full.constData(), &st) != 0 || !ownerGone(owner, st))
        return;
    if (S_ISREG(st.st_mode)) {
        unlinkIfSame(full, st);
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;
    const qsizetype slash = full.lastIndexOf('/');
    const QByteArray parentName = slash > 0 ? full.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const QByteArray name = full.mid(slash + 1);
    const FdClose parent(::open(parentName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd < 0)
        return;
    const FdClose folder(::openat(parent.fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    struct stat held {};
    if (folder.fd < 0 || ::fstat(folder.fd, &held) != 0 || !sameFile(held, st))
        return;
    removeContents(folder.fd);
    struct stat now {};
    if (::fstatat(parent.fd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, held))
        ::unlinkat(parent.fd, name.constData(), AT_REMOVEDIR);
}

// A lock file nobody holds whose holder is gone. The probe's read lock is held while the name is
// removed, so a process that opened the file meanwhile finds its lock on a file without a name
// and takes the lock again on a new one.
void removeLockFileIfGone(const QByteArray& full)
{
    const int fd = ::open(full.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_OFD_SETLK, &probe) == 0) {
        char text[160];
        const ssize_t n = ::pread(fd, text, sizeof text, 0);
        const std::optional<Owner> holder =
            n > 0 ? parseOwner(QString::fromLatin1(text, int(n)).trimmed()) : std::nullopt;
        if (holder ? ownerGone(*holder, st) : untouchedForADay(st))
            unlinkIfSame(full, st);
    }
    ::close(fd);
}

struct DirClose {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

QStringList hiddenEntries(const QString& folder)
{
    QStringList names;
    std::unique_ptr<DIR, DirClose> dir(::opendir(native(folder).constData()));
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir.get()))
        if (std::strncmp(e->d_name, kPrefix.data(), size_t(kPrefix.size())) == 0)
            names << QFile::decodeName(e->d_name);
    return names;
}

} // namespace

QString keptWorkFileTag() { return kKeptTag; }

QString workFileSuffix()
{
    QString s;
    do {
        s.clear();
        for (int i = 0; i < kSuffixLength; ++i)
            s += QChar(kSuffixCharacters[QRandomGenerator::global()->bounded(int(sizeof kSuffixCharacters) - 1)]);
    } while (s == kKeptTag);
    return s;
}

QString workFilePrefix(const QString& fileName, int maxName)
{
    return kPrefix + ownerText(::getpid()) + "~" + (maxName >= 0 ? fileName.left(maxName) : fileName) + "~";
}

QString lockFileOf(const QString& absolutePath)
{
    const qsizetype slash = absolutePath.lastIndexOf('/');
    const QString name = absolutePath.mid(slash + 1);
    QString lock = kPrefix + name + kLockEnd;
    if (native(lock).size() > NAME_MAX) {
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(native(name), QCryptographicHash::Sha1).toHex().left(16));
        QString kept = name;
        while (!kept.isEmpty() && native(kPrefix + kept + "~" + digest + kLockEnd).size() > NAME_MAX)
            kept.chop(1);
        lock = kPrefix + kept + "~" + digest + kLockEnd;
    }
    return absolutePath.left(slash + 1) + lock;
}

void setCleanUpClock(std::optional<qint64> now) { g_clock = now; }

QByteArray lockHolderText() { return ownerText(::getpid()).toLatin1() + "\n"; }

namespace {

// Reads the whole folder: at most once an hour for each folder (removeLeftoverSiblings).
void cleanFolder(const QString& folder)
{
    const QString base = folder.endsWith('/') ? folder : folder + "/";
    for (const QString& entry : hiddenEntries(folder)) {
        QString suffix;
        if (const std::optional<Owner> owner = workFileOwner(entry, nullptr, &suffix)) {
            if (suffix != kKeptTag)   // its maker's routine settles it (keptWorkFilesLeft)
                removeWorkFileIfGone(base + entry, *owner);
        } else if (isLockFileName(entry)) {
            removeLockFileIfGone(native(base + entry));
        }
    }
}

// Whether a folder is due for a reading of `kind`: at this process's first call for it, and again
// an hour (by the clean-up's clock) after its last.
bool due(int kind, const QString& folder)
{
    static QMutex mutex;
    static std::map<std::pair<int, QString>, qint64> read;   // kind and folder: when this process last read it
    const qint64 now = g_clock ? *g_clock : qint64(::time(nullptr));
    const QMutexLocker locker(&mutex);
    auto [it, first] = read.try_emplace({kind, folder}, now);
    if (!first && now - it->second < kCleanUpAgainAfter && now >= it->second)
        return false;
    it->second = now;
    return true;
}

} // namespace

void removeLeftoverSiblings(const QString& folder)
{
    if (due(0, folder))
        cleanFolder(folder);
}

bool readingDue(const QString& what) { return due(2, what); }

std::vector<KeptWorkFile> keptWorkFilesLeft(const QString& folder)
{
    std::vector<KeptWorkFile> left;
    if (!due(1, folder))
        return left;
    const QString base = folder.endsWith('/') ? folder : folder + "/";
    for (const QString& entry : hiddenEntries(folder)) {
        QString fileName, suffix;
        if (workFileOwner(entry, &fileName, &suffix) && suffix == kKeptTag && keptWorkFileLeft(base + entry))
            left.push_back({base + entry, fileName});
    }
    return left;
}

bool keptWorkFileLeft(const QString& path)
{
    const QString entry = path.mid(path.lastIndexOf('/') + 1);
    QString suffix;
    const std::optional<Owner> owner = workFileOwner(entry, nullptr, &suffix);
    struct stat st {};
    return owner && suffix == kKeptTag && ::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
        && ownerGone(*owner, st);
}

QString workFileName(const QString& fileName) { return workFilePrefix(fileName, 40) + workFileSuffix() + extensionOf(fileName); }

QString workFileMadeFor(const QString& entry)
{
    QString fileName;
    return workFileOwner(entry, &fileName) ? fileName : QString();
}

QString newWorkFile(const QString& folder, const QString& fileName, const QString& tag)
{
    removeLeftoverSiblings(folder);
    const QString name = isSuffix(tag) ? workFilePrefix(fileName, 40) + tag + extensionOf(fileName) : workFileName(fileName);
    return (folder.endsWith('/') ? folder : folder + "/") + name;
}

} // namespace sys
