#include "platform/sys/open_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace sys {

QList<qint64> otherProcessesHolding(const QString& path)
{
    QList<qint64> holders;
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return holders;
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        if (!numeric || id == self)
            continue;
        const QDir fds("/proc/" + pid + "/fd");
        const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : entries) {
            struct stat st {};
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) == 0 && st.st_dev == target.st_dev
                && st.st_ino == target.st_ino) {
                holders << id;
                break;
            }
        }
    }
    return holders;
}

} // namespace sys
