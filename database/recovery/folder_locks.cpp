// The locks a settling of killed deletes takes: a document's (DocumentHold, RecordFolder::tryLock)
// and the hold on the settling of a folder's records (SettlingHold, RecordFolder::holdSettling).

#include "database/recovery/folder_detail.h"
#include "database/recovery/record_folder.h"
#include "platform/door/document_lock.h"
#include "platform/sys/work_files.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace mdlCommon::settling {

using detail::errnoText;
using detail::NativeName;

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

} // namespace mdlCommon::settling
