#include "platform/sys/read_only.h"

#include "platform/door/door_folder.h"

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

// The file is reached through the door (the user's own link to it followed, another user's
// refused) and its mode set on the file opened in that folder, never through a name swapped since.
AttributeChange setReadOnly(const QString& path, bool readOnly, QString* error)
{
    const auto failed = [&](const Step& step) {
        if (error)
            *error = step.number ? QString::fromLocal8Bit(std::strerror(step.number)) : step.error;
        if (step.number == EPERM || step.number == EACCES || step.number == EROFS)
            return AttributeChange::NotAllowed;
        return step.number == ENOENT || step.number == ENOTDIR ? AttributeChange::Missing : AttributeChange::Failed;
    };
    QString name;
    const DoorFolder folder = DoorFolder::holding(path, &name);
    if (!folder.ok())
        return failed({false, folder.error(), folder.number(), folder.refused()});
    const Entry file = folder.look(name);
    if (file.kind == Entry::Absent)
        return failed({false, QString(), ENOENT});
    if (file.kind == Entry::Other)
        return failed({false, file.what, file.number});
    mode_t mode = file.mode & 07777;
    if (readOnly) {
        mode &= ~mode_t(0222);
    } else {
        const mode_t writeWhereRead = (mode & 0444) >> 1;
        mode |= (writeWhereRead & ~currentUmask()) | S_IWUSR;
    }
    const Step changed = folder.changeMode(name, mode);
    return changed ? AttributeChange::Done : failed(changed);
}

} // namespace sys
