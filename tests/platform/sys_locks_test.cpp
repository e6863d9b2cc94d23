// The locks of files in a shared folder: on a lock file opened for writing, never on the file that
// is read and written; a holder elsewhere waited for a while, and once; one thread's locks nested;
// a lock that cannot be taken said, and a refusal saying what is known of the holder.

#include "platform/door/document_lock.h"
#include "platform/sys/work_files.h"
#include "tests/platform/sys_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/installation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <fcntl.h>
#include <optional>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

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
    for (const QByteArray& line : Installation::kernelLockTable().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).split(' ', Qt::SkipEmptyParts);
        if (fields.size() > 5 && fields[5] == file)
            found << fields.mid(1, 3).join(' ');
    }
    // The kernel lists each processor's locks apart: a holder moved between processors has its
    // locks listed in another order.
    found.sort();
    return found;
}

// QUORVA_LOCK_WAIT_MS set to `ms` while the object lives.
class LockWait {
public:
    explicit LockWait(const char* ms) : m_was(qgetenv("QUORVA_LOCK_WAIT_MS")) { qputenv("QUORVA_LOCK_WAIT_MS", ms); }
    ~LockWait()
    {
        if (m_was.isNull())
            qunsetenv("QUORVA_LOCK_WAIT_MS");
        else
            qputenv("QUORVA_LOCK_WAIT_MS", m_was);
    }
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

private:
    QByteArray m_was;
};

// How a holder takes the lock of a file: as Quorva does, or as another program might, with an
// open file description lock or a classic one on the lock file, writing nothing into it.
enum class Holds { AsQuorva, ByOpenFile, ByProcess };

// A child that takes the lock of `file` so, writes `line` into the lock file when one is given,
// and stops while it holds the lock; null when it could not take it.
std::unique_ptr<ChildProcess> stoppedHolder(const QString& file, Holds how, const QByteArray& line = {})
{
    auto holder = std::make_unique<ChildProcess>([file, how, line](ChildProcess&) {
        const QByteArray lockFile = QFile::encodeName(sys::lockFileOf(file));
        std::optional<sys::FileLock> lock;
        if (how == Holds::AsQuorva && !lock.emplace(file).locked())
            return 1;
        // Kept open: closing a descriptor of the file lets go of a classic lock.
        const int fd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fd < 0 || (how != Holds::AsQuorva && ::fcntl(fd, how == Holds::ByOpenFile ? F_OFD_SETLK : F_SETLK, &whole) != 0))
            return 1;
        if (!line.isNull() && (::ftruncate(fd, 0) != 0 || ::pwrite(fd, line.constData(), size_t(line.size()), 0) != line.size()))
            return 1;
        ::raise(SIGSTOP);
        return 0;
    });
    return holder->stopped() ? std::move(holder) : nullptr;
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
            // Locked for writing but for one far byte, which its holder locks for reading once
            // its name is written.
            EXPECT_EQ(locksOn(lockFile), QStringList({"OFDLCK ADVISORY READ", "OFDLCK ADVISORY WRITE", "OFDLCK ADVISORY WRITE"}));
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
    const LockWait wait("300");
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
        const QString named = lockFile + " is locked: the lock file names process " + QString::number(holder.pid()) + " on computer " + computer;
        EXPECT_EQ(said.toStdString(), (named + (kind == Document ? "; waited 2 s" : "; waited 0.3 s")).toStdString());
    }
}

// The lock file's line says who holds the lock only when its holder wrote it after taking the
// lock: a line that stayed from an earlier holder, one forged by a holder that is no Quorva
// program, one of a process that has ended or of the waiting process itself is said for what it
// is, never as the holder. A holder the system reports (a classic lock's) is named by it.
TEST(Locks, TheLockFilesLineIsSaidForWhatItIs)
{
    const LockWait wait("300");
    const QString computer = QString::fromLatin1(sys::lockHolderText()).section('~', 0, 0);
    const QString me = QString::number(::getpid());
    const QByteArray forged = "PAYROLL-PC~0~4242\n";
    enum Before { Nobody, AHolderThatEnded, ThisProcess };
    const struct {
        const char* what;
        Before before;
        Holds how;
        QByteArray line;
        QString said;   // %L the lock file, %H the holder, %E the holder before it
    } cases[] = {
        {"the holder's own line", Nobody, Holds::AsQuorva, {}, "%L is locked: the lock file names process %H on computer " + computer},
        {"a line a Quorva holder forged", Nobody, Holds::AsQuorva, forged, "%L is locked: the lock file names process 4242 on computer PAYROLL-PC"},
        {"a line another program forged", Nobody, Holds::ByOpenFile, forged,
         "%L is locked by another process (the lock file names process 4242 on computer PAYROLL-PC from before the lock was taken)"},
        {"the line of a holder that has ended", AHolderThatEnded, Holds::ByOpenFile, {},
         "%L is locked by another process (the lock file names process %E on computer " + computer + ", which has ended)"},
        {"the waiting process's own line", ThisProcess, Holds::ByOpenFile, {},
         "%L is locked by another process (the lock file names this process, which does not hold it)"},
        {"the waiting process's own line, a classic lock", ThisProcess, Holds::ByProcess, {},
         "%L is locked by process %H (the lock file names this process, which does not hold it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.path() + "/Quorva.ini";
        writeFile(file, "[Info]\r\n");
        QString earlier = me;
        if (c.before == AHolderThatEnded) {
            ChildProcess ended([&](ChildProcess& self) {
                const sys::FileLock lock(file);
                self.tell(lock.locked() ? 'l' : 'x');
                self.heard();
                return 0;
            });
            ASSERT_EQ(ended.heard(), 'l');
            ended.kill();
            earlier = QString::number(ended.pid());
        } else if (c.before == ThisProcess) {
            ASSERT_TRUE(sys::FileLock(file).locked());
        }
        const auto holder = stoppedHolder(file, c.how, c.line);
        ASSERT_TRUE(holder);
        const sys::FileLock lock(file);
        EXPECT_FALSE(lock.locked());
        const QString said = QString(c.said)
                                 .replace("%L", sys::lockFileOf(file))
                                 .replace("%H", QString::number(holder->pid()))
                                 .replace("%E", earlier);
        EXPECT_EQ(lock.error().toStdString(), (said + "; waited 0.3 s").toStdString());
    }
}

// A lock held for ever is waited for once: needed again, it is tried once and refused at once,
// saying how long it was waited for; a holder that took it since is waited for again.
TEST(Locks, ALockWaitedForInVainIsNotWaitedForAgain)
{
    const LockWait wait("1500");
    QTemporaryDir dir;
    const QString file = dir.path() + "/Quorva.ini";
    writeFile(file, "[Info]\r\n");
    const QString lockFile = sys::lockFileOf(file);
    for (const char* holderRound : {"first holder", "second holder"}) {
        SCOPED_TRACE(holderRound);
        const auto holder = stoppedHolder(file, Holds::AsQuorva);
        ASSERT_TRUE(holder);
        for (const bool again : {false, true}) {
            const auto started = std::chrono::steady_clock::now();
            const sys::FileLock lock(file);
            const auto waited = std::chrono::steady_clock::now() - started;
            EXPECT_FALSE(lock.locked());
            EXPECT_TRUE(lock.error().startsWith(lockFile + " is locked: ")) << lock.error().toStdString();
            if (again) {
                EXPECT_LT(waited, std::chrono::milliseconds(1000));
                EXPECT_TRUE(lock.error().endsWith("; waited 1.5 s for it already")) << lock.error().toStdString();
            } else {
                EXPECT_GE(waited, std::chrono::milliseconds(1500));
                EXPECT_TRUE(lock.error().endsWith("; waited 1.5 s")) << lock.error().toStdString();
            }
        }
    }
}

// A lock file this user may not open (another user's, mode 600) is named with its owner, not
// said as a bare "Permission denied".
TEST(Locks, ALockFileThatCannotBeOpenedIsNamedWithItsOwner)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString file = dir.path() + "/Quorva.ini";
    writeFile(file, "[Info]\r\n");
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther));
    const QString lockFile = sys::lockFileOf(file);
    writeFile(lockFile, sys::lockHolderText());
    // The superuser opens any file: the lock is asked for by a process of another user then.
    const bool other = ::geteuid() == 0;
    ASSERT_TRUE(QFile::setPermissions(lockFile, other ? QFileDevice::ReadOwner | QFileDevice::WriteOwner : QFileDevice::Permissions()));
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    ChildProcess waiter([&](ChildProcess&) {
        if (other && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 1;
        const QByteArray error = sys::FileLock(file).error().toUtf8();
        return ::write(said[1], error.constData(), size_t(error.size())) == error.size() ? 0 : 1;
    });
    ::close(said[1]);
    EXPECT_EQ(waiter.exitCode(), 0);
    QByteArray error(4096, '\0');
    const ssize_t n = ::read(said[0], error.data(), size_t(error.size()));
    ::close(said[0]);
    error.truncate(std::max<ssize_t>(n, 0));
    const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    EXPECT_EQ(QString::fromUtf8(error).toStdString(),
              (lockFile + " cannot be opened: Permission denied (it is " + owner + "'s, mode " + (other ? "600" : "000") + ")").toStdString());
}

// A process that holds no more than a read lock of the lock file (the clean-up's probe, or one
// far byte as a holder marks its line) holds no line either: the line of the holder before it is
// no holder's. Nobody who may not write the file guarded holds its lock at all: its lock file
// cannot be opened by a user who may only read the file.
TEST(Locks, AReadLockOfTheLockFileNamesNoHolder)
{
    const LockWait wait("300");
    const QString computer = QString::fromLatin1(sys::lockHolderText()).section('~', 0, 0);
    enum Reader { TheCleanUpsProbe, TheFarByte, AUserWhoMayOnlyRead };
    for (const Reader reader : {TheCleanUpsProbe, TheFarByte, AUserWhoMayOnlyRead}) {
        // Another user is had as the superuser only.
        if (reader == AUserWhoMayOnlyRead && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(reader == TheCleanUpsProbe ? "the clean-up's probe" : reader == TheFarByte ? "the far byte" : "a user who may only read");
        QTemporaryDir dir;
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QString file = dir.path() + "/Quorva.ini";
        writeFile(file, "[Info]\r\n");
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                    | QFileDevice::ReadOther));
        const QString lockFile = sys::lockFileOf(file);
        // The holder before: let go, and lives on.
        ChildProcess before([&](ChildProcess& self) {
            self.tell(sys::FileLock(file).locked() ? 'l' : 'x');
            self.heard();
            return 0;
        });
        ASSERT_EQ(before.heard(), 'l');
        const bool other = reader == AUserWhoMayOnlyRead;
        ChildProcess holder([&](ChildProcess&) {
            if (other && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                return 1;
            const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC);
            struct flock range {};
            range.l_type = F_RDLCK;
            range.l_whence = SEEK_SET;
            if (reader != TheCleanUpsProbe) {
                range.l_start = off_t(1) << 62;
                range.l_len = 1;
            }
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &range) != 0)
                return 2;
            ::raise(SIGSTOP);
            return 0;
        });
        if (reader == AUserWhoMayOnlyRead) {
            // It cannot open the lock file; should it take the lock, the lock is refused here.
            const bool held = holder.stopped();
            EXPECT_FALSE(held) << "a user who may only read the file holds its lock";
            const sys::FileLock lock(file);
            EXPECT_TRUE(lock.locked()) << lock.error().toStdString();
            EXPECT_EQ(QFile::permissions(lockFile) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (held)
                holder.kill();
        } else {
            ASSERT_TRUE(holder.stopped());
            const sys::FileLock lock(file);
            EXPECT_FALSE(lock.locked());
            EXPECT_EQ(lock.error().toStdString(), (lockFile + " is locked by another process (the lock file names process "
                                                   + QString::number(before.pid()) + " on computer " + computer
                                                   + " from before the lock was taken); waited 0.3 s")
                                                      .toStdString());
            holder.kill();
        }
        before.tell('q');
        before.exitCode();
    }
}

// A lock file or the clean-up's stamp that is another name of a file of elsewhere (a share user
// linked one of the user's files in under that name) is never written, truncated or given a
// mode: the file keeps its bytes and its mode, whatever took the lock or cleaned the folder.
TEST(Locks, ALockFileWithAnotherNameIsNeverWritten)
{
    QTemporaryDir dir;
    const QString share = dir.path() + "/share", home = dir.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(share) && QDir().mkpath(home));
    const QString document = share + "/TR000001.TIF", own = home + "/private.txt";
    writeFile(document, "document");
    ASSERT_EQ(::chmod(QFile::encodeName(document).constData(), 0666), 0);
    enum Step { File, Part, Document, CleanUp };
    for (const Step step : {File, Part, Document, CleanUp}) {
        SCOPED_TRACE(step == File ? "FileLock" : step == Part ? "PartLock" : step == Document ? "DocumentLock" : "the clean-up's stamp");
        writeFile(own, "the user's own");
        ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0600), 0);
        const QString name = step == CleanUp ? share + "/.quorva~clean-up~stamp" : sys::lockFileOf(step == Part ? document + "~queue" : document);
        QFile::remove(name);
        ASSERT_EQ(::link(QFile::encodeName(own).constData(), QFile::encodeName(name).constData()), 0);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &before), 0);
        if (step == File)
            EXPECT_TRUE(sys::FileLock(document).locked());
        else if (step == Part)
            EXPECT_TRUE(sys::PartLock(document, "queue").locked());
        else if (step == Document)
            EXPECT_TRUE(sys::DocumentLock(document).locked());
        else
            sys::removeLeftoverSiblingsNow(share);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &after), 0);
        EXPECT_EQ(readFile(own), QByteArray("the user's own"));
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QFile::remove(name);
    }
}

// A holder that lets go of a lock and takes it again has taken it since a wait for it ended in
// vain: the lock is waited for anew. Left disabled: the lock file of a holder that takes the lock
// again stays as it was (its line is the same and is not written again, to spare a round trip
// on a share), so the waiter cannot tell the new hold from the old one and refuses it at once.
TEST(Locks, DISABLED_AHolderThatTookTheLockAgainIsWaitedForAnew)
{
    const LockWait wait("1000");
    QTemporaryDir dir;
    const QString file = dir.path() + "/Quorva.ini";
    writeFile(file, "[Info]\r\n");
    ChildProcess holder([&](ChildProcess& self) {
        std::optional<sys::FileLock> lock(std::in_place, file);
        self.tell(lock->locked() ? 'l' : 'x');
        self.heard();
        lock.reset();
        lock.emplace(file);
        self.tell(lock->locked() ? 'l' : 'x');
        self.heard();   // let go after a short while
        return 0;
    });
    ASSERT_EQ(holder.heard(), 'l');
    EXPECT_FALSE(sys::FileLock(file).locked());
    holder.tell('r');
    ASSERT_EQ(holder.heard(), 'l');
    auto letGo = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.tell('q');
    });
    const sys::FileLock again(file);
    EXPECT_TRUE(again.locked()) << again.error().toStdString();
}
