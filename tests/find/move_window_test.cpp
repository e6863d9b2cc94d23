// The Move window: Move, Relink and Convert over the found set.

#include "tests/find/found_set_fixture.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/child_process.h"
#include "tests/support/hostile_files.h"
#include "database/image_moves.h"
#include "find/document_files.h"
#include "find/frm_find.h"
#include "find/frm_move.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "platform/image/image_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLineEdit>
#include <QPointer>
#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A TIFF whose first page carries the five index fields.
void MakeIndexedTiff(const QString& path, int pages, const QStringList& fields)
{
    img::ImageDocument d;
    for (int i = 0; i < pages; ++i) {
        ASSERT_TRUE(d.newImage(400, 300).ok());
        d.setAppendImage(i > 0);
        img::ImageAttributes a;
        for (int t = 0; t < fields.size() && i == 0; ++t)
            a.add(QString("TIFF_TAG_%1").arg(8761 + t), fields[t]);
        ASSERT_TRUE(d.saveAs(path, &a).ok());
    }
}

} // namespace

class MoveWindow : public FoundSetTest {
protected:
    void prepare() override
    {
        FoundSetTest::prepare();
        m_old = m_inst.path("Old Place");
        m_new = m_inst.path("New Place");
        QDir().mkpath(m_old);
        QDir().mkpath(m_new);
    }

    frmMove* openMove(const QString& target)
    {
        frmMove* w = open<frmMove>("frmMove");
        EXPECT_EQ(w->txtTargetDir->text(), g.DataDir);
        w->txtTargetDir->setText(target);
        return w;
    }

    QString m_old, m_new;
};
QUORVA_BOTH_ENGINES(MoveWindow);

TEST_P(MoveWindow, MoveCarriesFileOriginalAndRowAndKeepsTheCase)
{
    addStoredDocument(1, m_old, 1, true, 3);      // file and original copy
    addStoredDocument(2, m_old, 1, false);        // no original copy
    addStoredDocument(3, m_new, 1);               // already in the target: skipped, row untouched
    addStoredDocument(4, m_old, 1);               // its folder lost the file; the data folder has it
    QFile::rename(m_old + "/" + trName(4), g.DataDir + "/" + trName(4));
    MakeTiff(m_new + "/" + trName(2), 1);         // a same-named file in the target is replaced
    const QString users = m_new + "/." + trName(2) + ".kept";   // a user's own file beside it stays
    QFile kept(users);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly) && kept.write("mine") == 4);
    kept.close();
    exec("UPDATE [Images] SET [Volume ID] = 'KEEP' WHERE [Image #] = 3");

    frmMove* w = openMove(m_new + "/");
    QPointer<frmMove> alive(w);
    EXPECT_EQ(w->windowTitle(), "Move, Relink or Convert Documents");
    ScriptedPrompter boxes;
    w->cmdMove->click();
    settle();
    EXPECT_FALSE(alive);

    for (qint32 n : {1, 2, 4})
        EXPECT_TRUE(imageRow(n).startsWith(m_new + "|")) << n << " " << imageRow(n).toStdString();
    EXPECT_EQ(imageRow(3), m_new + "|KEEP|4");
    EXPECT_EQ(filesIn(m_new), QStringList({"." + trName(2) + ".kept", orName(1), trName(1), trName(2), trName(3), trName(4)}));
    EXPECT_TRUE(filesIn(m_old).isEmpty()) << filesIn(m_old).join(",").toStdString();
    EXPECT_TRUE(filesIn(g.DataDir).isEmpty());
    EXPECT_EQ(find::DocumentPages(m_new + "/" + trName(1)), 3);
    EXPECT_EQ(find::DocumentPages(m_new + "/" + trName(2)), 2);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");
}

// The documents' folder reached through a second mount of it (device and inode differ between
// the two): Move and Relink from either path to the other keep the document where it is.
TEST_P(MoveWindow, TheSameFolderThroughASecondMountKeepsTheDocument)
{
    const QString mount = m_inst.path("second mount");
    QDir().mkpath(mount);
    if (QStandardPaths::findExecutable("bindfs").isEmpty() || QProcess::execute("bindfs", {m_old, mount}) != 0)
        GTEST_SKIP() << "a second mount of a folder cannot be made here (bindfs)";
    const auto unmount = qScopeGuard([&] { QProcess::execute("fusermount", {"-u", mount}); });
    for (const bool fromMount : {false, true}) {
        SCOPED_TRACE(fromMount ? "stored through the second mount" : "moved into the second mount");
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        addStoredDocument(1, fromMount ? mount : m_old, 1, true, 3);
        const QString before = imageRow(1);
        for (const char* button : {"cmdMove", "cmdRelink"}) {
            frmMove* w = openMove(fromMount ? m_old : mount);
            ScriptedPrompter boxes;
            w->findChild<QPushButton*>(button)->click();
            settle();
            EXPECT_EQ(find::DocumentPages(m_old + "/" + trName(1)), 3) << button;
            EXPECT_TRUE(QFileInfo(m_old + "/" + orName(1)).isFile()) << button;
            EXPECT_EQ(imageRow(1), before) << button;
            EXPECT_EQ(filesIn(m_old), QStringList({orName(1), trName(1)})) << button;
        }
    }
}

// Paths that name the source file in another way are never a target: the file is not deleted.
TEST_P(MoveWindow, ASourceReachedThroughAnotherPathIsNeverDeleted)
{
    struct Case {
        const char* what;
        std::function<QString(const QString& folder)> target;   // from the source's folder
        bool relinkToo = true;   // Relink skips it as well (a file that is there elsewhere is relinked)
    };
    const Case cases[] = {
        {"a link to the file in the target folder",
         [&](const QString& folder) {
             const QString linked = m_inst.path("linked");
             QDir().mkpath(linked);
             QFile::link(folder + "/" + trName(1), linked + "/" + trName(1));
             return linked;
         }},
        {"the target folder a link to the source folder",
         [&](const QString& folder) {
             QFile::link(folder, m_inst.path("alias"));
             return m_inst.path("alias");
         }},
        {"the same folder written with a trailing separator", [](const QString& folder) { return folder + "/"; }},
        {"the data folder, where the file stands only there",
         [&](const QString& folder) {
             QFile::rename(folder + "/" + trName(1), g.DataDir + "/" + trName(1));
             return g.DataDir;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = m_inst.path(QString("Case %1").arg(&c - cases));
        QDir().mkpath(folder);
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        addStoredDocument(1, folder, 1);
        const QString before = imageRow(1);
        const QString target = c.target(folder);
        const QString file = QFileInfo::exists(folder + "/" + trName(1)) ? folder + "/" + trName(1) : g.DataDir + "/" + trName(1);
        for (const char* button : {"cmdMove", "cmdRelink"}) {
            if (!c.relinkToo && QByteArray(button) == "cmdRelink")
                continue;
            frmMove* w = openMove(target);
            ScriptedPrompter boxes;
            w->findChild<QPushButton*>(button)->click();
            settle();
            EXPECT_TRUE(QFileInfo(file).isFile()) << button;
            EXPECT_EQ(find::DocumentPages(file), 2) << button;
            EXPECT_EQ(imageRow(1), before) << button;
        }
        QFile::remove(g.DataDir + "/" + trName(1));
    }
}

TEST_P(MoveWindow, RelinkPointsRowsAtFilesAlreadyThere)
{
    addStoredDocument(1, m_old, 1);
    addStoredDocument(2, m_old, 1);
    QFile::copy(m_old + "/" + trName(1), m_new + "/" + trName(1));
    frmMove* w = openMove(m_new);
    ScriptedPrompter boxes;
    w->cmdRelink->click();
    settle();
    EXPECT_TRUE(imageRow(1).startsWith(m_new + "|"));
    EXPECT_TRUE(imageRow(2).startsWith(m_old + "|"));   // no file there: skipped without a message
    EXPECT_EQ(filesIn(m_old), QStringList({trName(1), trName(2)}));
}

TEST_P(MoveWindow, MissingFilesAreAskedAboutWithAbortRetryIgnore)
{
    struct Case {
        int answer;
        int questions;
        bool lastMoved;
    };
    const Case cases[] = {{ui::vbRetry, 2, true}, {ui::vbIgnore, 1, true}, {ui::vbAbort, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& f : filesIn(m_new))
            QFile::remove(m_new + "/" + f);
        for (qint32 n : {1, 2, 3})
            addStoredDocument(n, m_old, 1);
        QFile::remove(m_old + "/" + trName(1));
        QFile::remove(m_old + "/" + trName(2));
        frmMove* w = openMove(m_new);
        QPointer<frmMove> alive(w);
        ScriptedPrompter boxes;
        for (int i = 0; i < c.questions; ++i)
            boxes.queue(c.answer);
        w->cmdMove->click();
        settle();
        ASSERT_EQ(boxes.seen().size(), c.questions);
        EXPECT_EQ(boxes.seen()[0].title, "File does not exist!");
        EXPECT_EQ(boxes.seen()[0].text, "Warning: " + g.DataDir + "/" + trName(1) +
                                            " does not exist!\rClick:\r  'RETRY' to try to move rest of files\r"
                                            "  'IGNORE' to ignore any more errors\r  'ABORT' to stop");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbAbortRetryIgnore);
        EXPECT_EQ(QFileInfo::exists(m_new + "/" + trName(3)), c.lastMoved);
        EXPECT_FALSE(alive);
    }
}

TEST_P(MoveWindow, ARowThatCannotBeUpdatedLeavesFilesAndRowsAsTheyWere)
{
    for (qint32 n : {1, 2, 3})
        addStoredDocument(n, m_old, 1, true);
    refuse("UPDATE", "Images", 2);
    // files of the new names already in the target stay as they were
    MakeTiff(m_new + "/" + trName(2), 1);
    ASSERT_TRUE(find::ConvertStoredDocument(m_new + "/" + trName(2), m_new + "/" + trName(2, "PDF")));
    for (const char* button : {"cmdMove", "cmdPDF"}) {
        SCOPED_TRACE(button);
        const QStringList oldFiles = filesIn(m_old);
        const QString row2 = imageRow(2);
        frmMove* w = openMove(m_new);
        QPointer<frmMove> alive(w);
        ScriptedPrompter boxes;
        if (QByteArray(button) == "cmdPDF")
            boxes.queue(ui::vbYes);   // into the target folder
        boxes.queue(ui::vbOK);        // the database box
        w->findChild<QPushButton*>(button)->click();
        settle();
        ASSERT_FALSE(boxes.seen().isEmpty());
        EXPECT_TRUE(boxes.seen().last().text.contains("Procedure: RelinkImage")) << boxes.seen().last().text.toStdString();
        EXPECT_EQ(imageRow(2), row2);
        EXPECT_TRUE(filesIn(m_old).contains(trName(2)));
        EXPECT_TRUE(filesIn(m_old).contains(orName(2)));
        const QString one = QByteArray(button) == "cmdPDF" ? "PDF" : "TIF";   // 1 went through
        EXPECT_EQ(filesIn(m_new), QStringList({orName(1, one), trName(1, one), trName(2, "PDF"), trName(2)}));
        EXPECT_EQ(find::DocumentPages(m_new + "/" + trName(2)), 1);
        EXPECT_EQ(find::DocumentPages(m_new + "/" + trName(2, "PDF")), 1);
        EXPECT_TRUE(imageRow(3).startsWith(m_old + "|"));   // the run ended there
        EXPECT_FALSE(alive);
        Q_UNUSED(oldFiles);
    }
}

TEST_P(MoveWindow, ConvertKeepsPagesAndFieldsAndDeletesTheSourceOnlyAfterwards)
{
    addDocument(1, {"H1|P1|PO1|V1|M1|2014-05-03 10:00:00"}, m_old, " ");
    MakeIndexedTiff(m_old + "/" + trName(1), 3, {"H1", "P1", "PO1", "V1", "M1"});
    MakeTiff(m_old + "/" + orName(1), 3);
    addDocument(2, {"H2|P2|PO2|V2|M2|2014-05-03 10:00:00"}, m_old, " ", "P");   // a PDF already: left out
    MakeTiff(m_old + "/" + trName(2, "PDF"), 1);

    frmMove* w = openMove("  " + m_new + "  ");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbNo);   // converted in its own folder
    w->cmdPDF->click();
    settle();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, "Do you want to move the converted images to '" + m_new + "'?");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbQuestion | ui::vbYesNoCancel);

    EXPECT_EQ(imageRow(1), m_old + "||P");
    EXPECT_EQ(imageRow(2), m_old + "||P");
    EXPECT_EQ(filesIn(m_old), QStringList({orName(1, "PDF"), trName(1, "PDF"), trName(2, "PDF")}));
    img::ImageDocument pdf;
    ASSERT_TRUE(pdf.open(m_old + "/" + trName(1, "PDF")).ok());
    EXPECT_EQ(pdf.fileKind(), img::FileKind::Pdf);
    EXPECT_EQ(pdf.pageCount(), 3);
    EXPECT_EQ(pdf.attributes()->value("KEYWORDS").value_or("-"), "H1\tP1\tPO1\tV1\tM1");
    EXPECT_TRUE(filesIn(m_new).isEmpty());
}

TEST_P(MoveWindow, ADocumentThatDoesNotConvertStaysAsItWas)
{
    addStoredDocument(1, m_old, 1, true, 3);
    addStoredDocument(2, m_old, 1);
    // the original copy of 1 is damaged: a TIFF header and nothing readable behind it; the
    // document file converts, its PDF is then taken back
    QFile broken(m_old + "/" + orName(1));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(64, '\x7f'));
    broken.close();
    const QString row1 = imageRow(1);

    frmMove* w = openMove(m_new);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbYes);
    boxes.queue(ui::vbOK);   // the ConvertFile box
    w->cmdPDF->click();
    settle();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_TRUE(boxes.seen()[1].text.contains("Procedure: ConvertFile")) << boxes.seen()[1].text.toStdString();
    EXPECT_EQ(imageRow(1), row1);
    EXPECT_EQ(filesIn(m_old), QStringList({orName(1), trName(1)}));
    // the run went on with the next document
    EXPECT_EQ(imageRow(2), m_new + "||P");
    EXPECT_EQ(filesIn(m_new), QStringList({trName(2, "PDF")}));

    // Cancel at the question converts nothing and closes the window
    addStoredDocument(3, m_old, 1);
    w = openMove(m_new);
    QPointer<frmMove> alive(w);
    ScriptedPrompter again;
    again.queue(ui::vbCancel);
    w->cmdPDF->click();
    settle();
    EXPECT_FALSE(alive);
    EXPECT_TRUE(imageRow(3).startsWith(m_old + "|"));
}

// Nothing typed, or a path that is no folder, is refused with Path not found; a folder that does
// not exist is offered to be made (Move, Convert) or said to be missing (Relink). Either way
// nothing changes and the window stays for another target.
TEST_P(MoveWindow, ARunRefusesATargetThatIsNoFolder)
{
    addStoredDocument(1, m_old, 1, true);
    MakeTiff(m_inst.path("TR000001.TIF"), 1);   // a file of the name where a bad target would lead
    const QString before = imageRow(1);
    const QString missing = m_inst.path("No Such Folder");
    for (const QString& target : {QString(""), missing, m_inst.path("TR000001.TIF")}) {
        for (const char* run : {"move", "relink", "convert"}) {
            if (target.isEmpty() && run == std::string("convert"))
                continue;   // converts each document in its own folder
            SCOPED_TRACE((target + " " + run).toStdString());
            frmMove* w = openMove(target);
            QPointer<frmMove> alive(w);
            ScriptedPrompter boxes;
            if (run == std::string("convert"))
                boxes.queue(ui::vbYes);   // into that folder
            const bool relink = run == std::string("relink");
            boxes.queue(target == missing && !relink ? ui::vbNo : ui::vbOK);
            QPushButton* button = run == std::string("move") ? w->cmdMove : relink ? w->cmdRelink : w->cmdPDF;
            button->click();
            settle();
            ASSERT_FALSE(boxes.seen().isEmpty());
            const ui::Box& last = boxes.seen().last();
            if (target != missing) {
                EXPECT_TRUE(last.text.contains("Path not found")) << last.text.toStdString();
            } else if (relink) {
                EXPECT_EQ(last.text, missing + " does not exist!");
                EXPECT_EQ(last.style, ui::vbCritical | ui::vbOKOnly);
            } else {
                EXPECT_EQ(last.text, missing + " does not exist! Do you want to create it?");
                EXPECT_EQ(last.title, "Create Target Directory");
                EXPECT_EQ(last.style, ui::vbQuestion | ui::vbYesNo);
            }
            EXPECT_FALSE(QFileInfo::exists(missing));
            ASSERT_TRUE(alive);   // the window stays for another target
            EXPECT_EQ(w->lstImages->count(), 1);
            EXPECT_FALSE(w->Busy());
            EXPECT_EQ(imageRow(1), before);
            EXPECT_EQ(filesIn(m_old), QStringList({orName(1), trName(1)}));
            delete w;
        }
    }
}

// Yes to the question makes the folder, parents and all, and the run goes on into it.
TEST_P(MoveWindow, ATargetFolderThatDoesNotExistIsMadeOnYes)
{
    addStoredDocument(1, m_old, 1, true);
    addStoredDocument(2, m_old, 1);
    const QString target = m_inst.path("New/Sub");
    frmMove* w = openMove(target + "/");
    QPointer<frmMove> alive(w);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbYes);
    w->cmdMove->click();
    settle();
    EXPECT_EQ(boxes.onlyText(), target + " does not exist! Do you want to create it?");
    EXPECT_FALSE(alive);
    EXPECT_EQ(filesIn(target), QStringList({orName(1), trName(1), trName(2)}));
    EXPECT_TRUE(imageRow(1).startsWith(target + "|"));
    EXPECT_TRUE(filesIn(m_old).isEmpty());

    // Convert alike, asked once the target was chosen.
    const QString pdfs = m_inst.path("PDF Folder");
    w = openMove(pdfs);
    boxes.clear();
    boxes.queue(ui::vbYes);   // into that folder
    boxes.queue(ui::vbYes);   // make it
    w->cmdPDF->click();
    settle();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(filesIn(pdfs), QStringList({orName(1, "PDF"), trName(1, "PDF"), trName(2, "PDF")}));
}

// A move killed once a document's row names its new folder, before its old files went: the row's
// folder holds the document and its original copy (so Restore Original finds it); a second run
// moves the rest, and the old folder keeps at most copies that no row names.
TEST_P(MoveWindow, AMoveKilledAfterARowMovedLeavesTheOriginalWithItsDocument)
{
    for (qint32 n : {1, 2, 3})
        addStoredDocument(n, m_old, 1, true);
    const QByteArray original2 = Installation::readFile(m_old + "/" + orName(2));
    mdlDataAccess::EndConnection();   // the child opens its own
    const pid_t pid = ::fork();
    if (pid == 0) {
        frmMove::rowMovedHook() = [](qint32 n) {
            if (n == 2)
                ::raise(SIGKILL);
        };
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        // Not shown: the painting's threads of the parent do not exist here.
        auto* w = qobject_cast<frmMove*>(mdlCommon::CreateForm("frmMove"));
        w->txtTargetDir->setText(m_new);
        w->cmdMove->click();
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    for (qint32 n : {1, 2}) {
        ASSERT_TRUE(imageRow(n).startsWith(m_new + "|")) << n;
        EXPECT_TRUE(find::FileThere(m_new + "/" + trName(n))) << n;
        EXPECT_TRUE(find::FileThere(m_new + "/" + orName(n))) << n;
    }
    EXPECT_EQ(Installation::readFile(m_new + "/" + orName(2)), original2);
    EXPECT_TRUE(imageRow(3).startsWith(m_old + "|"));

    ScriptedPrompter boxes;
    openMove(m_new)->cmdMove->click();
    settle();
    for (qint32 n : {1, 2, 3})
        EXPECT_TRUE(imageRow(n).startsWith(m_new + "|")) << n;
    EXPECT_EQ(filesIn(m_new), QStringList({orName(1), orName(2), orName(3), trName(1), trName(2), trName(3)}));
    for (const QString& left : filesIn(m_old))   // document 2's old copies, which no row names
        EXPECT_TRUE(left == orName(2) || left == trName(2)) << left.toStdString();
}

TEST_P(MoveWindow, TheFindWindowShowsTheNewFolderAfterAMoveOrAConversion)
{
    addStoredDocument(1, m_old, 1);
    frmFind* f = openFind();
    search(f, {{"txtImgNum", "1"}});
    ASSERT_EQ(f->txtCurPath->text(), m_old);
    ScriptedPrompter boxes;
    openMove(m_new)->cmdMove->click();
    settle();
    EXPECT_EQ(f->txtCurPath->text(), m_new);
    frmMove* w = openMove(m_old);
    boxes.queue(ui::vbYes);   // into that folder
    w->cmdPDF->click();
    settle();
    EXPECT_EQ(imageRow(1), m_old + "||P");
    EXPECT_EQ(f->txtCurPath->text(), m_old);
}

// A same-named file in the target folder that cannot get a second name there (a folder on a file
// system without hard links, a colleague's file this user may not link): a document that does not
// copy leaves it as it was. The case runs again in a process where no file gets a second name.
TEST_P(MoveWindow, ADocumentThatDoesNotCopyLeavesTheTargetsFileAsItWas)
{
    const testing::TestInfo* me = testing::UnitTest::GetInstance()->current_test_info();
    if (qEnvironmentVariableIsEmpty("QUORVA_TEST_NO_LINKS") && TracerWorks()) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QUORVA_TEST_NO_LINKS", "1");
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("strace", {"-f", "-o", "/dev/null", "-e", "trace=link,linkat", "-e", "inject=link,linkat:error=EPERM",
                           QCoreApplication::applicationFilePath(),
                           QString("--gtest_filter=%1.%2").arg(me->test_suite_name(), me->name())});
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
    addStoredDocument(1, m_old, 1);
    QFile broken(m_old + "/" + trName(1));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(64, '\x7f'));
    broken.close();
    QFile theirs(m_new + "/" + trName(1));
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly) && theirs.write("theirs") == 6);
    theirs.close();

    frmMove* w = openMove(m_new);
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    w->findChild<QPushButton*>("cmdMove")->click();
    settle();
    EXPECT_TRUE(imageRow(1).startsWith(m_old + "|"));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly)) << filesIn(m_new).join(", ").toStdString();
    EXPECT_EQ(theirs.readAll(), "theirs");
}

// Relink to documents copied onto a medium that takes no new file (a read-only archive share, a
// disc), their old folder gone: the rows follow, as they do to any folder that holds the files.
TEST_P(MoveWindow, RelinkReachesFilesInAFolderThatTakesNoNewFile)
{
    addStoredDocument(1, m_old, 1);
    QFile::copy(m_old + "/" + trName(1), m_new + "/" + trName(1));
    ASSERT_TRUE(QDir(m_old).removeRecursively());
    const QString archive = m_inst.path("archive");
    QDir().mkpath(archive);
    if (QStandardPaths::findExecutable("bindfs").isEmpty() || QProcess::execute("bindfs", {"-o", "ro", m_new, archive}) != 0)
        GTEST_SKIP() << "a read-only mount cannot be made here (bindfs)";
    const auto unmount = qScopeGuard([&] { QProcess::execute("fusermount", {"-u", archive}); });
    frmMove* w = openMove(archive);
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    w->cmdRelink->click();
    settle();
    EXPECT_TRUE(imageRow(1).startsWith(archive + "|")) << imageRow(1).toStdString();
}

// A delete killed between setting aside the original copy and the document file, before its
// commit: the rows stand, the document file is in place, the original is aside. A move then carries
// the document with its original copy, and leaves nothing of it behind.
TEST_P(MoveWindow, AMoveAfterAKilledDeleteCarriesTheOriginalToo)
{
    addStoredDocument(1, m_old, 1, true);
    const QByteArray original = Installation::readFile(m_old + "/" + orName(1));
    mdlDataAccess::EndConnection();   // the child opens its own
    ChildProcess killed([&](ChildProcess&) {
        mdlDataAccess::DocumentDeletionHook() = [](const QString& at) {
            if (at == "Set aside")
                ::raise(SIGKILL);
        };
        mdlDataAccess::DeleteDocument(1, false, false);
        return 0;
    });
    killed.exitCode();
    // The kill fell between the two renames: the document file was never taken.
    const QStringList aside = QDir(m_old).entryList({".quorva~*~" + trName(1) + ".*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);
    ASSERT_TRUE(QFile::rename(m_old + "/" + aside.front(), m_old + "/" + trName(1)));
    ASSERT_FALSE(QFile::exists(m_old + "/" + orName(1)));

    ScriptedPrompter boxes;
    openMove(m_new)->cmdMove->click();
    settle();
    EXPECT_TRUE(imageRow(1).startsWith(m_new + "|"));
    EXPECT_EQ(Installation::readFile(m_new + "/" + orName(1)), original);
    EXPECT_TRUE(find::FileThere(m_new + "/" + trName(1)));
    EXPECT_TRUE(QDir(m_old).entryList({"*000001.TIF", "*000001.TIF.*"}, QDir::Files | QDir::Hidden).isEmpty())
        << QDir(m_old).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
}
