/*
 * Turns stored path names into ones this system can open, tells whether two names lead to the same
 * file, and finds the folder of the running program. Network names are translated through the
 * current mount table; the file comparison uses that translation on both sides, while FileIdentity
 * takes its path as given.
 */
#include "platform/sys/paths.h"
#include "platform/sys/mounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace sys {
namespace {

QString& programArgument()
{
    static QString argument;
    return argument;
}

} // namespace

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
        // The slash after the source keeps //srv/docs2 from matching a mount of //srv/docs. With
        // that share on /mnt/docs, "\\srv\docs\a.tif" gives /mnt/docs/a.tif; the first mount that
        // fits is used.
        if (slashed.startsWith(source + "/", Qt::CaseInsensitive) || slashed.compare(source, Qt::CaseInsensitive) == 0)
            return m.mountPoint + slashed.mid(source.size());
    }
    // /dev/null is no folder: nothing below it exists or can be made.
    return kUnmountedShare + slashed;
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    // False as well when either file cannot be looked up.
    return ::stat(QFile::encodeName(nativePath(a)).constData(), &sa) == 0
        && ::stat(QFile::encodeName(nativePath(b)).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

FileIdentity::FileIdentity(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        m_there = true;
        m_device = st.st_dev;
        m_inode = st.st_ino;
        m_size = st.st_size;
        // Seconds and nanoseconds are joined into one 64-bit number, so two changes within the
        // same second can still differ.
        m_changed = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    }
}

void setProgramArgument(const QString& argument0) { programArgument() = argument0; }

QString programFolder()
{
    QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // When the program's file was replaced or deleted while running, the link's target no longer
    // names a file, and the start argument is tried instead.
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
        // A bare name was found on the search path; anything else is relative to the start folder.
        program = programArgument();
        if (!program.isEmpty() && !program.contains('/'))
            program = QStandardPaths::findExecutable(program);
        if (program.isEmpty() || !QFileInfo(program).isFile())
            return {};
    }
    // Links are resolved, so a program started through a link reports the folder of its real file.
    return QFileInfo(program).canonicalPath();
}

} // namespace sys
