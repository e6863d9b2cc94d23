// The locks of files in a shared folder: on a lock file opened for writing, never on the file that
// is read and written; a holder elsewhere waited for a while; one thread's locks nested; a lock
// that cannot be taken said.

#include "platform/sys/document_lock.h"
#include "platform/sys/work_files.h"
#include "tests/platform/sys_fixture.h"
#include "tests/support/child_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace {

// This process's descriptor open on `path`; -1 when there is none.
int descriptorOn(const QString& path)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return -1;
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        if (::stat(QFile::encodeName("/proc/self/fd/" + fd).constData(), &st) == 0 && st.st_dev == target.st_dev
            && st.st_ino == target.st_ino)
            return fd.toInt();
    }
    return -1;
}

// The flags a descriptor was opened with (/proc/self/fdinfo).
int openFlags(int fd)
{
    for (const QByteArray& line : readFile("/proc/self/fdinfo/" + QString::number(fd)).split('\n'))
        if (line.startsWith("flags:"))
            return line.mid(6).trimmed().toInt(nullptr, 8);
    return -1;
}

// The lines of /proc/locks for a file ("OFDLCK ADVISORY WRITE ...").
QStringList locksOn(const QString& path)
{
    QStringList found;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return found;
    const QString file = QString::asprintf("%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev), (unsigned long)st.st_ino);
    for (const QByteArray& line : readFile("/proc/locks").split('\n')) {
        const QStringList fields = QString::fromLatin1(line).split(' ', Qt::SkipEmptyParts);
        if (fields.size() > 5 && fields[5] == file)
            found << fields.mid(1, 3).join(' ');
    }
    return found;
}

} // namespace

// Both locks of a document are one exclusive lock on its lock file, opened for reading and
// writing (NFS refuses an exclusive lock otherwise) and naming its holder; the document itself
// carries no lock (on SMB a lock refuses reads and writes through other descriptors). A
// document's lock file goes with the lock; an append's stays for the next append, and the
// clean-up of the folder leaves it while its holder lives.
TEST(Locks, TheLockIsOnALockFileOpenedForWriting)
{
    QTemporaryDir dir;
    const QString document = dir.path() + "/TR000001.TIF";
    writeFile(document, "document");
    const QString lockFile = sys::lockFileOf(document);
    for (const bool viewer : {false, true}) {
        SCOPED_TRACE(viewer ? "DocumentLock" : "FileLock");
        {
            std::optional<sys::FileLock> append;
            std::optional<sys::DocumentLock> save;
            if (viewer)
                ASSERT_TRUE(save.emplace(document).locked()) << save->error().toStdString();
            else
                ASSERT_TRUE(append.emplace(document).locked()) << append->error().toStdString();
            EXPECT_EQ(sys::DocumentLock::lockPath(document), lockFile);
            const int fd = descriptorOn(lockFile);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(openFlags(fd) & O_ACCMODE, O_RDWR);
            EXPECT_EQ(locksOn(lockFile), QStringList{"OFDLCK ADVISORY WRITE"});
            EXPECT_EQ(locksOn(document), QStringList{});
            EXPECT_EQ(readFile(lockFile), sys::lockHolderText());
        }
        sys::removeLeftoverSiblings(dir.path());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  viewer ? QStringList{"TR000001.TIF"} : QStringList({QFileInfo(lockFile).fileName(), "TR000001.TIF"}));
        if (!viewer) {
            EXPECT_EQ(readFile(lockFile), sys::lockHolderText());
        }
    }
}

// A holder elsewhere that lets go within a couple of seconds (a save, a clean-up removing a lock
// file nobody holds, each step a round trip on a share) is waited for; one that keeps it is busy.
// A holder that was killed leaves its lock file, which holds nobody up.
TEST(Locks, AHolderElsewhereIsWaitedForAWhile)
{
    QTemporaryDir dir;
    const QString document = dir.path() + "/TR000001.TIF";
    writeFile(document, "document");
    auto holder = [&](int milliseconds) {
        return [document, milliseconds](ChildProcess& me) {
            sys::DocumentLock lock(document);
            if (!lock.locked())
                return 1;
            me.tell('l');
            if (milliseconds < 0)
                me.heard();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return 0;
        };
    };
    {
        ChildProcess brief(holder(300));
        ASSERT_EQ(brief.heard(), 'l');
        const sys::DocumentLock lock(document);
        EXPECT_TRUE(lock.locked()) << lock.error().toStdString();
        EXPECT_EQ(brief.exitCode(), 0);
    }
    {
        ChildProcess keeps(holder(-1));
        ASSERT_EQ(keeps.heard(), 'l');
        const sys::DocumentLock lock(document);
        EXPECT_FALSE(lock.locked());
        EXPECT_TRUE(lock.busy());
        EXPECT_EQ(lock.error(), "The document is being saved elsewhere");
        keeps.tell('q');
        EXPECT_EQ(keeps.exitCode(), 0);
    }
    {
        ChildProcess killed(holder(-1));
        ASSERT_EQ(killed.heard(), 'l');
        killed.kill();
        ASSERT_TRUE(QFile::exists(sys::lockFileOf(document)));
        const sys::DocumentLock lock(document);
        EXPECT_TRUE(lock.locked()) << lock.error().toStdString();
    }
    EXPECT_FALSE(QFile::exists(sys::lockFileOf(document)));
}

// Within one thread a FileLock under the document's lock is the same lock (a rewrite under the
// viewer's lock writing in place); a second DocumentLock is busy; another thread waits.
TEST(Locks, OneThreadsLocksNestAndOtherThreadsWait)
{
    QTemporaryDir dir;
    const QString document = dir.path() + "/TR000001.TIF";
    writeFile(document, "document");
    std::atomic<bool> got = false;
    std::thread other;
    {
        const sys::DocumentLock lock(document);
        ASSERT_TRUE(lock.locked());
        const sys::FileLock inner(document);
        EXPECT_TRUE(inner.locked());
        const sys::DocumentLock second(document);
        EXPECT_TRUE(second.busy());
        other = std::thread([&] {
            const sys::FileLock waits(document);
            got = waits.locked();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(got);
    }
    other.join();
    EXPECT_TRUE(got);
}

// A lock that cannot be taken is an error with its reason, never a lock skipped.
TEST(Locks, ALockThatCannotBeTakenIsAnError)
{
    QTemporaryDir dir;
    const QString document = dir.path() + "/TR000001.TIF";
    writeFile(document, "document");
    ASSERT_TRUE(QDir().mkpath(sys::lockFileOf(document)));   // something in the lock file's place
    const sys::FileLock append(document);
    EXPECT_FALSE(append.locked());
    EXPECT_FALSE(append.error().isEmpty());
    const sys::DocumentLock save(document);
    EXPECT_FALSE(save.locked());
    EXPECT_FALSE(save.busy());
    EXPECT_FALSE(save.error().isEmpty());
}

// A holder that never lets go (a program stopped while it holds the lock) holds nobody up for
// ever: a FileLock and a PartLock are refused at their deadline, a DocumentLock after its while,
// and the refusal names the lock file and its holder, as the lock file records it.
TEST(Locks, AHolderThatNeverLetsGoIsNamedAtTheDeadline)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/Quorva.ini";
    writeFile(file, "[Info]\r\n");
    const QByteArray wait = qgetenv("QUORVA_LOCK_WAIT_MS");
    qputenv("QUORVA_LOCK_WAIT_MS", "300");
    const QString computer = QString::fromLatin1(sys::lockHolderText()).section('~', 0, 0);
    enum Kind { File, Part, Document };
    for (const Kind kind : {File, Part, Document}) {
        SCOPED_TRACE(kind == File ? "FileLock" : kind == Part ? "PartLock" : "DocumentLock");
        ChildProcess holder([&](ChildProcess&) {
            std::optional<sys::FileLock> whole;
            std::optional<sys::PartLock> part;
            if (kind == Part)
                part.emplace(file, "queue");
            else
                whole.emplace(file);
            if (!(part ? part->locked() : whole->locked()))
                return 1;
            ::raise(SIGSTOP);
            return 0;
        });
        ASSERT_TRUE(holder.stopped());
        auto attempt = std::async(std::launch::async, [&] {
            if (kind == Part) {
                const sys::PartLock lock(file, "queue");
                return std::pair{lock.locked(), lock.error()};
            }
            if (kind == File) {
                const sys::FileLock lock(file);
                return std::pair{lock.locked(), lock.error()};
            }
            const sys::DocumentLock lock(file);
            return std::pair{lock.locked(), lock.busy() ? lock.heldBy() : lock.error()};
        });
        // A wait without an end outlasts this by far: the holder then goes, and the lock is taken.
        if (attempt.wait_for(std::chrono::minutes(2)) != std::future_status::ready)
            holder.kill();
        const auto [locked, said] = attempt.get();
        EXPECT_FALSE(locked);
        const QString lockFile = sys::lockFileOf(kind == Part ? file + "~queue" : file);
        const QString named = lockFile + " is locked by process " + QString::number(holder.pid()) + " on computer " + computer;
        EXPECT_EQ(said.toStdString(), (kind == Document ? named : named + "; waited 0.3 s").toStdString());
    }
    if (wait.isNull())
        qunsetenv("QUORVA_LOCK_WAIT_MS");
    else
        qputenv("QUORVA_LOCK_WAIT_MS", wait);
}
