// Move and Export while another share user swaps a folder they act in for a link of theirs to a
// folder of the user who runs them (renameat2's exchange, in a loop, from another process): the
// user's own files of the same names are never renamed, removed or written, nothing comes beside
// them, and a step the door refuses is refused with the link named.

#include "tests/find/found_set_fixture.h"
#include "tests/support/folder_swapper.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"
#include "find/frm_export.h"
#include "find/frm_move.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers the export file's question with "No" (overwrite it); every other box takes its default.
class OverwritingPrompter : public ScriptedPrompter {
public:
    OverwritingPrompter() { allowDefaults(); }
    int message(const ui::Box& box) override
    {
        if (box.title == "Export File Exists") {
            ScriptedPrompter::message(box);
            return ui::vbNo;
        }
        return ScriptedPrompter::message(box);
    }
};

void writeIn(int folder, const QString& name, const QByteArray& bytes)
{
    const int fd = ::openat(folder, QFile::encodeName(name).constData(), O_CREAT | O_TRUNC | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

bool thereIn(int folder, const QString& name)
{
    struct stat st {};
    return ::fstatat(folder, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

class SwapRace : public FoundSetTest {
protected:
    void prepare() override
    {
        FoundSetTest::prepare();
        ASSERT_EQ(m_places.make(m_inst.path("swap-XXXXXX")), QString());
        m_share = m_places.share;
        m_home = m_places.home;
        m_real = m_places.real;
    }
    // The user's own files in the home, 0600.
    void ownFiles(const QStringList& names)
    {
        for (const QString& name : names) {
            QFile f(m_home + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the user's own");
            f.close();
            ::chmod(QFile::encodeName(m_home + "/" + name).constData(), 0600);
        }
    }
    void expectOwnFilesUntouched(const QStringList& names)
    {
        QStringList sorted = names;
        sorted.sort();
        EXPECT_EQ(filesIn(m_home), sorted);
        for (const QString& name : names) {
            EXPECT_EQ(Installation::readFile(m_home + "/" + name), "the user's own") << name.toStdString();
            struct stat st {};
            EXPECT_TRUE(::stat(QFile::encodeName(m_home + "/" + name).constData(), &st) == 0 && (st.st_mode & 07777) == 0600);
        }
    }
    // Every box a run showed names the other user's link (the door's refusal).
    static void expectRefusalsNamed(const ScriptedPrompter& boxes, int round)
    {
        for (const ui::Box& box : boxes.seen()) {
            if (box.title != "Export File Exists") {
                EXPECT_TRUE(box.text.contains(" is a symbolic link of another user (")) << "round " << round << ": " << box.text.toStdString();
            }
        }
    }

    SwapPlaces m_places;
    QString m_share, m_home;
    int m_real = -1;
};
INSTANTIATE_TEST_SUITE_P(Engines, SwapRace, ::testing::Values(TestEngine::SQLite), EngineName);

// Move of document 1 (its file and original copy) out of the swapped folder, round after round:
// each run moves the document's own files and row, or is refused and keeps them; the home's files
// of the same names stay as they were.
TEST_P(SwapRace, AMoveOutOfASwappedFolderTouchesNothingOfTheLinksFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    const QString target = m_inst.path("Target");
    QDir().mkpath(target);
    addStoredDocument(1, m_share + "/folder", 1, true, 1);
    const QByteArray document = Installation::readFile(m_share + "/folder/" + trName(1));
    ownFiles({trName(1), orName(1)});
    int moved = 0, refused = 0;
    {
        FolderSwapper swapper(m_share + "/folder", m_share + "/alt");
        for (int round = 0; swapper.anotherRound(round); ++round) {
            QFile::remove(target + "/" + trName(1));
            QFile::remove(target + "/" + orName(1));
            writeIn(m_real, trName(1), document);
            writeIn(m_real, orName(1), document);
            exec("UPDATE [Images] SET [Path] = ? WHERE [Image #] = 1", {m_share + "/folder"});
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            frmMove* w = open<frmMove>("frmMove");
            w->txtTargetDir->setText(target);
            w->cmdMove->click();
            settle();
            if (imageRow(1).startsWith(target + "|")) {
                ++moved;
                // (an original whose copy failed stays where it was, as ever)
                EXPECT_FALSE(thereIn(m_real, trName(1))) << "round " << round;
            } else {
                ++refused;
                EXPECT_FALSE(boxes.seen().isEmpty()) << "round " << round;
                EXPECT_TRUE(thereIn(m_real, trName(1))) << "round " << round;
            }
            for (QWidget* open : QApplication::topLevelWidgets())
                if (open->inherits("find::FoundSetWindow"))
                    delete open;
        }
    }
    std::printf("moved %d, refused %d\n", moved, refused);
    EXPECT_GT(moved, 0);
    expectOwnFilesUntouched({trName(1), orName(1)});
}

// Move of document 1 into the swapped folder, round after round: each run puts the document's
// files and row there, or is refused and keeps them where they were; the home's files of the same
// names stay as they were, and nothing comes beside them.
TEST_P(SwapRace, AMoveIntoASwappedFolderTouchesNothingOfTheLinksFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    const QString data = m_inst.path("data");
    QDir().mkpath(data);
    addStoredDocument(1, data, 1, true, 1);
    const QByteArray document = Installation::readFile(data + "/" + trName(1));
    ownFiles({trName(1), orName(1)});
    int moved = 0, refused = 0;
    {
        FolderSwapper swapper(m_share + "/folder", m_share + "/alt");
        for (int round = 0; swapper.anotherRound(round); ++round) {
            for (const QString& name : {trName(1), orName(1)}) {
                ::unlinkat(m_real, QFile::encodeName(name).constData(), 0);
                QFile::remove(data + "/" + name);
                QFile f(data + "/" + name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(document);
            }
            exec("UPDATE [Images] SET [Path] = ? WHERE [Image #] = 1", {data});
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            frmMove* w = open<frmMove>("frmMove");
            w->txtTargetDir->setText(m_share + "/folder");
            w->cmdMove->click();
            settle();
            if (imageRow(1).startsWith(m_share + "/folder|")) {
                ++moved;
                EXPECT_TRUE(thereIn(m_real, trName(1))) << "round " << round;
            } else {
                ++refused;
                EXPECT_FALSE(boxes.seen().isEmpty()) << "round " << round;
                EXPECT_TRUE(QFile::exists(data + "/" + trName(1))) << "round " << round;
            }
            expectRefusalsNamed(boxes, round);
            for (QWidget* open : QApplication::topLevelWidgets())
                if (open->inherits("find::FoundSetWindow"))
                    delete open;
        }
    }
    std::printf("moved %d, refused %d\n", moved, refused);
    EXPECT_GT(moved, 0);
    expectOwnFilesUntouched({trName(1), orName(1)});
}

// Export of document 5 into the swapped folder over an export file there ("No": overwrite it),
// round after round: the export file and the copies are written, or taken away again, in the
// export folder only; the home's export file and document file of the same names stay.
TEST_P(SwapRace, AnExportIntoASwappedFolderTouchesNothingOfTheLinksFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    const QString data = m_inst.path("data");
    QDir().mkpath(data);
    addDocument(5, {"H|P|O|V|M|2014-05-01 00:00:00"}, data);
    MakeTiff(data + "/" + trName(5), 1);   // a document that reads whole: the export copies it
    ownFiles({"QUORVA.EXP", trName(5)});
    int exported = 0, refused = 0;
    {
        FolderSwapper swapper(m_share + "/folder", m_share + "/alt");
        for (int round = 0; swapper.anotherRound(round); ++round) {
            writeIn(m_real, "QUORVA.EXP", "\"IMG\",1,#2014-01-01#,\" \",\"4\"\r\n");
            OverwritingPrompter boxes;
            QPointer<frmExport> w = new frmExport();
            w->txtExportDir->setText(m_share + "/folder");
            QTest::mouseClick(w->cmdExport, Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete w;
            bool listed = false;
            for (const ui::Box& box : boxes.seen())
                listed = listed || box.title == "Export File Exists";
            if (boxes.seen().size() == 1 && listed) {
                ++exported;
            } else {
                ++refused;
                EXPECT_FALSE(boxes.seen().isEmpty()) << "round " << round;
            }
            expectRefusalsNamed(boxes, round);
        }
    }
    std::printf("exported %d, refused %d\n", exported, refused);
    EXPECT_GT(exported, 0);
    expectOwnFilesUntouched({"QUORVA.EXP", trName(5)});
}
