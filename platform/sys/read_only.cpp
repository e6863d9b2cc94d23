#include "platform/sys/read_only.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace sys {
namespace {

// The file mode mask of the process, read without changing it (Linux lists it in
// /proc/self/status); the usual 022 when it cannot be read.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

} // namespace

AttributeChange setReadOnly(const QString& path, bool readOnly, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        const int e = errno;
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(e));
        return e == ENOENT || e == ENOTDIR ? AttributeChange::Missing : AttributeChange::Failed;
    }
    mode_t mode = st.st_mode & 07777;
    if (readOnly) {
        mode &= ~mode_t(0222);
    } else {
        const mode_t writeWhereRead = (mode & 0444) >> 1;
        mode |= (writeWhereRead & ~currentUmask()) | S_IWUSR;
    }
    if (::chmod(name.constData(), mode) == 0)
        return AttributeChange::Done;
    const int e = errno;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(e));
    if (e == EPERM || e == EACCES || e == EROFS)
        return AttributeChange::NotAllowed;
    return e == ENOENT ? AttributeChange::Missing : AttributeChange::Failed;
}

} // namespace sys
