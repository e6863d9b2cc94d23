#include "platform/sys/work_files.h"
#include "platform/sys/work_file_owner.h"
#include "platform/door/door_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMutex>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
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
// The six letters of an owner's record (ownerRecordOf), which no random suffix takes either.
constexpr QLatin1String kOwnsTag("QvOwns");
// The six letters of a work file handed to another program (handedOverWorkFileTag), which no
// random suffix takes either.
constexpr QLatin1String kHandedTag("QvHand");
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

// Removes the name in `in` when it still names the file `held` (opened and judged).
void unlinkIfSame(const DoorFolder& in, const QString& name, const struct stat& held)
{
    Entry was;
    was.kind = S_ISREG(held.st_mode) ? Entry::File : S_ISDIR(held.st_mode) ? Entry::Folder : Entry::Other;
    was.device = held.st_dev;
    was.inode = held.st_ino;
    in.removeIf(name, was);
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
// folder), whose owner is gone, in the folder `in` the door reached. A link stays: it is nobody's
// work file. The folder is opened without following a link and emptied through its descriptor,
// so a link swapped into its place meanwhile leads nowhere.
//
// An owner's record (`recorded` is then the name in `recordedIn` of the file it records) takes
// that file with it while the two are still one file: a link the owner made. A work file handed
// over to another program (`handedOver`) also waits until nobody has touched it for a day: that
// program reads it when it will, after its owner has ended.
void removeWorkFileIfGone(const DoorFolder& in, const QString& name, const Owner& owner, bool handedOver = false,
                          const DoorFolder* recordedIn = nullptr, const QString& recorded = {})
{
    const QByteArray entry = native(name);
    struct stat st {};
    if (::fstatat(in.fd(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !ownerGone(owner, st)
        || (handedOver && !untouchedForADay(st)))
        return;
    if (S_ISREG(st.st_mode)) {
        if (st.st_nlink > 1 && recordedIn)
            unlinkIfSame(*recordedIn, recorded, st);
        unlinkIfSame(in, name, st);
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;
    const FdClose folder(::openat(in.fd(), entry.constData(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    struct stat held {};
    if (folder.fd < 0 || ::fstat(folder.fd, &held) != 0 || !sameFile(held, st))
        return;
    removeContents(folder.fd);
    struct stat now {};
    if (::fstatat(in.fd(), entry.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, held))
        in.removeFolder(name);
}

// A lock file nobody holds, whoever made it (another workstation too: the probe asks the
// server). Only one whose last holder is a live process of this machine stays until that process
// ends: it may hold the lock through another path to the folder, which a probe here does not see.
// The probe's read lock is held while the name is removed, so a process that opened the file
// meanwhile (and waits for its lock, or has not asked yet) gets its lock on a file without a
// name, sees that the name no longer leads to it, and takes the lock again on a new one.
void removeLockFileIfUnheld(const DoorFolder& in, const QString& name)
{
    const int fd = ::openat(in.fd(), native(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_OFD_SETLK, &probe) == 0) {
        char text[160];
        const ssize_t n = ::pread(fd, text, sizeof text, 0);
        const std::optional<Owner> holder = n > 0 ? parseOwner(QString::fromLatin1(text, int(n)).trimmed()) : std::nullopt;
        const Owner& here = thisMachine();
        if (!holder || holder->computer != here.computer || holder->machine != here.machine || processGone(*holder, st))
            unlinkIfSame(in, name, st);
    }
    ::close(fd);
}

// The names of Quorva's own files in the folder; `all` gets the count of every entry.
QStringList hiddenEntries(const DoorFolder& folder, qint64* all = nullptr)
{
    QStringList names;
    const QStringList every = folder.names();
    for (const QString& name : every)
        if (name.startsWith(kPrefix))
            names << name;
    if (all)
        *all = every.size() + 2;   // with "." and ".."
    return names;
}

} // namespace

QString keptWorkFileTag() { return kKeptTag; }

QString handedOverWorkFileTag() { return kHandedTag; }

QString workFileSuffix()
{
    QString s;
    do {
        s.clear();
        for (int i = 0; i < kSuffixLength; ++i)
            s += QChar(kSuffixCharacters[QRandomGenerator::global()->bounded(int(sizeof kSuffixCharacters) - 1)]);
    } while (s == kKeptTag || s == kOwnsTag || s == kHandedTag);
    return s;
}

QString workFilePrefix(const QString& fileName, int maxName)
{
    return kPrefix + ownerText() + "~" + (maxName >= 0 ? fileName.left(maxName) : fileName) + "~";
}

QString lockFileOf(const QString& absolutePath)
{
    const qsizetype slash = absolutePath.lastIndexOf('/');
    const QStringView name = QStringView(absolutePath).mid(slash + 1);
    QString lock;
    lock.reserve(slash + 1 + kPrefix.size() + name.size() + kLockEnd.size());
    lock.append(QStringView(absolutePath).first(slash + 1)).append(kPrefix).append(name).append(kLockEnd);
    // A character takes three bytes at most in a file's name (four for two of a pair).
    if ((lock.size() - slash - 1) * 3 > NAME_MAX && native(lock.mid(slash + 1)).size() > NAME_MAX) {
        const QString whole = name.toString();
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(native(whole), QCryptographicHash::Sha1).toHex().left(16));
        QString kept = whole;
        while (!kept.isEmpty() && native(kPrefix + kept + "~" + digest + kLockEnd).size() > NAME_MAX)
            kept.chop(1);
        lock = absolutePath.left(slash + 1) + kPrefix + kept + "~" + digest + kLockEnd;
    }
    return lock;
}

void setCleanUpClock(std::optional<qint64> now) { g_clock = now; }

QByteArray lockHolderText() { return ownerText().toLatin1() + "\n"; }

namespace {

// The stamp of a folder's last clean-up, by any process of any workstation: its time is when.
// It has neither a work file's form nor a lock file's, so no clean-up removes it.
constexpr QLatin1String kStamp(".quorva~clean-up~stamp");
// A folder of fewer entries is cheap to read: every process cleans it at its first write there,
// and it gets no stamp.
constexpr qint64 kStampFrom = 1000;

qint64 clockNow() { return g_clock ? *g_clock : qint64(::time(nullptr)); }

QString inFolder(const QString& folder, const QString& name) { return (folder.endsWith('/') ? folder : folder + "/") + name; }

// Whether a process cleaned the folder less than an hour ago, as its stamp says (one stat).
bool cleanedLately(const QString& folder)
{
    struct stat st {};
    const qint64 now = clockNow();
    return ::stat(native(inFolder(folder, kStamp)).constData(), &st) == 0 && S_ISREG(st.st_mode)
           && now - st.st_mtime < kCleanUpAgainAfter && st.st_mtime - now < kCleanUpAgainAfter;
}

// Stamps the folder as cleaned now. A stamp another user made is opened, never made again (a
// shared folder with the sticky bit refuses O_CREAT on another user's file). A stamp with another
// name is a file of elsewhere that a share user linked in: left as it is.
void stamp(const DoorFolder& folder)
{
    const QByteArray name = native(kStamp);
    int fd = ::openat(folder.fd(), name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::openat(folder.fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink <= 1) {
        if (st.st_uid == ::geteuid() && (st.st_mode & 0666) != 0666)
            ::fchmod(fd, 0666);   // every workstation's user stamps it
        const struct timespec at[2] = {{time_t(clockNow()), 0}, {time_t(clockNow()), 0}};
        if (!g_clock || ::futimens(fd, at) != 0)
            ::futimens(fd, nullptr);
    }
    ::close(fd);
}

void cleanFolder(const QString& path)
{
    // Every step in the folder as the door reached it: a folder of the path swapped for a link
    // meanwhile leads no removal elsewhere.
    const DoorFolder folder = DoorFolder::open(path);
    if (!folder.ok())
        return;
    qint64 all = 0;
    const QStringList names = hiddenEntries(folder, &all);
    for (const QString& entry : names) {
        QString suffix;
        if (const std::optional<Owner> owner = workFileOwner(entry, nullptr, &suffix)) {
            if (suffix != kKeptTag)   // its maker's routine settles it (keptWorkFilesLeft)
                removeWorkFileIfGone(folder, entry, *owner, suffix == kHandedTag);
        } else if (isLockFileName(entry)) {
            removeLockFileIfUnheld(folder, entry);
        }
    }
    if (all >= kStampFrom || names.contains(kStamp))
        stamp(folder);
}

// One key for a folder however it is spelt ("/a/DATA/", "/a/./DATA", a link to it): its real
// path, looked up once for each spelling. A folder that cannot be reached keeps its spelling,
// without "." and a "/" at the end, until it can.
QString folderKey(const QString& folder)
{
    static QMutex mutex;
    static std::map<QString, QString> keys;
    {
        const QMutexLocker locker(&mutex);
        if (const auto it = keys.find(folder); it != keys.end())
            return it->second;
    }
    char* real = ::realpath(native(folder).constData(), nullptr);
    if (!real)
        return QDir::cleanPath(folder);
    const QString key = QFile::decodeName(real);
    std::free(real);
    const QMutexLocker locker(&mutex);
    keys.emplace(folder, key);
    return key;
}

// Whether a reading of `kind` of `key` is due: at this process's first call for it, and again an
// hour (by the clean-up's clock) after its last.
bool due(int kind, const QString& key)
{
    static QMutex mutex;
    static std::map<std::pair<int, QString>, qint64> read;   // kind and key: when this process last read it
    const qint64 now = clockNow();
    const QMutexLocker locker(&mutex);
    auto [it, first] = read.try_emplace({kind, key}, now);
    if (!first && now - it->second < kCleanUpAgainAfter && now >= it->second)
        return false;
    it->second = now;
    return true;
}

} // namespace

void removeLeftoverSiblings(const QString& folder)
{
    if (due(0, folderKey(folder)) && !cleanedLately(folder))
        cleanFolder(folder);
}

void removeLeftoverSiblingsNow(const QString& folder)
{
    due(0, folderKey(folder));
    cleanFolder(folder);
}

bool readingDue(const QString& what) { return due(2, what); }

std::vector<KeptWorkFile> keptWorkFilesLeft(const QString& folder)
{
    std::vector<KeptWorkFile> left;
    if (!due(1, folderKey(folder)))
        return left;
    const QString base = folder.endsWith('/') ? folder : folder + "/";
    for (const QString& entry : hiddenEntries(DoorFolder::open(folder))) {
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

bool isKeptWorkFileOf(QStringView entry, QStringView fileName)
{
    if (fileName.isEmpty())
        return false;
    if (fileName.contains(u'~'))
        return entry.endsWith(u'~' + kKeptTag) && workFileMadeFor(entry.toString()) == fileName;
    // Without a "~" in the file's name, the entry is the prefix, an owner (three parts between two
    // "~"), "~", the name, "~" and the tag: just what workFileOwner reads.
    const qsizetype tail = 1 + fileName.size() + 1 + kKeptTag.size();
    if (entry.size() < kPrefix.size() + tail || !entry.startsWith(kPrefix) || !entry.endsWith(kKeptTag))
        return false;
    const qsizetype at = entry.size() - tail;
    if (entry[at] != u'~' || entry[entry.size() - kKeptTag.size() - 1] != u'~' || entry.mid(at + 1, fileName.size()) != fileName)
        return false;
    const QStringView owner = entry.mid(kPrefix.size(), at - kPrefix.size());
    // The kept files of one folder mostly carry one owner: the last one read well is not read again.
    thread_local QString lastOwner;
    if (!lastOwner.isEmpty() && owner == lastOwner)
        return true;
    if (owner.count(u'~') != 2 || !parseOwner(owner))
        return false;
    lastOwner = owner.toString();
    return true;
}

QString ownerRecordOf(const QString& records, const QString& path)
{
    const QString name = path.mid(path.lastIndexOf('/') + 1);
    return inFolder(records, workFilePrefix(name) + kOwnsTag + extensionOf(name));
}

void removeRecordedLeftovers(const QString& records, const QString& folder)
{
    const DoorFolder recordsIn = DoorFolder::open(records), in = DoorFolder::open(folder);
    if (!recordsIn.ok() || !in.ok())
        return;
    for (const QString& entry : hiddenEntries(recordsIn)) {
        QString recorded, suffix;
        const std::optional<Owner> owner = workFileOwner(entry, &recorded, &suffix);
        if (owner && suffix == kOwnsTag && !recorded.startsWith(kPrefix))
            removeWorkFileIfGone(recordsIn, entry, *owner, false, &in, recorded);
    }
}

QString newWorkFile(const QString& folder, const QString& fileName, const QString& tag)
{
    removeLeftoverSiblings(folder);
    const QString name = isSuffix(tag) ? workFilePrefix(fileName, 40) + tag + extensionOf(fileName) : workFileName(fileName);
    return (folder.endsWith('/') ? folder : folder + "/") + name;
}

} // namespace sys
