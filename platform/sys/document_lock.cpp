#include "platform/sys/document_lock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

QString DocumentLock::lockPath(const QString& document)
{
    const QFileInfo fi(document);
    return fi.absolutePath() + "/." + fi.fileName() + ".lock";
}

DocumentLock::DocumentLock(const QString& document) : m_path(lockPath(document))
{
    const QByteArray name = QFile::encodeName(m_path);
    // A holder removes the file when it lets go; a lock taken on a file that was removed meanwhile
    // is no lock, so it is taken again on the file that is there now.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            // A writer clearing the folder of lock files that nobody holds (sys::TempSibling)
            // holds each for a moment while it removes it: a holder is asked again twice.
            if (why == EINTR || (why == EWOULDBLOCK && attempt < 2)) {
                ::usleep(1000);
                continue;
            }
            m_busy = why == EWOULDBLOCK;
            m_error = m_busy ? QString("The document is being saved elsewhere") : QString::fromLocal8Bit(std::strerror(why));
            return;
        }
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &now) == 0 && held.st_dev == now.st_dev
            && held.st_ino == now.st_ino) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
    m_error = "The lock file keeps being replaced";
}

DocumentLock::~DocumentLock()
{
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

} // namespace sys
