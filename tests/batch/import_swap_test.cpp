// An import into a data folder that another share user swaps for a link of theirs to a folder of
// the user who runs it (renameat2's exchange, in a loop, from another process): the user's own
// files of the document's names are never renamed, removed or written, nothing comes beside them,
// and a step the door refuses is refused with the link named.

#include "tests/batch/import_file_fixture.h"
#include "tests/support/folder_swapper.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

} // namespace

class ImportSwapRace : public ImportFileTest {
protected:
    void prepare() override
    {
        ImportFileTest::prepare();
        ASSERT_EQ(m_places.make(m_inst.path("swap-XXXXXX")), QString());
        m_share = m_places.share;
        m_home = m_places.home;
        m_real = m_places.real;
    }
    void leftIn(const QString& name)
    {
        const int fd = ::openat(m_real, QFile::encodeName(name).constData(), O_CREAT | O_TRUNC | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.toStdString();
        ASSERT_EQ(::write(fd, "left", 4), 4);
        ::close(fd);
    }

    SwapPlaces m_places;
    QString m_share, m_home;
    int m_real = -1;
};
INSTANTIATE_TEST_SUITE_P(Engines, ImportSwapRace, ::testing::Values(TestEngine::SQLite), EngineName);

// Document 1 imported, round after round, into the swapped data folder, where a writer killed
// before its rows left an original copy under the document's name: each run stores the document
// (its file in, the leftover gone) or is refused with the link named and stores nothing; the
// home's files of the same names stay as they were.
TEST_P(ImportSwapRace, AnImportIntoASwappedFolderTouchesNothingOfTheLinksFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    QByteArray file;
    exported(1, file);
    writeExport(file);
    const QStringList own = {"OR000001.TIF", "TR000001.TIF"};
    for (const QString& name : own) {
        WriteBytes(m_home + "/" + name, "the user's own");
        ::chmod(QFile::encodeName(m_home + "/" + name).constData(), 0600);
    }
    int stored = 0, refused = 0;
    {
        FolderSwapper swapper(m_share + "/folder", m_share + "/alt");
        for (int round = 0; swapper.anotherRound(round); ++round) {
            exec("DELETE FROM [Info] WHERE [Image #] = 1");
            exec("DELETE FROM [Images] WHERE [Image #] = 1");
            ::unlinkat(m_real, "TR000001.TIF", 0);
            leftIn("OR000001.TIF");
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            QPointer<frmImport> w = runImport([&](frmImport* window) { window->txtDataDir->setText(m_share + "/folder"); });
            delete w;
            if (storedNumbers() == QList<int>{1}) {
                ++stored;
                struct stat st {};
                EXPECT_EQ(::fstatat(m_real, "OR000001.TIF", &st, AT_SYMLINK_NOFOLLOW), -1) << "round " << round;
            } else {
                ++refused;
                EXPECT_FALSE(boxes.seen().isEmpty()) << "round " << round;
            }
            for (const ui::Box& box : boxes.seen())
                EXPECT_TRUE(box.text.contains(" is a symbolic link of another user (")) << "round " << round << ": " << box.text.toStdString();
        }
    }
    std::printf("stored %d, refused %d\n", stored, refused);
    EXPECT_GT(stored, 0);
    EXPECT_EQ(namesIn(m_home), own);
    for (const QString& name : own) {
        EXPECT_EQ(Bytes(m_home + "/" + name), "the user's own") << name.toStdString();
        struct stat st {};
        EXPECT_TRUE(::stat(QFile::encodeName(m_home + "/" + name).constData(), &st) == 0 && (st.st_mode & 07777) == 0600);
    }
}
