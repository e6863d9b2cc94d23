#pragma once
// The door to the files another user may reach (a shared document folder, a folder of command
// files, a home of the user's own that a share's link leads into). What opens such a path for
// reading or writing opens it here, and the other steps on its names (a rename, a removal, a
// link, a new folder, a change of mode) are taken in a folder resolved here (sys::DoorFolder).
// Each call by a name outside the door is listed, with why, in tests/common/path_calls_test.cpp.
// An open through here:
// - The path is resolved one name at a time from the root, each folder held open by a descriptor.
//   A symbolic link on the way, a folder's or the file's, is followed only when it stands in a
//   folder nobody but the running user and root can write (owned by one of them, no write for its
//   group or for every user) and belongs to one of them, and where no folder above it lets another
//   user rename what it holds (one of another user's, or written by a group or every user without
//   the sticky bit). In a folder others may write, no link is followed, whoever made it: another
//   user may have renamed the user's own link there, or moved the folder that holds it. A link
//   refused is named with the reason. Where no link is on the way at all, the kernel resolves the
//   whole path at once (openat2 without links).
// - Only a regular file is taken: the kind is asked of the open descriptor. A FIFO or a device in
//   place of the file is refused (it is opened without blocking, so a FIFO never waits).
// - The check and the use are one descriptor: whatever is swapped on the way after the open
//   changes nothing, and a name swapped for a link between the walk and the open is refused by the
//   open (no link is followed there) and judged again.

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace sys {

// An owned descriptor, closed when the object goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// A file opened through the door. `fd` is valid, or `error` says why not: a refusal (a link of
// another user, a file that is no regular file) or the system's word (no such file, ...).
struct OpenedFile {
    Fd fd;
    QString error;
    int number = 0;        // errno of an open that failed; 0 for a refusal
    bool refused = false;  // the door refused it (a link, a FIFO or device)
    bool ok() const { return fd.valid(); }
};

// Opens `path` with the open(2) `flags` (O_RDONLY, O_WRONLY | O_CREAT | O_APPEND, ...; O_CLOEXEC is
// added, O_NONBLOCK is only used for the open) and `mode` for a new file. A path /proc/self/fd/N
// (a TempSibling's, which may have no name yet) is opened again through that descriptor.
OpenedFile openNoForeignLinks(const QString& path, int flags, mode_t mode = 0666);

// The folder that holds the file `path` names, open (O_PATH) and reached as the door reaches it,
// with the file's name in it: a link of the file itself is followed when it may be, so `name` is
// no link (or no file yet). For writers that work in the folder (a sibling renamed over the file,
// a lock file beside it).
struct ResolvedFolder {
    Fd folder;
    QByteArray name;
    QString path;          // the file's path as reached, links resolved
    bool linked = false;   // the file's own name was a link, followed to `name`
    QString error;
    int number = 0;
    bool refused = false;
    bool ok() const { return folder.valid(); }
};
ResolvedFolder resolveFolderOf(const QString& path);

// Opens `name` in a folder of resolveFolderOf, as openNoForeignLinks opens the last name of a path
// (a link there is refused: the resolve followed the one that was there).
OpenedFile openInFolder(int folder, const QByteArray& name, const QString& shown, int flags, mode_t mode = 0666);

// The whole file, read through the door; nullopt with the reason in `error`. A file longer than
// `limit` is refused.
std::optional<QByteArray> readNoForeignLinks(const QString& path, QString* error = nullptr, qint64 limit = qint64(1) << 30);

// Appends `data` to the file (made with `mode` when there is none) through the door. False, with
// the reason, when not all of it was written.
bool appendNoForeignLinks(const QString& path, const QByteArray& data, QString* error = nullptr, mode_t mode = 0666);

// Why nothing is read or written through `shown`, which is no regular file (of `mode`): "… is a
// FIFO, not a file: …".
QString notAFileRefusal(const QString& shown, mode_t mode);

// The process's umask, read once from /proc/self/status (never by setting it, which would leave a
// file another thread makes meanwhile unmasked); 077 where it cannot be read. The programs read it
// at their start.
mode_t processUmask();

// The mode a new file of mode 0666 gets under the process's umask.
mode_t newFileMode();

// Writes all of `size` bytes at `data` to `fd`: at `offset` (pwrite) when it is 0 or more, else at
// the descriptor's position. False (errno set) on a failure.
bool writeAllTo(int fd, const char* data, qint64 size, off_t offset = -1);
inline bool writeAllTo(int fd, const QByteArray& data) { return writeAllTo(fd, data.constData(), data.size()); }

} // namespace sys
