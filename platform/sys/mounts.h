#pragma once
// The mounted file systems of this machine (/proc/self/mountinfo), and which of them holds a path.

#include <QList>
#include <QString>
#include <optional>

namespace sys {

struct Mount {
    QString mountPoint;   // where it is mounted, "/" for the root
    QString root;         // the folder of the file system that is mounted there, "/" for all of it
    QString fsType;       // "ext4", "cifs", "nfs4", "tmpfs", ...
    QString source;       // "/dev/sda1", "//srv/docs", "srv:/export", ...
    quint32 major = 0;    // device numbers; major 0 for virtual and network file systems
    quint32 minor = 0;
};

// The entries of a mountinfo text (escapes such as "\040" undone), in their order.
QList<Mount> parseMountInfo(const QString& text);
// The mounts of this process: /proc/self/mountinfo, or the table installed by setMountTable.
QList<Mount> currentMounts();
// Installs a fixed mount table for the whole process in place of /proc/self/mountinfo (tests
// mount their shares this way); std::nullopt reads the system's table again. Returns the table
// it replaces.
std::optional<QList<Mount>> setMountTable(std::optional<QList<Mount>> mounts);

// The mount that holds an absolute path: the deepest mount point above it, the last mounted when
// several share it.
std::optional<Mount> mountHolding(const QString& absolutePath, const QList<Mount>& mounts);

// cifs, smb3, smbfs and the nfs family.
bool isNetworkFileSystem(const QString& fsType);

// An absolute path with symbolic links resolved: the nearest existing folder above it resolved,
// the rest of the path appended as given.
QString resolvedPath(const QString& path);

// The path in the source form of the network mount that holds it ("//srv/docs/Apps/Bin" for
// /mnt/docs/Apps/Bin when //srv/docs is mounted on /mnt/docs); std::nullopt for a path that no
// network mount holds. `absolutePath` is taken as resolved already.
std::optional<QString> networkForm(const QString& absolutePath, const QList<Mount>& mounts);

} // namespace sys
