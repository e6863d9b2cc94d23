#include "platform/sys/safe_file.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

mode_t defaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

TempSibling::TempSibling(const QString& target) : m_target(target)
{
    const QFileInfo fi(target);
    QByteArray pattern = QFile::encodeName(fi.absolutePath() + "/." + fi.fileName() + ".XXXXXX");
    m_fd = ::mkstemp(pattern.data());
    if (m_fd < 0) {
        m_error = errnoText();
        return;
    }
    m_path = QFile::decodeName(pattern);
}

TempSibling::~TempSibling()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
}

bool TempSibling::write(const QByteArray& data)
{
    if (m_fd < 0)
        return false;
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_error = errnoText();
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool TempSibling::commit()
{
    if (m_fd < 0)
        return false;
    struct stat st {};
    const mode_t mode = ::stat(QFile::encodeName(m_target).constData(), &st) == 0 ? (st.st_mode & 07777) : defaultMode();
    if (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0) {
        m_error = errnoText();
        return false;
    }
    ::close(m_fd);
    m_fd = -1;
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_target).constData()) != 0) {
        m_error = errnoText();
        return false;
    }
    m_committed = true;
    return true;
}

bool replaceFile(const QString& target, const QByteArray& data, QString* error)
{
    TempSibling tmp(target);
    const bool ok = tmp.ok() && tmp.write(data) && tmp.commit();
    if (!ok && error)
        *error = tmp.error();
    return ok;
}

FileLock::FileLock(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // The file may be replaced by another holder between our open and our lock; then the lock is
    // on the old file and we try again on the new one.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            m_error = errnoText();
            return;
        }
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errnoText();
                ::close(fd);
                return;
            }
        }
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &now) == 0 && held.st_dev == now.st_dev
            && held.st_ino == now.st_ino) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
    m_error = "the file keeps being replaced";
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);   // closing releases the lock
}

bool isReadOnly(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & 0222) == 0;
}

} // namespace sys
