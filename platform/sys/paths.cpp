#include "platform/sys/paths.h"
#include "platform/sys/mounts.h"

namespace sys {

bool isNetworkName(const QString& name) { return name.startsWith("\\\\") || name.startsWith("//"); }

QString nativePath(const QString& stored)
{
    if (!isNetworkName(stored))
        return stored;
    QString slashed = stored;
    slashed.replace('\\', '/');
    const QList<Mount> mounts = currentMounts();
    for (const Mount& m : mounts) {
        if (!isNetworkFileSystem(m.fsType))
            continue;
        QString source = m.source;
        source.replace('\\', '/');
        if (source.endsWith('/'))
            source.chop(1);
        if (slashed.startsWith(source + "/", Qt::CaseInsensitive) || slashed.compare(source, Qt::CaseInsensitive) == 0)
            return m.mountPoint + slashed.mid(source.size());
    }
    // /dev/null is no folder: nothing below it exists or can be made.
    return kUnmountedShare + slashed;
}

} // namespace sys
