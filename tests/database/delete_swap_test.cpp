// A delete of a stored document while another share user swaps the document's folder for a link
// of theirs to a folder of the user who runs the delete: the user's own files of the same names
// are never renamed, removed or joined by anything.

#include "tests/database/database_fixture.h"
#include "tests/support/folder_swapper.h"
#include "common/process_state.h"
#include "database/data_access.h"
#include "database/image_moves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOther = 65534;

class DeleteSwap : public SchemaTest {};

void writeIn(int folder, const char* name, const QByteArray& bytes)
{
    const int fd = ::openat(folder, name, O_CREAT | O_TRUNC | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

bool thereIn(int folder, const char* name)
{
    struct stat st {};
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

// A thousand deletes of document 8 (or as many as twenty seconds take) (its file and original copy in share/DATA) while DATA and a
// link of another user to the user's home are swapped in a loop: each delete either removes the
// document's own files and rows, or is refused with the link named and keeps them; the home's
// files of the same names keep their content, mode and names, and nothing comes beside them.
TEST_P(DeleteSwap, ADeleteThroughASwappedFolderTouchesNothingOfTheLinksFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    // In memory where it can be (a tmpfs): the swaps then do not hold the database's flushes up.
    QTemporaryDir memory(QDir("/dev/shm").exists() ? "/dev/shm/quorva-swap-XXXXXX" : m_inst.path("swap-XXXXXX"));
    ASSERT_TRUE(memory.isValid());
    const QString share = memory.path() + "/share", home = memory.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(share + "/DATA") && QDir().mkpath(home));
    g.DataDir = share + "/DATA/";   // the site keeps its documents there: a delete of its rows goes on
    ::chmod(QFile::encodeName(share).constData(), 0777);
    for (const char* name : {"/TR000008.TIF", "/OR000008.TIF"}) {
        QFile f(home + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own");
        f.close();
        ::chmod(QFile::encodeName(home + name).constData(), 0600);
    }
    ASSERT_TRUE(QFile::link(home, share + "/alt"));
    ASSERT_EQ(::lchown(QFile::encodeName(share + "/alt").constData(), kOther, kOther), 0);
    const int real = ::open(QFile::encodeName(share + "/DATA").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(real, 0);
    int deleted = 0, refused = 0;
    {
        FolderSwapper swapper(share + "/DATA", share + "/alt");
        ASSERT_TRUE(swapper.running());
        for (int round = 0; swapper.anotherRound(round); ++round) {
            writeIn(real, "TR000008.TIF", "document 8");
            writeIn(real, "OR000008.TIF", "original 8");
            if (rows("SELECT [Image #] FROM [Images] WHERE [Image #] = 8").isEmpty())
                addImage(8, share + "/DATA/");
            QString why;
            const mdlDataAccess::DocumentDeletion done = mdlDataAccess::DeleteDocument(8, false, false, &why);
            if (done == mdlDataAccess::DocumentDeletion::Deleted) {
                ++deleted;
                EXPECT_FALSE(thereIn(real, "TR000008.TIF") || thereIn(real, "OR000008.TIF")) << "round " << round;
            } else {
                ++refused;
                EXPECT_EQ(done, mdlDataAccess::DocumentDeletion::Failed) << "round " << round;
                EXPECT_TRUE(why.contains(" is a symbolic link of another user (")) << why.toStdString();
                EXPECT_EQ(rows("SELECT [Image #] FROM [Images] WHERE [Image #] = 8").size(), 1);
            }
        }
    }
    ::close(real);
    std::printf("deleted %d, refused %d\n", deleted, refused);
    EXPECT_GT(deleted, 0);
    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"OR000008.TIF", "TR000008.TIF"}));
    for (const char* name : {"/TR000008.TIF", "/OR000008.TIF"}) {
        QFile f(home + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "the user's own");
        struct stat st {};
        EXPECT_TRUE(::stat(QFile::encodeName(home + name).constData(), &st) == 0 && (st.st_mode & 07777) == 0600);
    }
    EXPECT_TRUE(rows("SELECT [Token] FROM [Set Aside]").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, DeleteSwap, ::testing::Values(TestEngine::SQLite), EngineName);
