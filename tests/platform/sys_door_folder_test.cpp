// The steps of the door on the names of a shared folder: taken in the folder the door reached and
// held, so another user's link swapped in for the folder leads none of them elsewhere.

#include "platform/door/door_folder.h"
#include "tests/platform/sys_fixture.h"
#include "tests/support/folder_swapper.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOther = 65534;

struct Shared {
    QTemporaryDir dir;
    QString share = dir.path() + "/share", home = dir.path() + "/home";
    Shared()
    {
        QDir().mkpath(share + "/box");
        QDir().mkpath(home);
        ::chmod(QFile::encodeName(share).constData(), 0777);
        writeFile(home + "/f", "the user's own");
        writeFile(home + "/g", "the user's own");
        ::chmod(QFile::encodeName(home + "/f").constData(), 0600);
        QFile::link(home, share + "/alt");
        ::lchown(QFile::encodeName(share + "/alt").constData(), kOther, kOther);
    }
};

} // namespace

// Each step, a thousand times while the folder is swapped for another user's link to the user's
// folder: every step is taken in the shared folder or refused with the link named; the user's
// folder keeps its files, their content and modes, and gains nothing.
TEST(DoorFolder, StepsInAFolderSwappedForALinkNeverReachTheLinksFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    Shared s;
    const sys::DoorFolder real = sys::DoorFolder::open(s.share + "/box");
    ASSERT_TRUE(real.ok()) << real.error().toStdString();
    int done = 0, refused = 0;
    {
        FolderSwapper swapper(s.share + "/box", s.share + "/alt");
        for (int round = 0; round < 1000; ++round) {
            ASSERT_TRUE(real.remove("f") && real.remove("g") && real.removeFolder("new"));
            ::close(::openat(real.fd(), "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            ::close(::openat(real.fd(), "g", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            const sys::DoorFolder folder = sys::DoorFolder::open(s.share + "/box");
            if (!folder.ok()) {
                EXPECT_TRUE(folder.refused() && folder.error().contains(s.share + "/box")) << folder.error().toStdString();
                ++refused;
                continue;
            }
            sys::FileAside aside(folder, "f", "f.aside", sys::FileAside::How::Moved);
            ASSERT_TRUE(aside.held()) << aside.taken().error.toStdString();
            EXPECT_TRUE(aside.putBack());
            sys::FileAside kept(folder, "g", "g.kept", sys::FileAside::How::Linked);
            EXPECT_TRUE(kept.held() && kept.remove());
            EXPECT_TRUE(folder.changeMode("f", 0666));
            EXPECT_TRUE(folder.exchange("f", "g"));
            EXPECT_TRUE(folder.makeFolder("new", 0700));
            EXPECT_FALSE(folder.makeNewFolder("new", 0700));
            // A tree with a file and a link to the home in it goes whole; the link is not followed.
            const sys::DoorFolder inner = folder.folder("new");
            ::close(::openat(inner.fd(), "x", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            ::symlinkat(QFile::encodeName(s.home).constData(), inner.fd(), "home");
            EXPECT_TRUE(folder.removeTree("new"));
            EXPECT_EQ(folder.look("new").kind, sys::Entry::Absent);
            EXPECT_TRUE(folder.remove("g"));
            ++done;
        }
    }
    EXPECT_GT(done, 0);
    EXPECT_EQ(entries(s.home), (QStringList{"f", "g"}));
    EXPECT_EQ(readFile(s.home + "/f"), "the user's own");
    EXPECT_EQ(readFile(s.home + "/g"), "the user's own");
    struct stat st {};
    EXPECT_TRUE(::stat(QFile::encodeName(s.home + "/f").constData(), &st) == 0 && (st.st_mode & 07777) == 0600);
}

// New folders on a path: made one in the other; through another user's link on the way nothing is
// made, and the link is named.
TEST(DoorFolder, NewFoldersAreMadeInTheFoldersTheDoorReached)
{
    Shared s;
    const sys::DoorFolder made = sys::DoorFolder::make(s.share + "/box/a/b/c/", 0755);
    ASSERT_TRUE(made.ok()) << made.error().toStdString();
    EXPECT_TRUE(QFileInfo(s.share + "/box/a/b/c").isDir());
    EXPECT_TRUE(made.makeFolder("c2"));
    EXPECT_TRUE(QFileInfo(s.share + "/box/a/b/c/c2").isDir());
    writeFile(s.share + "/box/file", "x");
    const sys::DoorFolder onFile = sys::DoorFolder::make(s.share + "/box/file/d");
    EXPECT_FALSE(onFile.ok());
    if (::geteuid() != 0)
        return;
    const sys::DoorFolder through = sys::DoorFolder::make(s.share + "/alt/new/deeper");
    EXPECT_FALSE(through.ok());
    EXPECT_TRUE(through.refused() && through.error().contains(s.share + "/alt is a symbolic link of another user"))
        << through.error().toStdString();
    EXPECT_EQ(entries(s.home), (QStringList{"f", "g"}));
}
