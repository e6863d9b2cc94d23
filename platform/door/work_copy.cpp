/*
 * Opens a document once through the door and makes copies from that one descriptor. openDocument
 * fixes the size with fstat, and copyOpenBytes then reads at explicit offsets up to that size,
 * whatever becomes of the file's name or length meanwhile. copyWorkFile chains the two through
 * copyOpenedWorkFile, which creates the target and takes it away again if the copy fails.
 */
#include "platform/door/work_copy.h"
#include "platform/door/door_folder.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

QString errnoText(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

} // namespace

OpenedDocument openDocument(const QString& path)
{
    OpenedDocument d;
    OpenedFile opened = openNoForeignLinks(path, O_RDONLY);
    if (!opened.ok()) {
        d.error = opened.refused ? opened.error : errnoText(opened.number);
        d.number = opened.number;
        d.refused = opened.refused;
        return d;
    }
    struct stat st {};
    if (::fstat(opened.fd.get(), &st) != 0) {
        d.number = errno;
        d.error = errnoText(d.number);
        return d;
    }
    // Only from here does ok() turn true; after a failed fstat the descriptor stays in `opened`
    // and ends with it.
    d.fd = std::move(opened.fd);
    d.size = st.st_size;
    if (documentOpened())
        documentOpened()(path);
    return d;
}

std::function<void(const QString& path)>& documentOpened()
{
    // Empty until somebody assigns through the returned reference, so openDocument tests it before
    // calling.
    static std::function<void(const QString& path)> hook;
    return hook;
}

qint64 copyOpenBytes(int in, qint64 bytes, int out)
{
    bool ranged = true;   // copy_file_range until the file system refuses it
    QByteArray buffer;
    off_t offset = 0;
    while (offset < bytes) {
        // At most 1 GiB per call: 2.5 GiB takes rounds of 1, 1 and 0.5 GiB, or more if a call
        // copies less.
        const qint64 room = std::min<qint64>(bytes - offset, qint64(1) << 30);
        ssize_t n = -1;
        if (ranged) {
            off_t at = offset;
            n = ::copy_file_range(in, &at, out, nullptr, size_t(room), 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                // `offset` has not moved, so pread resumes exactly where the kernel copy stopped.
                // The 1 MiB buffer is allocated only on this path.
                ranged = false;
                buffer.resize(1 << 20);
                continue;
            }
        } else {
            n = ::pread(in, buffer.data(), size_t(std::min<qint64>(room, buffer.size())), offset);
            if (n > 0 && !writeAllTo(out, buffer.constData(), n))
                n = -1;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        offset += n;
    }
    return offset;
}

bool copyOpenedWorkFile(int in, qint64 bytes, const QString& to, mode_t mode, QString* error, Fd* kept)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Made new in its folder as the door reached it, and removed there when the copy fails.
    QString name;
    const DoorFolder folder = DoorFolder::parentOf(to, &name);
    OpenedFile made = folder.openFile(name, O_RDWR | O_CREAT | O_EXCL, mode);
    if (!made.ok())
        return fail(made.refused || made.number == 0 ? made.error : errnoText(made.number));
    // Only -1 is a failure: a source that has become shorter gives a shorter copy and still
    // succeeds.
    bool ok = copyOpenBytes(in, bytes, made.fd.get()) >= 0;
    // close may be the first call to report a failed write, so its result counts. release() keeps
    // Fd from closing the same number again.
    if (ok && !kept)
        ok = ::close(made.fd.release()) == 0;
    // Saved now, because closing and removing the partial copy may overwrite errno.
    const int number = errno;
    if (!ok) {
        made.fd = Fd();
        folder.remove(name);
        return fail(errnoText(number));
    }
    if (kept)
        *kept = std::move(made.fd);
    return true;
}

bool copyWorkFile(const QString& from, const QString& to, QString* error)
{
    // The source is often a stored document of a shared folder: read through the door.
    const OpenedDocument source = openDocument(from);
    if (!source.ok()) {
        if (error)
            *error = source.error;
        return false;
    }
    struct stat st {};
    ::fstat(source.fd.get(), &st);
    return copyOpenedWorkFile(source.fd.get(), source.size, to, st.st_mode & 07777, error);
}

} // namespace sys
