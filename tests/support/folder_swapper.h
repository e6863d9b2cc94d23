#pragma once
// Another process that swaps two names back and forth (renameat2's exchange, in a loop) until it
// is stopped: a share user who swaps a document folder for a link of theirs to a folder of the
// user who runs a job. Names only: the child makes no other call.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class FolderSwapper {
public:
    // The rounds a race test runs against the swaps: a thousand, or as many as twenty seconds
    // take where a round is slow (a delete's several commits on a loaded machine).
    static constexpr int kRounds = 1000;
    static constexpr qint64 kBudgetMs = 20000;
    bool anotherRound(int round) const { return round < kRounds && (round < 50 || m_started.elapsed() < kBudgetMs); }

    FolderSwapper(const QString& a, const QString& b)
    {
        const QByteArray first = QFile::encodeName(a), second = QFile::encodeName(b);
        m_started.start();
        m_pid = ::fork();
        if (m_pid == 0) {
            for (;;)
                ::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE);
        }
    }
    ~FolderSwapper() { stop(); }
    FolderSwapper(const FolderSwapper&) = delete;
    FolderSwapper& operator=(const FolderSwapper&) = delete;
    bool running() const { return m_pid > 0; }
    // Stops the child; the names stand as its last exchange left them.
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    QElapsedTimer m_started;
};
