#pragma once
// Another process that swaps two names back and forth (renameat2's exchange, in a loop) until it
// is stopped: a share user who swaps a document folder for a link of theirs to a folder of the
// user who runs a job. Names only: the child makes no other call.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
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

// The places a swap test works in: share/folder, the folder a job works in, and share/alt,
// another user's link to home, a folder of the user who runs the job; in memory where it can be
// (a tmpfs: the swaps then do not hold a database's flushes up). `real` is the folder itself,
// whatever name it has at the moment.
struct SwapPlaces {
    static constexpr uid_t kOther = 65534;
    std::unique_ptr<QTemporaryDir> memory;
    QString share, home;
    int real = -1;

    SwapPlaces() = default;
    SwapPlaces(const SwapPlaces&) = delete;
    SwapPlaces& operator=(const SwapPlaces&) = delete;
    ~SwapPlaces()
    {
        if (real >= 0)
            ::close(real);
    }
    // Makes them, in /dev/shm or else in `elsewhere` (a template for QTemporaryDir); why not, or
    // empty.
    QString make(const QString& elsewhere)
    {
        memory = std::make_unique<QTemporaryDir>(QDir("/dev/shm").exists() ? "/dev/shm/quorva-swap-XXXXXX" : elsewhere);
        if (!memory->isValid())
            return "no temporary folder";
        share = memory->path() + "/share";
        home = memory->path() + "/home";
        if (!QDir().mkpath(share + "/folder") || !QDir().mkpath(home))
            return "the folders cannot be made";
        ::chmod(QFile::encodeName(share).constData(), 0777);
        if (!QFile::link(home, share + "/alt") || ::lchown(QFile::encodeName(share + "/alt").constData(), kOther, kOther) != 0)
            return "the other user's link cannot be made";
        real = ::open(QFile::encodeName(share + "/folder").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return real >= 0 ? QString() : "the folder cannot be opened";
    }
};
