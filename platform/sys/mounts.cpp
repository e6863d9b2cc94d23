/*
 * Reads the kernel's mount table and answers from it which mount holds a path and what that path
 * is called on its network share. The text is parsed into a list, the deepest mount point above
 * the path is picked, and the part of the path below it is put behind the mount's source. The
 * lookups take the list as an argument, so a caller can read the table once for several paths; an
 * installed table replaces the system's in currentMounts().
 */
#include "platform/sys/mounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sys {
namespace {

// "\040" style escapes of /proc/self/mountinfo.
QString unescape(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape needs three characters after the backslash. "\040" is read as octal 40, which
        // is 32, a space; anything that is not octal is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            bool ok = false;
            const int code = s.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool below(const QString& path, const QString& mountPoint)
{
    if (mountPoint == "/")
        return path.startsWith('/');
    // The added slash keeps /mnt/docs2 from counting as below /mnt/docs.
    return path == mountPoint || path.startsWith(mountPoint + '/');
}

} // namespace

QList<Mount> parseMountInfo(const QString& text)
{
    QList<Mount> mounts;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        // The number of fields before " - " varies from line to line, so the type and source are
        // counted from this separator and not from the start.
        const qsizetype dash = line.indexOf(" - ");
        if (dash < 0)
            continue;
        const QStringList left = line.left(dash).split(' ');
        const QStringList right = line.mid(dash + 3).split(' ');
        if (left.size() < 5 || right.size() < 2)
            continue;
        Mount m;
        const QStringList dev = left[2].split(':');
        if (dev.size() == 2) {
            m.major = dev[0].toUInt();
            m.minor = dev[1].toUInt();
        }
        m.root = unescape(left[3]);
        m.mountPoint = unescape(left[4]);
        m.fsType = right[0];
        m.source = unescape(right[1]);
        mounts << m;
    }
    return mounts;
}

namespace {
std::optional<QList<Mount>> g_installedTable;
} // namespace

std::optional<QList<Mount>> setMountTable(std::optional<QList<Mount>> mounts)
{
    // After the swap the parameter holds the table that was in force before, which lets a caller
    // put it back later.
    std::swap(g_installedTable, mounts);
    return mounts;
}

QList<Mount> currentMounts()
{
    if (g_installedTable)
        return *g_installedTable;
    QFile f("/proc/self/mountinfo");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseMountInfo(QString::fromLocal8Bit(f.readAll()));
}

std::optional<Mount> mountHolding(const QString& absolutePath, const QList<Mount>& mounts)
{
    std::optional<Mount> best;
    for (const Mount& m : mounts) {
        if (!below(absolutePath, m.mountPoint))
            continue;
        // Each candidate is a leading part of the same path, so the longer one is the deeper. With
        // >= a later mount on the same point wins, as it covers the earlier one.
        if (!best || m.mountPoint.size() >= best->mountPoint.size())
            best = m;
    }
    return best;
}

bool isNetworkFileSystem(const QString& fsType)
{
    return fsType == "cifs" || fsType == "smb3" || fsType == "smbfs" || fsType.startsWith("nfs");
}

QString resolvedPath(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString existing = absolute;
    QString tail;
    // Moves one name at a time from the end of the path to the tail until the rest exists. For
    // /mnt/docs/new/a.tif with just /mnt/docs present, the tail grows to "a.tif", then
    // "new/a.tif", and is joined to the resolved /mnt/docs.
    for (;;) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            if (tail.isEmpty())
                return canonical;
            return (canonical == "/" ? QString() : canonical) + "/" + tail;
        }
        const qsizetype slash = existing.lastIndexOf('/');
        if (slash < 0 || existing == "/")
            return absolute;
        const QString name = existing.mid(slash + 1);
        tail = tail.isEmpty() ? name : name + "/" + tail;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

std::optional<QString> networkForm(const QString& absolutePath, const QList<Mount>& mounts)
{
    const auto m = mountHolding(absolutePath, mounts);
    if (!m || !isNetworkFileSystem(m->fsType))
        return std::nullopt;
    QString source = m->source;
    while (source.size() > 1 && source.endsWith('/'))
        source.chop(1);
    QString root = m->root == "/" ? QString() : m->root;
    if (root.endsWith('/'))
        root.chop(1);
    // With /Apps of //srv/docs mounted on /mnt/apps, /mnt/apps/Bin leaves "/Bin" and gives
    // //srv/docs/Apps/Bin. A mount on "/" has no leading part to cut off.
    const QString rest = m->mountPoint == "/" ? absolutePath : absolutePath.mid(m->mountPoint.size());
    return source + root + (rest == "/" ? QString() : rest);
}

} // namespace sys
