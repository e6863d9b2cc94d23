// What the settling of a killed delete checks before it acts on a record.

#include "database/left_delete_checks.h"
#include "platform/door/document_lock.h"
#include "platform/door/no_foreign_links.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace mdlCommon::settling {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Whether `text` ends at `at`, or with one newline there, as "$" of a pattern lets it.
bool endsAt(QStringView text, qsizetype at) { return at == text.size() || (at == text.size() - 1 && text[at] == u'\n'); }

// Whether `token` is one a delete makes: sixteen capitals and digits.
bool tokenForm(QStringView token)
{
    constexpr qsizetype kLength = 16;
    if (token.size() < kLength || !endsAt(token, kLength))
        return false;
    for (const QChar c : token.first(kLength))
        if (!isAsciiDigit(c) && !(c >= u'A' && c <= u'Z'))
            return false;
    return true;
}

// The image number of a document file's name (TR or OR, six to ten digits, .TIF or .PDF), or
// nothing for another name.
std::optional<qint64> documentFileNumber(QStringView name)
{
    if (!name.startsWith(u"TR") && !name.startsWith(u"OR"))
        return std::nullopt;
    qint64 number = 0;
    qsizetype end = 2;
    while (end < name.size() && end - 2 < 10 && isAsciiDigit(name[end]))
        number = number * 10 + (name[end++].unicode() - u'0');
    const QStringView extension = name.mid(end).first(std::min<qsizetype>(4, name.size() - end));
    if (end - 2 < 6 || (extension != u".TIF" && extension != u".PDF") || !endsAt(name, end + 4))
        return std::nullopt;
    return number;
}

// Whether the absolute path is as QDir::cleanPath leaves it. A path of parts that are neither
// empty, "." nor "..", without a "/" at its end, is told so without making the cleaned path.
bool cleanAbsolute(const QString& path)
{
    if (!path.startsWith(u'/'))
        return false;
    const char16_t* text = QStringView(path).utf16();
    const qsizetype size = path.size();
    bool plain = size > 1;
    for (qsizetype from = 1; plain && from <= size;) {
        qsizetype end = from;
        while (end < size && text[end] != u'/')
            ++end;
        const qsizetype length = end - from;
        plain = length > 0 && !(text[from] == u'.' && (length == 1 || (length == 2 && text[from + 1] == u'.')));
        from = end + 1;
    }
    return plain || QDir::cleanPath(path) == path;
}

} // namespace

QString NotOurs(const SetAsideRecord& r)
{
    if (!tokenForm(r.token))
        return "its token is none a delete makes";
    if (!cleanAbsolute(r.path))
        return "its Path is no plainly written absolute path";
    const QStringView folder = folderIn(r.path);
    const QStringView name = nameOf(r.path);
    const std::optional<qint64> number = documentFileNumber(name);
    if (!number)
        return "its Path names no document file";
    if (*number != r.image)
        return "its Path names a file of another image number";
    if (!r.aside.startsWith(folder) || r.aside.indexOf('/', folder.size()) >= 0)
        return "its Aside is not in the folder of its Path";
    QVarLengthArray<char16_t, 64> kept;   // the file's name and token, as its kept work name holds them
    kept.append(name.utf16(), name.size());
    kept.append(u'.');
    kept.append(QStringView(r.token).utf16(), r.token.size());
    if (!sys::isKeptWorkFileOf(QStringView(r.aside).mid(folder.size()), QStringView(kept.data(), kept.size())))
        return "its Aside is not the kept work name of its Path for its token";
    return {};
}

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A name's bytes on disk, as QFile::encodeName makes them, kept on the stack for a name of the
// usual length: a pass looks at tens of thousands of names.
class NativeName {
public:
    explicit NativeName(QStringView name)
    {
        // Most names are plain ASCII, which every system encoding writes as it is.
        if (size_t(name.size()) < sizeof m_small) {
            // Copied as it is checked, in one loop the compiler widens.
            const char16_t* from = name.utf16();
            const size_t size = size_t(name.size());
            char16_t high = 0, low = 0xffff;
            for (size_t i = 0; i < size; ++i) {
                high |= from[i];
                low = std::min(low, from[i]);
                m_small[i] = char(from[i]);
            }
            if (high < 0x80 && (size == 0 || low != 0)) {
                m_size = size;
                m_small[m_size] = 0;
                return;
            }
        }
        QStringEncoder encoder(QStringEncoder::System, QStringEncoder::Flag::Stateless);
        const qsizetype space = encoder.requiredSpace(name.size()) + 1;
        if (space > qsizetype(sizeof m_small)) {
            m_large.resize(size_t(space));
            m_data = m_large.data();
        }
        char* end = encoder.appendToBuffer(m_data, name);
        *end = 0;
        m_size = size_t(end - m_data);
    }
    NativeName(const NativeName&) = delete;
    NativeName& operator=(const NativeName&) = delete;
    std::string_view view() const { return {m_data, m_size}; }
    const char* c_str() const { return m_data; }

private:
    char m_small[512];
    std::string m_large;
    char* m_data = m_small;
    size_t m_size = 0;
};

} // namespace

void NameList::reserve(size_t names, size_t bytes)
{
    m_ends.reserve(names);
    m_bytes.reserve(bytes);
}

void NameList::add(QStringView name)
{
    m_bytes += NativeName(name).view();
    m_ends.push_back(m_bytes.size());
}

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The mounts a folder of which was given up on by a settling of this process and has not answered
// since: the opening's thread, while it waits still, and why.
struct Unanswered {
    std::weak_ptr<void> asking;
    QString why;
};
std::mutex g_unansweredMutex;
std::map<QString, Unanswered> g_unanswered;

} // namespace

DocumentHold::DocumentHold(const QString& document, bool wait)
    : m_lock(wait ? std::make_unique<sys::DocumentLock>(document) : std::make_unique<sys::DocumentLock>(document, sys::DocumentLock::NoWait{}))
{
    m_busy = m_lock->busy();
    m_error = m_lock->error();
}

DocumentHold::DocumentHold(DocumentHold&& other) noexcept { *this = std::move(other); }

DocumentHold& DocumentHold::operator=(DocumentHold&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_lock = std::move(other.m_lock);
        m_fd = std::exchange(other.m_fd, -1);
        m_free = std::exchange(other.m_free, false);
        m_busy = other.m_busy;
        m_error = std::move(other.m_error);
    }
    return *this;
}

DocumentHold::~DocumentHold()
{
    if (m_fd >= 0)
        ::close(m_fd);   // closing lets the lock go; the lock file stays as its last holder left it
}

bool DocumentHold::locked() const { return m_lock ? m_lock->locked() : m_free || m_fd >= 0; }

// The opening of a folder on a thread of its own; whoever comes last (the opener, or the one that
// waited for it) frees it.
struct RecordFolder::Opening {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int fd = -1;
    QString why;
};

// A reading of a folder's names on a thread of its own, begun before the names it looks for are
// given: the entries read until then wait in a backlog, and are looked up once the names came.
struct RecordFolder::Listing {
    std::mutex mutex;
    std::condition_variable given;
    std::optional<NameList> names;      // handed over by list()
    bool abandoned = false;             // the folder goes without list()
    std::atomic<bool> handed = false;   // names or abandoned set: the reader need not wait
    // What the reading found, read once the thread has ended.
    ListedNames listed;
    bool opened = false, read = false, noLocksOnFiles = false;
    std::thread thread;

    void run(int folder);
    // The names, once given (waited for when `wait`); false when there are none (yet).
    bool take(bool wait, std::string& backlog);
};

RecordFolder::RecordFolder(const QString& folder, int waitMs) : RecordFolder(folder)
{
    wait(steadyMs(), waitMs);
}

RecordFolder::RecordFolder(NotAsked, const QString& why) : m_why(why) {}

RecordFolder::RecordFolder(const QString& folder) : m_opening(std::make_shared<Opening>())
{
    std::thread([opening = m_opening, folder] {
        // The folder is reached as every shared file is (no link of another user on the way),
        // and opened in the folder that holds it without following a link put there since: the
        // descriptor that was checked is the one every later look and change goes through.
        QString why;
        int fd = -1;
        QString path = folder;
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        if (path == "/") {
            fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        } else {
            const sys::ResolvedFolder parent = sys::resolveFolderOf(path);
            if (!parent.ok())
                why = parent.error;
            else
                fd = ::openat(parent.folder.get(), parent.name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0 && why.isEmpty())
            why = folder + ": " + errnoText(errno);
        // A folder reached without opening it (the root of a mount, known to this machine already)
        // has not asked its server yet: opening it to read does, so a server that does not answer
        // holds this thread, not the one that waits for it.
        if (fd >= 0) {
            const int read = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (read >= 0)
                ::close(read);
        }
        const std::lock_guard lock(opening->mutex);
        if (opening->abandoned) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        opening->fd = fd;
        opening->why = why;
        opening->finished = true;
        opening->done.notify_all();
    }).detach();
}

bool RecordFolder::wait(qint64 started, int waitMs, const std::function<bool()>& giveUp)
{
    if (!m_opening)
        return true;
    std::unique_lock lock(m_opening->mutex);
    for (;;) {
        const qint64 left = started + waitMs - steadyMs();
        if (m_opening->finished || left <= 0 || (giveUp && giveUp()))
            break;
        m_opening->done.wait_for(lock, std::chrono::milliseconds(std::min<qint64>(left, 50)));
    }
    if (!m_opening->finished) {
        m_opening->abandoned = true;
        m_abandoned = m_opening;
        m_why = QString("it did not answer within %1 s").arg(waitMs / 1000.0);
        m_opening.reset();
        return false;
    }
    m_fd = m_opening->fd;
    m_why = m_opening->why;
    m_opening.reset();
    return true;
}

RecordFolder::~RecordFolder()
{
    if (m_listing) {
        {
            const std::lock_guard lock(m_listing->mutex);
            m_listing->abandoned = true;
            m_listing->handed = true;
        }
        m_listing->given.notify_one();
        m_listing->thread.join();
    }
    if (m_opening) {
        const std::lock_guard lock(m_opening->mutex);
        if (m_opening->finished && m_opening->fd >= 0)
            ::close(m_opening->fd);
        m_opening->abandoned = true;
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

void ListedNames::assign(NameList names)
{
    m_names = std::move(names);
    size_t size = 16;
    while (size < 2 * m_names.size())
        size *= 2;
    m_slots.assign(size, 0);
    m_bits.assign(size / 8, 0);
    m_held.assign(m_names.size(), false);
    for (size_t i = 0; i < m_names.size(); ++i) {
        const std::uint64_t hash = std::hash<std::string_view>()(m_names[i]);
        if (slotOf(m_names[i], hash) >= 0)
            continue;   // given twice
        size_t slot = hash & (m_slots.size() - 1);
        while (m_slots[slot])
            slot = (slot + 1) & (m_slots.size() - 1);
        m_slots[slot] = (hash & ~std::uint64_t(0xffffffff)) | (i + 1);
        m_bits[filterWord(hash)] |= filterBits(hash);
    }
}

std::ptrdiff_t ListedNames::slotOf(std::string_view name, std::uint64_t hash) const
{
    if (m_slots.empty())
        return -1;
    if ((m_bits[filterWord(hash)] & filterBits(hash)) != filterBits(hash))
        return -1;
    const std::uint64_t mask = m_slots.size() - 1, tag = hash & ~std::uint64_t(0xffffffff);
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = m_slots[slot];
        if (!entry)
            return -1;
        if ((entry & ~std::uint64_t(0xffffffff)) == tag && m_names[(entry & 0xffffffff) - 1] == name)
            return std::ptrdiff_t(slot);
    }
}

std::optional<bool> ListedNames::held(std::string_view name) const
{
    const std::ptrdiff_t slot = slotOf(name, std::hash<std::string_view>()(name));
    if (slot < 0)
        return std::nullopt;
    return m_held[(m_slots[size_t(slot)] & 0xffffffff) - 1];
}

void ListedNames::setHeld(std::string_view name, bool held)
{
    if (const std::ptrdiff_t slot = slotOf(name, std::hash<std::string_view>()(name)); slot >= 0)
        m_held[(m_slots[size_t(slot)] & 0xffffffff) - 1] = held;
}

bool RecordFolder::Listing::take(bool wait, std::string& backlog)
{
    std::unique_lock lock(mutex);
    if (wait)
        given.wait(lock, [this] { return names || abandoned; });
    if (!names)
        return false;
    listed.assign(std::move(*names));
    names.reset();
    lock.unlock();
    for (size_t at = 0; at < backlog.size();) {
        const size_t end = backlog.find('\0', at);
        listed.setHeld(std::string_view(backlog).substr(at, end - at), true);
        at = end + 1;
    }
    backlog = {};
    return true;
}

void RecordFolder::Listing::run(int folder)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    opened = true;
    // Asked before the names are read, as one look at the folder with them: a lock taken since
    // is taken after the records were read, which the settling's steps allow for (see DocumentHold).
    noLocksOnFiles = sys::DocumentLock::noneHeldOnFiles(fd);
    std::string backlog;   // the entries read before the names came, each ended by a 0
    bool named = false;
    for (;;) {
        errno = 0;   // before each read: only readdir() tells whether the listing ended or failed
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (!named && handed.load(std::memory_order_acquire))
            named = take(false, backlog);
        if (named) {
            listed.setHeld(entry->d_name, true);
        } else {
            backlog += entry->d_name;
            backlog += '\0';
        }
    }
    read = errno == 0;
    ::closedir(dir);
    if (!named)
        named = take(true, backlog);
    read = read && named;
}

void RecordFolder::startListing()
{
    if (m_fd < 0 || m_listing)
        return;
    m_listing = std::make_unique<Listing>();
    Listing* listing = m_listing.get();
    m_listing->thread = std::thread([listing, fd = m_fd] { listing->run(fd); });
}

bool RecordFolder::list(NameList names, const std::function<void()>& meanwhile)
{
    startListing();
    if (!m_listing) {
        if (meanwhile)
            meanwhile();
        return false;
    }
    {
        const std::lock_guard lock(m_listing->mutex);
        m_listing->names = std::move(names);
        m_listing->handed = true;
    }
    m_listing->given.notify_one();
    {
        // The reading ends however `meanwhile` does.
        const auto join = qScopeGuard([this] { m_listing->thread.join(); });
        if (meanwhile)
            meanwhile();
    }
    const std::unique_ptr<Listing> listing = std::move(m_listing);
    if (!listing->opened)
        return false;
    m_names = std::move(listing->listed);
    m_stale = false;
    m_noLocksOnFiles = listing->noLocksOnFiles;
    m_read = listing->read;
    return m_read;
}

bool RecordFolder::listedAbsent(std::string_view name) const
{
    if (!m_read || m_stale)
        return false;
    const std::optional<bool> held = m_names.held(name);
    return held && !*held;
}

bool RecordFolder::askAgain() const
{
    m_looked.clear();
    const bool had = m_read && !m_stale;
    m_stale = true;
    return had;
}

namespace {

// The folders this process holds the settling of: the descriptor that holds each one's lock, and
// how many holds of its settlings share it.
struct HeldFolders {
    std::mutex mutex;
    std::map<std::pair<quint64, quint64>, std::pair<int, int>> held;   // (device, inode) -> (descriptor, holds)
    static HeldFolders& process()
    {
        static HeldFolders folders;
        return folders;
    }
};

constexpr int kSettlingBusy = -2;

// The lock of the settling of the records of the folder `folder`: a lock on the first byte of its
// settling lock file (".quorva~settling~lock", made when missing and left there), which a share
// takes to its server as it takes the documents' locks (a lock on the folder itself, flock(),
// stays on the workstation that takes it on NFS, SMB and user-space mounts). Apart from the far
// byte that the documents' locks are told by. The descriptor that holds it; kSettlingBusy when
// another holds it; -1 when no lock can be taken here.
int lockSettlingFile(int folder)
{
    static const QByteArray name = QFile::encodeName(sys::lockFileOf("/settling").mid(1));
    // Read and written by those who may change the folder, and nobody else: a lock file is never
    // wider than what it guards.
    struct stat dir {};
    if (::fstat(folder, &dir) != 0)
        return -1;
    mode_t mode = 0;
    for (const auto& [write, readWrite] : {std::pair{S_IWUSR, S_IRUSR | S_IWUSR}, {S_IWGRP, S_IRGRP | S_IWGRP}, {S_IWOTH, S_IROTH | S_IWOTH}})
        if (dir.st_mode & write)
            mode |= readWrite;
    int probes = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = sys::openLockFile(folder, name, mode);
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_nlink > 1) {
            ::close(fd);
            return -1;
        }
        if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode)
            ::fchmod(fd, mode);   // as the folder is now (the creation's umask may have narrowed it)
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const int error = errno;
            // A read lock is no settling's: the clean-up of lock files probes the file with one
            // for a moment (and may remove its name meanwhile). Asked again after it.
            struct flock other = lock;
            const bool probed = (error == EAGAIN || error == EACCES) && ::fcntl(fd, F_OFD_GETLK, &other) == 0 && other.l_type == F_RDLCK;
            ::close(fd);
            if (probed && probes++ < 100) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                --attempt;
                continue;
            }
            return error == EAGAIN || error == EACCES ? kSettlingBusy : -1;
        }
        // A clean-up of lock files may have removed the name before the lock was taken: the
        // lock counts only on the file the name still gives.
        struct stat now {};
        if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            return fd;
        ::close(fd);
    }
    return -1;
}

} // namespace

SettlingHold& SettlingHold::operator=(SettlingHold&& other) noexcept
{
    if (this != &other) {
        release();
        m_held = std::exchange(other.m_held, false);
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

void SettlingHold::release()
{
    if (!std::exchange(m_held, false))
        return;
    HeldFolders& folders = HeldFolders::process();
    const std::lock_guard lock(folders.mutex);
    const auto it = folders.held.find({m_device, m_inode});
    if (it != folders.held.end() && --it->second.second == 0) {
        ::close(it->second.first);   // closing lets the hold go
        folders.held.erase(it);
    }
}

std::optional<SettlingHold> RecordFolder::holdSettling(bool passBy) const
{
    SettlingHold hold;
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return hold;
    HeldFolders& folders = HeldFolders::process();
    const std::lock_guard lock(folders.mutex);
    const std::pair<quint64, quint64> key{quint64(st.st_dev), quint64(st.st_ino)};
    auto it = folders.held.find(key);
    if (it == folders.held.end()) {
        const int fd = lockSettlingFile(m_fd);
        if (fd == kSettlingBusy && passBy)
            return std::nullopt;
        if (fd == kSettlingBusy)
            return hold;   // settled beside the other process's pass, without a hold
        if (fd < 0)
            return hold;   // a folder that takes no file, or a file system that takes no lock
        it = folders.held.emplace(key, std::make_pair(fd, 0)).first;
    }
    ++it->second.second;
    hold.m_held = true;
    hold.m_device = key.first;
    hold.m_inode = key.second;
    return hold;
}

bool RecordFolder::listed(QStringView name) const { return listedNative(NativeName(name).view()); }

bool RecordFolder::listedNative(std::string_view name) const { return m_read && m_names.held(name).value_or(false); }

DocumentHold RecordFolder::tryLock(QStringView document, QStringView aside) const
{
    DocumentHold hold;
    const QString lockFile = sys::lockFileOf(u'/' + document.toString());
    const NativeName name(QStringView(lockFile).mid(1));
    // No lock file: the document is free unless its lock is held on its file, under its name or
    // set aside (none where the listing found no such lock in the folder).
    const auto noLockFile = [&] {
        const bool mayBeOnFile = !m_read || !m_noLocksOnFiles;
        for (const QStringView file : {aside, document}) {
            if (!mayBeOnFile || file.isEmpty())
                continue;
            const QByteArray native = QFile::encodeName(file.toString());
            if (!listedAbsent(std::string_view(native.constData(), size_t(native.size()))) && sys::DocumentLock::heldOnFile(m_fd, native)) {
                hold.m_busy = true;
                hold.m_error = "The document is being saved elsewhere";
                return;
            }
        }
        hold.m_free = true;
    };
    if (listedAbsent(name.view())) {
        noLockFile();
        return hold;
    }
    const int fd = ::openat(m_fd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            noLockFile();
        else
            hold.m_error = lockFile.mid(1) + ": " + errnoText(errno);
        return hold;
    }
    struct stat st {};
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        hold.m_error = lockFile.mid(1) + " is no lock file";
    } else if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        hold.m_fd = fd;
        return hold;
    } else if (errno == EAGAIN || errno == EACCES) {
        hold.m_busy = true;
        hold.m_error = "The document is being saved elsewhere";
    } else {
        hold.m_error = lockFile.mid(1) + ": " + errnoText(errno);
    }
    ::close(fd);
    return hold;
}

Found RecordFolder::find(QStringView name) const
{
    const NativeName native(name);
    if (listedAbsent(native.view()))
        return {};
    if (const auto looked = m_looked.find(native.view()); looked != m_looked.end())
        return looked->second;
    const Found found = look(native.c_str(), native.view());
    m_looked.emplace(native.view(), found);
    return found;
}

void RecordFolder::lookAfresh() const { m_looked.clear(); }

Found RecordFolder::look(const char* native, std::string_view nativeName) const
{
    Found found;
    struct stat st {};
    if (::fstatat(m_fd, native, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && !m_stale && listedNative(nativeName))
            m_stale = true;
        if (errno != ENOENT) {
            found.kind = Found::Other;
            found.why = errnoText(errno);
        }
        return found;
    }
    if (!S_ISREG(st.st_mode)) {
        found.kind = Found::Other;
        found.why = S_ISLNK(st.st_mode) ? "a symbolic link" : S_ISDIR(st.st_mode) ? "a folder" : "no regular file";
        return found;
    }
    found.kind = Found::File;
    found.device = st.st_dev;
    found.inode = st.st_ino;
    found.links = st.st_nlink;
    // A network or user-space mount may still show a name that went a moment ago: more names than
    // one are asked of its server.
    struct statx sx {};
    if (found.links > 1 && ::statx(m_fd, native, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC,
                                   STATX_NLINK | STATX_INO, &sx) == 0 && sx.stx_ino == st.st_ino)
        found.links = sx.stx_nlink;
    return found;
}

void RecordFolder::changed(std::string_view gone, std::string_view came) const
{
    if (!m_read)
        return;
    m_names.setHeld(gone, false);
    if (!came.empty())
        m_names.setHeld(came, true);
}

bool RecordFolder::remove(QStringView name) const
{
    m_looked.clear();   // whether or not it goes: a name that failed may have gone by another's hand
    const NativeName native(name);
    if (::unlinkat(m_fd, native.c_str(), 0) != 0 && errno != ENOENT)
        return false;
    changed(native.view());
    return true;
}

bool RecordFolder::renameToNewName(QStringView from, QStringView to) const
{
    m_looked.clear();   // whether or not it is done: another settling may have done it first
    const NativeName f(from), t(to);
    if (::renameat2(m_fd, f.c_str(), m_fd, t.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL || ::linkat(m_fd, f.c_str(), m_fd, t.c_str(), 0) != 0)
            return false;
        ::unlinkat(m_fd, f.c_str(), 0);
    }
    changed(f.view(), t.view());
    return true;
}

Folders::Folders(int waitMs, std::function<bool()> giveUp)
    : m_waitMs(waitMs), m_giveUp(std::move(giveUp)), m_mounts(sys::currentMounts())
{
}

QString Folders::mountOf(const QString& folder) const
{
    const std::optional<sys::Mount> mount = sys::mountHolding(folder, m_mounts);
    return mount ? mount->mountPoint : QString("/");
}

void Folders::noteSilent(const QString& folder, const RecordFolder& asked)
{
    const QString mount = mountOf(folder);
    m_silent[mount] = "another folder of its mount " + mount + " (" + folder + ") did not answer: " + asked.why();
    if (!asked.stillAsking().expired()) {
        const std::lock_guard lock(g_unansweredMutex);
        g_unanswered[mount] = {asked.stillAsking(), folder + " did not answer: " + asked.why()};
    }
}

bool Folders::unanswered(const QString& mount)
{
    if (m_silent.count(mount))
        return true;
    const std::lock_guard lock(g_unansweredMutex);
    const auto it = g_unanswered.find(mount);
    if (it == g_unanswered.end())
        return false;
    if (it->second.asking.expired()) {
        g_unanswered.erase(it);
        return false;
    }
    m_silent[mount] = "a folder of its mount " + mount + " has not answered since an earlier settling: " + it->second.why;
    return true;
}

void Folders::open(const QStringList& folders)
{
    const qint64 started = steadyMs();
    std::set<QString> mounts;
    std::vector<std::pair<QString, RecordFolder*>> asked;
    for (const QString& folder : folders) {
        const QString mount = mountOf(folder);
        if (m_open.count(folder) || unanswered(mount) || !mounts.insert(mount).second)
            continue;
        asked.push_back({folder, (m_open[folder] = std::make_unique<RecordFolder>(folder)).get()});
    }
    for (const auto& [folder, opening] : asked)
        if (!opening->wait(started, m_waitMs, m_giveUp))
            noteSilent(folder, *opening);
}

RecordFolder& Folders::of(const QString& folder)
{
    std::unique_ptr<RecordFolder>& opened = m_open[folder];
    if (opened)
        return *opened;
    if (unanswered(mountOf(folder))) {
        const auto silent = m_silent.find(mountOf(folder));
        opened = std::make_unique<RecordFolder>(RecordFolder::NotAsked{}, silent->second);
        return *opened;
    }
    opened = std::make_unique<RecordFolder>(folder);
    if (!opened->wait(steadyMs(), m_waitMs, m_giveUp))
        noteSilent(folder, *opened);
    return *opened;
}

Claims& Claims::process()
{
    static Claims claims;
    return claims;
}

Claims::Took Claims::tryTake(const QString& token)
{
    const std::lock_guard lock(m_mutex);
    if (const auto it = m_held.constFind(token); it != m_held.cend())
        return it.value() ? Took::SettledByAnother : Took::HeldByAnother;
    m_held.insert(token, false);
    return Took::Yes;
}

Claims::Took Claims::take(const QString& token, bool untilForgotten, int waitMs)
{
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto it = m_held.constFind(token);
        if (it == m_held.cend())
            break;
        const bool settled = it.value();
        if (settled && !untilForgotten)
            return Took::SettledByAnother;
        if (settled)
            ++m_waitingForForget;
        const bool woke = m_changed.wait_until(lock, deadline) == std::cv_status::no_timeout;
        if (settled)
            --m_waitingForForget;
        if (const auto still = m_held.constFind(token); !woke && still != m_held.cend())
            return still.value() ? Took::SettledByAnother : Took::HeldByAnother;
    }
    m_held.insert(token, false);
    return Took::Yes;
}

void Claims::settled(const QString& token)
{
    {
        const std::lock_guard lock(m_mutex);
        m_held.insert(token, true);
    }
    m_changed.notify_all();
}

void Claims::release(const QString& token)
{
    {
        const std::lock_guard lock(m_mutex);
        m_held.remove(token);
    }
    m_changed.notify_all();
}

void Claims::release(const std::vector<QString>& tokens)
{
    if (tokens.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        for (const QString& token : tokens)
            m_held.remove(token);
    }
    m_changed.notify_all();
}

bool Claims::forgetWanted()
{
    const std::lock_guard lock(m_mutex);
    return m_waitingForForget > 0;
}

} // namespace mdlCommon::settling
