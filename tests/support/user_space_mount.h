#pragma once
// A user-space mount (bindfs) of one folder on another, as a share is mounted by FUSE: its renames
// take no RENAME_NOREPLACE, and it stops answering while its server is stopped (stop()), as a
// share whose server has gone does. mounted() is false where bindfs or /dev/fuse is missing.

#include "tests/support/installation.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <chrono>
#include <signal.h>

class UserSpaceMount {
public:
    // `mountPoint` ends with "/".
    UserSpaceMount(const QString& backing, const QString& mountPoint) : m_mountPoint(mountPoint)
    {
        if (!QFile::exists("/dev/fuse") || QStandardPaths::findExecutable("bindfs").isEmpty())
            return;
        m_server.start("bindfs", {"-f", backing, mountPoint});
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        while (!mounted() && m_server.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_server.waitForFinished(20);
    }
    ~UserSpaceMount()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        resume();
        QProcess::execute("fusermount", {"-u", m_mountPoint});
        if (!m_server.waitForFinished(30000))
            m_server.kill();
    }
    UserSpaceMount(const UserSpaceMount&) = delete;
    UserSpaceMount& operator=(const UserSpaceMount&) = delete;
    bool mounted() const { return m_server.state() == QProcess::Running && Installation::readFile("/proc/mounts").contains(" " + m_mountPoint.chopped(1).toUtf8() + " fuse"); }
    // Never with no server: kill() of process 0 would stop the whole process group, the test's
    // runner too.
    void stop() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

private:
    void signal(int number)
    {
        if (const qint64 pid = m_server.processId(); pid > 0)
            ::kill(pid_t(pid), number);
    }
    QString m_mountPoint;
    QProcess m_server;
};
