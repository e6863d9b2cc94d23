// The kernel's table of locks: where a folder takes no new file, a document's lock is on one far
// byte of the file itself, and the table shows such a lock for all files of a local file system at
// once, also while other locks come and go.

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

// Where a folder takes no new file, a document's lock is on one far byte of the file itself, which
// only opening the file shows; the kernel's table of locks shows it for all files of a local file
// system at once. Any holder of that byte counts, from when it took the lock until its lock goes
// (the process lives on): a DocumentLock or a FileLock on the file itself, or another program's
// classic lock over the whole file. A lock file's lock (its line marked on that same byte for
// reading) and a lock on a file of another file system do not; nor does anything make a folder
// on a user-space mount one whose files need not be opened. Root only: a file system of the test's
// own (no other test's locks are on it), and a holder who may not write the folder.
TEST(Locks, ALockOnTheFileItselfIsFoundInTheKernelsTable)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file system of its own needs a mount (root)";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString share = dir.path() + "/share", elsewhere = dir.path() + "/TR000002.TIF";
    ASSERT_TRUE(QDir().mkpath(share));
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(share).constData(), "tmpfs", 0, "size=1m,mode=0755"), 0);
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(share).constData(), MNT_DETACH); });
    const QString document = share + "/TR000001.TIF";
    writeFile(document, "document");
    writeFile(elsewhere, "document");
    ASSERT_EQ(::chmod(QFile::encodeName(document).constData(), 0666), 0);
    const int folder = ::open(QFile::encodeName(share).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto closeFolder = qScopeGuard([&] { ::close(folder); });
    // The table is told whole only while it is short: the locks of other tests running at the
    // same time can make it too long for a moment, when nothing can be told of the folder.
    const auto noneHeld = [&](int in) {
        QElapsedTimer waited;
        waited.start();
        while (!sys::DocumentLock::noneHeldOnFiles(in) && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return sys::DocumentLock::noneHeldOnFiles(in);
    };
    EXPECT_TRUE(noneHeld(folder));

    // A lock on the far byte of `file` as an earlier version or another program may hold it.
    const auto farByte = [](const QString& file, int command, off_t start, off_t length) -> std::shared_ptr<void> {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = start;
        range.l_len = length;
        if (fd < 0 || ::fcntl(fd, command, &range) != 0)
            return nullptr;
        return std::shared_ptr<int>(new int(fd), [](int* held) {
            ::close(*held);
            delete held;
        });
    };
    const struct {
        const char* holder;
        bool mayWriteFolder;
        std::function<std::shared_ptr<void>()> hold;
        bool seen;
    } holders[] = {
        {"a DocumentLock on the file itself", false,
         [&]() -> std::shared_ptr<void> {
             auto lock = std::make_shared<sys::DocumentLock>(document);
             return lock->locked() && !QFile::exists(sys::lockFileOf(document)) ? lock : nullptr;
         },
         true},
        {"a FileLock on the file itself", false,
         [&]() -> std::shared_ptr<void> {
             auto lock = std::make_shared<sys::FileLock>(document);
             return lock->locked() && !QFile::exists(sys::lockFileOf(document)) ? lock : nullptr;
         },
         true},
        {"another program's classic lock over the whole file", false, [&] { return farByte(document, F_SETLK, 0, 0); }, true},
        {"a DocumentLock on its lock file", true,
         [&]() -> std::shared_ptr<void> {
             auto lock = std::make_shared<sys::DocumentLock>(document);
             return lock->locked() && QFile::exists(sys::lockFileOf(document)) ? lock : nullptr;
         },
         false},
        {"a lock on the far byte of a file of another file system", true, [&] { return farByte(elsewhere, F_OFD_SETLK, off_t(1) << 62, 1); },
         false},
    };
    for (const auto& h : holders) {
        SCOPED_TRACE(h.holder);
        ChildProcess holder([&](ChildProcess& self) {
            if (!h.mayWriteFolder && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                return 1;
            std::shared_ptr<void> held = h.hold();
            self.tell(held ? 'l' : 'x');
            self.heard();
            held.reset();
            self.tell('g');
            self.heard();
            return 0;
        });
        ASSERT_EQ(holder.heard(), 'l');
        EXPECT_EQ(h.seen ? sys::DocumentLock::noneHeldOnFiles(folder) : noneHeld(folder), !h.seen);
        holder.tell('r');
        ASSERT_EQ(holder.heard(), 'g');
        EXPECT_TRUE(noneHeld(folder)) << "after the holder let go";
        holder.tell('q');
        EXPECT_EQ(holder.exitCode(), 0);
    }

    const QString mounted = dir.path() + "/mounted";
    ASSERT_TRUE(QDir().mkpath(mounted));
    if (!QFile::exists("/dev/fuse") || QProcess::execute("bindfs", {"--no-allow-other", share, mounted}) != 0) {
        std::cout << "[ NOTE     ] no FUSE mount here (bindfs, /dev/fuse): the user-space mount is not tried\n";
        return;
    }
    const int onMount = ::open(QFile::encodeName(mounted).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(onMount, 0);
    EXPECT_FALSE(sys::DocumentLock::noneHeldOnFiles(onMount)) << "a user-space mount";
    ::close(onMount);
    QProcess::execute("fusermount", {"-u", mounted});
}

// The kernel hands its table of locks out a page at a time, and locks come and go between two
// pages: a lock that went from the part read moves the rest up, and the line that stood first on
// the next page is never read. The lock on the far byte of a document among other locks that a
// busy machine takes and lets go is found however many lines stand before it.
TEST(Locks, ALockOnTheFileItselfIsFoundWhileOtherLocksComeAndGo)
{
    QTemporaryDir dir;
    const QString document = dir.path() + "/TR000001.TIF";
    writeFile(document, "document");
    // The byte at `start` of `file` (made when missing) locked on an open file of its own.
    const auto lockByte = [](const QString& file, off_t start) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = start;
        range.l_len = 1;
        if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &range) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    std::vector<int> held{lockByte(document, off_t(1) << 62)};
    ASSERT_GE(held.front(), 0);
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    held.push_back(folder);
    std::atomic<bool> done = false;
    std::vector<std::thread> comeAndGo;
    for (int i = 0; i < 4; ++i)
        comeAndGo.emplace_back([&, file = dir.path() + QString("/other%1").arg(i)] {
            while (!done)
                ::close(lockByte(file, 0));
        });
    int before = 0;   // the locks taken after the document's, whose lines stand before its line
    bool found = true;
    while (found && before < 400) {
        held.push_back(lockByte(dir.path() + QString("/kept%1").arg(before++), 0));
        for (int ask = 0; ask < 8 && found; ++ask)
            found = !sys::DocumentLock::noneHeldOnFiles(folder);
    }
    done = true;
    for (std::thread& thread : comeAndGo)
        thread.join();
    for (const int fd : held)
        ::close(fd);
    EXPECT_TRUE(found) << "missed with " << before << " other locks held";
}
