/*
 * Finds out who holds files open by walking the descriptor folders of the processes under /proc.
 * Files are compared by device and inode, not by name, so a file opened under another name or
 * through a link is still recognised. Both public functions take the identity of their files first
 * and then pass a callback to the shared walk, which the callback can end early by returning
 * false.
 */
#include "platform/sys/open_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <functional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

// Calls `seen` with each process's id and each file it holds open, until `seen` returns false.
void eachOpenFile(const std::function<bool(qint64 pid, const struct stat&)>& seen)
{
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        // /proc also holds folders that are not processes; their names are not numbers.
        if (!numeric)
            continue;
        const QDir fds("/proc/" + pid + "/fd");
        // A process that has ended or may not be looked into gives an empty list here and is
        // passed over.
        const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : entries) {
            struct stat st {};
            // stat follows the descriptor's link to the open file itself. A descriptor closed
            // since the listing fails here and is skipped.
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) == 0 && !seen(id, st))
                return;
        }
    }
}

} // namespace

QList<qint64> otherProcessesHolding(const QString& path)
{
    QList<qint64> holders;
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return holders;
    const qint64 self = QCoreApplication::applicationPid();
    eachOpenFile([&](qint64 pid, const struct stat& st) {
        // One process may hold the file through several descriptors, but its id is listed once.
        if (pid != self && st.st_dev == target.st_dev && st.st_ino == target.st_ino && !holders.contains(pid))
            holders << pid;
        return true;
    });
    return holders;
}

QStringList filesOpenHere(const QStringList& paths)
{
    struct File {
        QString path;
        dev_t device;
        ino_t inode;
    };
    std::vector<File> files;
    for (const QString& path : paths) {
        struct stat st {};
        // lstat takes a symbolic link as itself, not as the file it leads to. Paths that cannot be
        // looked up are left out.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            files.push_back({path, st.st_dev, st.st_ino});
    }
    QStringList open;
    if (files.empty())
        return open;
    eachOpenFile([&](qint64, const struct stat& st) {
        for (auto it = files.begin(); it != files.end(); ++it)
            if (it->device == st.st_dev && it->inode == st.st_ino) {
                open << it->path;
                files.erase(it);
                break;
            }
        // The walk ends as soon as every file has been found.
        return !files.empty();
    });
    return open;
}

} // namespace sys
