// The Import window: a round trip through the export window, the three numbering choices, the
// field rules, the questions of a run, and documents that are stored whole or not at all.

#include "import_fixture.h"
#include "batch/frm_import.h"
#include "batch/import_store.h"
#include "find/export_file.h"
#include "find/frm_export.h"
#include "common/criteria.h"
#include "common/image_names.h"
#include "common/long_run.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/image_moves.h"
#include "database/images.h"
#include "database/info_entries.h"
#include "database/records.h"
#include "platform/sys/work_files.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_prompter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QScopeGuard>
#include <QTest>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace mdlDataAccess;

namespace {

class ImportFileTest : public ImportTest {
protected:
    // A document in the export folder as the export leaves it: its file and its two lines.
    void exported(qint32 number, QByteArray& file, const QStringList& heats = {"H"}, bool withFile = true)
    {
        ImageRec image;
        image.ImageNo = number;
        image.EntryDate = QDateTime(QDate(2014, 5, 1), QTime(10, 0, number % 60));
        image.Size = "A";
        image.Type = "4";
        file += exportfile::ImgLine(image);
        for (const QString& heat : heats) {
            InfoRec e;
            e.Heat = heat;
            e.Part = "P" + QString::number(number);
            e.PO = "PO";
            e.Vend = "V";
            e.Mfg = "M";
            e.EntryDate = QDateTime(QDate(2014, 5, 2), QTime());
            exportfile::AppendInfLine(file, number, e);
        }
        if (withFile)
            MakeDocument(mdlCommon::GetPath(m_export, mdlCommon::GetImageName(number, QString("4"))), 1 + number % 2);
    }
    void writeExport(const QByteArray& file) { WriteBytes(m_export + "/QUORVA.EXP", file); }

    // Opens the window on the export folder and the data folder and presses Import.
    QPointer<frmImport> runImport(const std::function<void(frmImport*)>& setUp = {})
    {
        QPointer<frmImport> w = new frmImport();
        w->txtImportDir->setText(m_export);
        w->txtImportFile->setText(m_export + "/QUORVA.EXP");
        w->txtDataDir->setText(m_data);
        if (setUp)
            setUp(w);
        QTest::mouseClick(w->cmdImport, Qt::LeftButton);
        return w;
    }
    QList<int> storedNumbers() const
    {
        QList<int> n;
        for (const QVariantList& r : const_cast<ImportFileTest*>(this)->rows("SELECT [Image #] FROM [Images] ORDER BY [Image #]"))
            n << r[0].toInt();
        return n;
    }
};

TEST_P(ImportFileTest, RoundTripOfAThousandDocuments)
{
    const QString source = m_inst.path("source");
    QDir().mkpath(source);
    const int documents = 1000;
    OpenConnection();
    SharedConnection().transaction();
    for (int i = 1; i <= documents; ++i) {
        const qint32 number = 100 + 3 * i;
        const QString type = i % 5 == 0 ? "P" : "4";
        dtvImage = ImageRec();
        dtvImage.ImageNo = number;
        dtvImage.Path = source;
        dtvImage.VolumeID = "SRC";
        dtvImage.EntryDate = QDateTime(QDate(2013, 1, 1).addDays(i), i % 2 ? QTime(13, i % 60, 7) : QTime());
        dtvImage.Size = QStringList({" ", "A", "G"})[i % 3];
        dtvImage.Type = type;
        ASSERT_TRUE(AddImage(false, true));
        for (int e = 0; e < 2; ++e) {
            dtvInfo = InfoRec();
            dtvInfo.ImageNo = number;
            dtvInfo.Heat = QString("H%1-%2").arg(i).arg(e);
            dtvInfo.Part = QString("P,%1").arg(i);
            dtvInfo.PO = e ? QString("PO \"%1\"").arg(i) : QString("PO%1").arg(i);
            dtvInfo.Vend = "Caf\u00e9";
            dtvInfo.Mfg = i % 7 ? "M" : " ";
            dtvInfo.EntryDate = QDateTime(QDate(2014, 2, 1).addDays(i % 300), e ? QTime(9, 30, i % 60) : QTime());
            ASSERT_TRUE(AddInfo(false, true));
        }
        MakeDocument(mdlCommon::GetPath(source, mdlCommon::GetImageName(number, type)), 1 + i % 3);
        if (i % 4 == 0)
            MakeDocument(mdlCommon::GetPath(source, mdlCommon::GetImageName(number, type, QString("OR"))), 1);
    }
    ASSERT_TRUE(SharedConnection().commit());
    CloseConnection();

    const QString images = "SELECT [Image #], [Entry Date], [Size], [Type] FROM [Images] ORDER BY [Image #]";
    const QString entries = "SELECT [Image #], [Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date] "
                            "FROM [Info] ORDER BY [Image #], [Heat #]";
    const auto imagesBefore = rows(images), entriesBefore = rows(entries);
    ASSERT_EQ(imagesBefore.size(), documents);

    g.FindCriteria = mdlCommon::Criteria();
    {
        ScriptedPrompter boxes;
        auto* e = new frmExport();
        e->txtExportDir->setText(m_export);
        QTest::mouseClick(e->cmdExport, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(QFile::exists(m_export + "/QUORVA.EXP"));
    exec("DELETE FROM [Info]");
    exec("DELETE FROM [Images]");

    ScriptedPrompter boxes;
    QPointer<frmImport> w = runImport();
    EXPECT_TRUE(boxes.seen().isEmpty());
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1000 imported, 0 skipped, 0 failed");
    EXPECT_EQ(rows(images), imagesBefore);
    EXPECT_EQ(rows(entries), entriesBefore);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Images] WHERE [Path] = ? AND [Volume ID] = ?", {m_data, "VOL1"}), documents);
    int originals = 0;
    for (const QString& name : QDir(source).entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(source + "/" + name));
        originals += name.startsWith("OR");
    }
    EXPECT_EQ(originals, documents / 4);
    EXPECT_EQ(QDir(m_data).entryList(QDir::Files).size(), documents + documents / 4);
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ImportDir"), m_export);
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ImportFile"), m_export + "/QUORVA.EXP");
}

TEST_P(ImportFileTest, TheThreeNumberingChoices)
{
    QByteArray file;
    exported(7, file, {"H1", "H2"});
    exported(8, file);
    writeExport(file);
    struct Case {
        const char* name;
        std::function<void(frmImport*)> setUp;
        QList<int> numbers;
    };
    const Case cases[] = {
        {"the exported numbers", {}, {7, 8}},
        {"plus the increment", [](frmImport* w) { w->txtIncrement->setText("100"); }, {107, 108}},
        {"new numbers", [](frmImport* w) { QTest::mouseClick(w->chkChgImg, Qt::LeftButton); }, {501, 502}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& f : QDir(m_data).entryList(QDir::Files))
            QFile::remove(m_data + "/" + f);
        addImage(500, "/elsewhere");   // the highest number on file
        ScriptedPrompter boxes;
        QPointer<frmImport> w = runImport(c.setUp);
        QList<int> expected{c.numbers[0], c.numbers[1], 500};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(storedNumbers(), expected);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Info] WHERE [Image #] = ?", {c.numbers[0]}), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Info] WHERE [Image #] = ?", {c.numbers[1]}), 1);
        EXPECT_EQ(Bytes(mdlCommon::GetPath(m_data, mdlCommon::GetImageName(c.numbers[0], QString("4")))),
                  Bytes(m_export + "/TR000007.TIF"));
        delete w.data();
    }
}

// An export answered Yes over an old export file that lists the same documents (older dates,
// other entries) and one more: the file holds each document once, this run's lines for the
// exported ones and the old lines of the other, and its import gives each document this run's
// entries and date only.
TEST_P(ImportFileTest, AnExportAppendedOverAnOldFileListsEachDocumentOnceAndImportsAsExported)
{
    const QString source = m_inst.path("source");
    QDir().mkpath(source);
    QByteArray old;
    for (const qint32 n : {1, 2, 3}) {
        addImage(n, source);
        addEntry("NEW" + QString::number(n), "P", "O", "V", "M", "2014-06-01 00:00:00", n);
        MakeDocument(mdlCommon::GetPath(source, mdlCommon::GetImageName(n, QString("4"))), 2);
        old += "\"IMG\"," + QByteArray::number(n) + ",#2010-01-01#,\" \",\"4\"\r\n\"INF\"," + QByteArray::number(n) +
               ",\"OLD\",\"P\",\"O\",\"V\",\"M\",#2010-01-01#\r\n";
        MakeDocument(mdlCommon::GetPath(m_export, mdlCommon::GetImageName(n, QString("4"))), 1);   // the old file
    }
    exported(50, old, {"OTHER"});
    writeExport(old);
    g.FindCriteria = mdlCommon::Criteria();
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);
        auto* e = new frmExport();
        e->txtExportDir->setText(m_export);
        QTest::mouseClick(e->cmdExport, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "Export File Exists");
    }
    const QByteArray list = Bytes(m_export + "/QUORVA.EXP");
    EXPECT_EQ(list.count("\"IMG\""), 4) << list.toStdString();
    EXPECT_FALSE(list.contains("OLD"));
    EXPECT_TRUE(list.startsWith("\"IMG\",50,"));   // the old lines that stay come first

    exec("DELETE FROM [Info]");
    exec("DELETE FROM [Images]");
    ScriptedPrompter boxes;
    QPointer<frmImport> w = runImport();
    EXPECT_TRUE(boxes.seen().isEmpty());
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 4 imported, 0 skipped, 0 failed");
    EXPECT_EQ(rows("SELECT [Image #], [Heat #] FROM [Info] ORDER BY [Image #]"),
              QList<QVariantList>({{1, "NEW1"}, {2, "NEW2"}, {3, "NEW3"}, {50, "OTHER"}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Images] WHERE [Entry Date] < ?", {QDateTime(QDate(2014, 1, 1), QTime())}), 0);
    for (const qint32 n : {1, 2, 3}) {
        const QString name = mdlCommon::GetImageName(n, QString("4"));
        EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(source + "/" + name)) << n;
    }
}

TEST_P(ImportFileTest, ATakenNumberIsSkippedAndAFileWithoutItsRowIsReplaced)
{
    QByteArray file;
    exported(7, file);
    exported(8, file);
    exported(9, file);
    writeExport(file);
    MakeDocument(m_export + "/OR000008.TIF");
    // 7 and 8: files without rows, as a run killed before its commit (or a delete killed before
    // its files) leaves them; 9: a stored document.
    WriteBytes(m_data + "/TR000007.TIF", "left by a killed run");
    WriteBytes(m_data + "/OR000007.TIF", "left by a killed run");
    WriteBytes(m_data + "/OR000008.TIF", "left by a killed run");
    addImage(9, m_data);
    WriteBytes(m_data + "/TR000009.TIF", "stored");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbRetry);
    QPointer<frmImport> w = runImport();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Can't Add");
    EXPECT_EQ(boxes.seen()[0].text,
              "Warning: Information for image number 9 could not be added because:\r  Image number 9 is already on "
              "file.\r\rClick:\r  'RETRY' to try to import rest of files\r"
              "  'IGNORE' to import and ignore any more duplicate errors\r"
              "  'ABORT' to stop. If these are new MTR's try checking the Change Image Number box.");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbAbortRetryIgnore | ui::vbCritical);
    for (const char* name : {"TR000007.TIF", "TR000008.TIF", "OR000008.TIF"})
        EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << name;
    EXPECT_FALSE(QFile::exists(m_data + "/OR000007.TIF"));   // no original came with 7
    EXPECT_EQ(Bytes(m_data + "/TR000009.TIF"), "stored");
    EXPECT_EQ(storedNumbers(), QList<int>({7, 8, 9}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Info] WHERE [Image #] IN (7, 8)"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Info] WHERE [Image #] = 9"), 0);
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 2 imported, 1 skipped, 0 failed");
}

// Numbers on file and numbers the run has just stored are taken alike, wherever they fall in the
// run and whatever the increment; the boxes come in the file's order. Each taken number finds the
// documents before it whole in their group, which goes in as one (7 and 8, then 10).
TEST_P(ImportFileTest, NumbersOnFileAndNumbersStoredByTheRunAreTaken)
{
    int groups = 0;
    importstore::Group::commitHook() = [&groups] { ++groups; };
    auto unhook = qScopeGuard([] { importstore::Group::commitHook() = nullptr; });
    for (const qint32 increment : {0, 100}) {
        groups = 0;
        SCOPED_TRACE(increment);
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& f : QDir(m_data).entryList(QDir::Files))
            QFile::remove(m_data + "/" + f);
        QByteArray file;
        for (const qint32 n : {7, 8, 7, 9, 10, 8, 11})
            exported(n, file, {"H" + QString::number(file.size())});
        writeExport(file);
        addImage(9 + increment, "/elsewhere");
        addImage(11 + increment, "/elsewhere");
        ScriptedPrompter boxes;
        for (int i = 0; i < 4; ++i)
            boxes.queue(ui::vbRetry);
        QPointer<frmImport> w = runImport([increment](frmImport* f) {
            if (increment)
                f->txtIncrement->setText(QString::number(increment));
        });
        ASSERT_EQ(boxes.seen().size(), 4);
        const qint32 taken[] = {7, 9, 8, 11};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(boxes.seen()[i].text.contains(QString("Image number %1 is already on file.").arg(taken[i] + increment)))
                << boxes.seen()[i].text.toStdString();
        const QList<int> numbers{7 + increment, 8 + increment, 9 + increment, 10 + increment, 11 + increment};
        EXPECT_EQ(storedNumbers(), numbers);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Info]"), 3);   // the first 7, 8 and 10
        EXPECT_EQ(w->txtStatus->text(), "Importing finished: 3 imported, 4 skipped, 0 failed");
        EXPECT_EQ(groups, 2);
        delete w.data();
    }
}

// The data folder holds other programs' hidden files (rsync's temporary file while rsync has it
// open, users' backups beside their documents, a year old) beside the copy a killed writer left.
// An export file that holds nothing ends the run before the folder is touched; a run that imports
// removes the killed writer's copy and nothing else.
TEST_P(ImportFileTest, OnlyACopyOfAGoneWriterIsRemovedAndOnlyOnceTheExportFileWasRead)
{
    QStringList others = {".TR000123.TIF.AbC123", ".invoice.pdf.lock", ".notes.txt", ".Scan.TIF.before", ".thesis.pdf.backup"};
    others.sort();
    for (const QString& name : others + QStringList{"TR000123.TIF", "invoice.pdf", "notes.txt", "Scan.TIF", "thesis.pdf"})
        WriteBytes(m_data + "/" + name, "not Quorva's");
    const QString goneCopy = ChildProcess::goneWritersCopy("TR000005.TIF");
    WriteBytes(m_data + "/" + goneCopy, "left by a killed writer");
    ChildProcess rsync([&](ChildProcess& me) {
        const int fd = ::open(QFile::encodeName(m_data + "/.TR000123.TIF.AbC123").constData(), O_WRONLY);
        me.tell('o');
        me.heard();
        return fd < 0;
    });
    ASSERT_EQ(rsync.heard(), 'o');
    auto hidden = [&] {
        QStringList names = QDir(m_data).entryList({".*"}, QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& name) { return name.startsWith(".quorva~") && name.endsWith("~lock"); });
        names.sort();
        return names;
    };
    writeExport("\r\n");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        delete runImport().data();
        ASSERT_EQ(boxes.seen().size(), 1);
    }
    QStringList before = others + QStringList{goneCopy};
    before.sort();
    EXPECT_EQ(hidden(), before);

    QByteArray file;
    exported(8, file);
    writeExport(file);
    {
        ScriptedPrompter boxes;
        sys::setCleanUpClock(qint64(::time(nullptr)) + 365 * 24 * 60 * 60);
        delete runImport().data();
        sys::setCleanUpClock(std::nullopt);
    }
    EXPECT_EQ(hidden(), others);
    EXPECT_EQ(storedNumbers(), QList<int>({8}));
    rsync.tell('q');
    EXPECT_EQ(rsync.exitCode(), 0);
}

TEST_P(ImportFileTest, ANegativeImageNumberIsOneBoxNamingItAndItsLine)
{
    QByteArray file;
    exported(8, file);
    file += "\"IMG\",-5,#2014-05-01#,\"A\",\"4\"\r\n\"INF\",-5,\"H\",\"P\",\"O\",\"V\",\"M\",#2014-05-02#\r\n";
    exported(9, file);
    writeExport(file);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbRetry);
    QPointer<frmImport> w = runImport();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Import File Error");
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("Warning: line 3 of " + m_export + "/QUORVA.EXP could not be read:\r"
                                                "  The image number -5 is not a valid image number.\r"))
        << boxes.seen()[0].text.toStdString();
    EXPECT_EQ(storedNumbers(), QList<int>({8, 9}));
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 2 imported, 1 skipped, 0 failed");
}

// A run killed at any moment, or between a group's files and its rows, leaves at most files
// without rows and hidden copies, never rows without their file; a second run then stores every
// document of the export file with its rows.
TEST_P(ImportFileTest, ARunKilledAnywhereAndASecondRunStoreEveryDocument)
{
    const int documents = importstore::Group::mostDocuments() + 60;   // a full group and part of the next
    QByteArray file;
    QStringList names;
    for (int n = 1; n <= documents; ++n) {
        exported(n, file);
        names << mdlCommon::GetImageName(n, QString("4"));
        if (n % 7 == 0) {
            names << mdlCommon::GetImageName(n, QString("4"), QString("OR"));
            MakeDocument(m_export + "/" + names.last());
        }
    }
    writeExport(file);
    auto reset = [&] {
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& name : QDir(m_data).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_data + "/" + name);
    };
    auto runImportIn = [&](bool killAtCommit) {
        if (killAtCommit)
            importstore::Group::commitHook() = [] { ::raise(SIGKILL); };
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        runImport();
        ::_exit(0);
    };
    // Runs an import in a child process; `killAfter` (microseconds) kills it then unless it is
    // below 0. The child's run time in microseconds, or -1 when it was killed.
    auto child = [&](bool killAtCommit, int killAfter) {
        // The child opens a connection of its own. One held here would be this process's own
        // server session: a child killed on it would leave its transaction open there, or its
        // answer unread, for this process's next run.
        mdlDataAccess::EndConnection();
        QElapsedTimer t;
        t.start();
        const pid_t pid = ::fork();
        if (pid == 0)
            runImportIn(killAtCommit);
        EXPECT_GT(pid, 0);
        if (killAfter >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(killAfter));
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status))
            return qint64(-1);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return t.nsecsElapsed() / 1000;
    };

    qint64 whole = child(false, -1);
    ASSERT_GT(whole, 0);
    ASSERT_EQ(storedNumbers().size(), documents);
    QRandomGenerator rng(20261214);
    int kills = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        reset();
        const bool atCommit = round == 0;
        // A random moment in the first half of a run (a run may end before it: it is then checked alike).
        const qint64 ran = child(atCommit, atCommit ? -1 : int(rng.bounded(whole / 2)));
        if (ran < 0)
            ++kills;
        else
            whole = std::min(whole, ran);   // runs go faster now: the next kill comes sooner
        if (atCommit) {
            ASSERT_EQ(kills, 1);
        }
        // Rows only with their files.
        for (int n : storedNumbers()) {
            const QString name = mdlCommon::GetImageName(n, QString("4"));
            ASSERT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << n;
        }
        if (atCommit) {
            // The first group's files are there, whole, and its rows are not (a group ends at its
            // size or its time, whichever comes first).
            EXPECT_TRUE(storedNumbers().isEmpty());
            const QStringList placed = QDir(m_data).entryList(QDir::Files);
            EXPECT_GT(placed.size(), 0);
            EXPECT_LE(placed.size(), 2 * importstore::Group::mostDocuments());
            for (const QString& name : placed)
                ASSERT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << name.toStdString();
        }

        ScriptedPrompter boxes;
        boxes.queue(ui::vbIgnore);   // the numbers stored before the kill
        // The next run is that of another process, or of this one an hour on: either cleans the
        // folder of what the killed run left (this process cleaned it in the round before).
        sys::setCleanUpClock(qint64(::time(nullptr)) + (round + 1) * 2 * 60 * 60);
        QPointer<frmImport> w = runImport();
        sys::setCleanUpClock(std::nullopt);
        if (boxes.seen().isEmpty())
            boxes.clear();
        EXPECT_TRUE(w->txtStatus->text().endsWith(" skipped, 0 failed")) << w->txtStatus->text().toStdString();
        QList<int> all;
        for (int n = 1; n <= documents; ++n)
            all << n;
        ASSERT_EQ(storedNumbers(), all);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Info]"), documents);
        QStringList stored = QDir(m_data).entryList(QDir::Files | QDir::Hidden);
        stored.removeAll(".quorva~clean-up~stamp");   // a folder of this size says when it was cleaned
        stored.sort();
        QStringList expected = names;
        expected.sort();
        EXPECT_EQ(stored, expected);   // nothing else: no hidden copy left
        for (const QString& name : names)
            ASSERT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << name.toStdString();
        delete w.data();
    }
    EXPECT_GE(kills, 3);
}

TEST_P(ImportFileTest, MissingFilesAndUnreadableLinesAskAndTheRunGoesOn)
{
    QByteArray file;
    exported(1, file, {"H"}, false);                               // lines 1-2, no file
    file += "\"INF\",2,\"H\",\"P\",\"O\",\"V\",\"M\",#2014-05-01#\r\n";   // line 3: no IMG before it
    exported(3, file);
    file += "\r\n";   // a line break after the last line
    writeExport(file);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbRetry);
    boxes.queue(ui::vbIgnore);
    QPointer<frmImport> w = runImport();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[0].title, "File does not exist!");
    EXPECT_EQ(boxes.seen()[0].text, "Warning: " + m_export + "/TR000001.TIF does not exist!\rClick:\r"
                                    "  'RETRY' to try to import rest of files\r"
                                    "  'IGNORE' to ignore any more missing errors\r  'ABORT' to stop");
    EXPECT_EQ(boxes.seen()[1].title, "Import File Error");
    EXPECT_TRUE(boxes.seen()[1].text.startsWith("Warning: line 3 of " + m_export + "/QUORVA.EXP could not be read:"));
    EXPECT_EQ(storedNumbers(), QList<int>({3}));
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1 imported, 2 skipped, 0 failed");
    EXPECT_FALSE(w->Busy);
    EXPECT_TRUE(w->cmdImport->isEnabled());

    // Abort ends the run at once.
    exec("DELETE FROM [Info]");
    exec("DELETE FROM [Images]");
    QFile::remove(m_data + "/TR000003.TIF");
    ScriptedPrompter again;
    again.queue(ui::vbAbort);
    QTest::mouseClick(w->cmdImport, Qt::LeftButton);
    EXPECT_EQ(again.seen().size(), 1);
    EXPECT_TRUE(storedNumbers().isEmpty());
}

// A missing file is told as missing before anything else that would keep its document out: a
// number on file, a file under its name in the data folder; and with new numbers too.
TEST_P(ImportFileTest, AMissingFileIsToldBeforeATakenNumberOrAFileUnderItsName)
{
    QByteArray file;
    exported(1, file);
    exported(2, file, {"H"}, false);   // its number on file
    exported(3, file, {"H"}, false);   // a file under its name
    exported(4, file, {"H"}, false);
    exported(5, file);
    writeExport(file);
    addImage(2, "/elsewhere");
    WriteBytes(m_data + "/TR000003.TIF", "left by a killed run");
    ScriptedPrompter boxes;
    for (int i = 0; i < 3; ++i)
        boxes.queue(ui::vbRetry);
    QPointer<frmImport> w = runImport();
    ASSERT_EQ(boxes.seen().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes.seen()[i].title, "File does not exist!") << i;
        EXPECT_TRUE(boxes.seen()[i].text.startsWith(QString("Warning: %1/TR00000%2.TIF does not exist!").arg(m_export).arg(i + 2)))
            << boxes.seen()[i].text.toStdString();
    }
    EXPECT_EQ(storedNumbers(), QList<int>({1, 2, 5}));
    EXPECT_EQ(Bytes(m_data + "/TR000003.TIF"), "left by a killed run");
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 2 imported, 3 skipped, 0 failed");
    delete w.data();

    file.clear();
    exported(4, file, {"H"}, false);
    exported(5, file);
    writeExport(file);
    ScriptedPrompter renumbered;
    renumbered.queue(ui::vbRetry);
    w = runImport([](frmImport* f) { QTest::mouseClick(f->chkChgImg, Qt::LeftButton); });
    ASSERT_EQ(renumbered.seen().size(), 1);
    EXPECT_EQ(renumbered.seen()[0].title, "File does not exist!");
    EXPECT_EQ(storedNumbers().size(), 4);
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1 imported, 1 skipped, 0 failed");
}

// Texts longer than their columns are cut to the column's size, and the search twin is the
// cut text folded.
TEST_P(ImportFileTest, LongTextsAreCutToTheirColumnsAndFoldedAsCut)
{
    const QString heat = QString("HeAt-").repeated(12);   // 60 characters into 50
    QByteArray file;
    exported(1, file, {heat});
    writeExport(file);
    ScriptedPrompter boxes;
    QPointer<frmImport> w = runImport();
    EXPECT_TRUE(boxes.seen().isEmpty());
    const QList<QVariantList> stored = rows("SELECT [Heat #], [Heat # Folded], [Part #] FROM [Info]");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), heat.left(50));
    EXPECT_EQ(stored[0][1].toString(), heat.left(50).toCaseFolded());
    EXPECT_EQ(stored[0][2].toString(), "P1");
}

TEST_P(ImportFileTest, AnEmptyFileHasNothingToImport)
{
    writeExport("\r\n");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    QPointer<frmImport> w = runImport();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, m_export + "/QUORVA.EXP holds nothing to import.");
    EXPECT_TRUE(storedNumbers().isEmpty());
    EXPECT_TRUE(w->cmdImport->isEnabled());
}

TEST_P(ImportFileTest, RowsThatFailLeaveNoFileBehind)
{
    // The database refuses one entry of document 4.
    if (postgres()) {
        exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN IF NEW.\"Heat #\" = ''BAD'' THEN "
             "RAISE EXCEPTION ''refused''; END IF; RETURN NEW; END'");
        exec("CREATE TRIGGER refuse BEFORE INSERT ON [Info] FOR EACH ROW EXECUTE FUNCTION refuse()");
    } else {
        exec("CREATE TRIGGER refuse BEFORE INSERT ON Info WHEN NEW.[Heat #] = 'BAD' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    QByteArray file;
    exported(4, file, {"H", "BAD"});
    MakeDocument(m_export + "/OR000004.TIF");
    exported(5, file);
    writeExport(file);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbRetry);
    QPointer<frmImport> w = runImport();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Can't Add");
    EXPECT_TRUE(boxes.seen()[0].text.contains("refused"));
    EXPECT_EQ(storedNumbers(), QList<int>({5}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Info] WHERE [Image #] = 4"), 0);
    EXPECT_FALSE(QFile::exists(m_data + "/TR000004.TIF"));
    EXPECT_FALSE(QFile::exists(m_data + "/OR000004.TIF"));
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1 imported, 0 skipped, 1 failed");
}

TEST_P(ImportFileTest, RowsThatFailInAGroupTakeOnlyTheirDocumentOut)
{
    // Documents go in many at a time. The database refuses document 4's entry as it is written,
    // or (PostgreSQL) only when the group is committed, which sends the whole group through the
    // one-document way again.
    struct Case {
        const char* what;
        const char* trigger;
    };
    std::vector<Case> cases = {{"at the row", nullptr}};
    if (postgres()) {
        exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN IF NEW.\"Heat #\" = ''BAD'' THEN "
             "RAISE EXCEPTION ''refused''; END IF; RETURN NEW; END'");
        cases[0].trigger = "CREATE TRIGGER refuse BEFORE INSERT ON [Info] FOR EACH ROW EXECUTE FUNCTION refuse()";
        cases.push_back({"at the commit", "CREATE CONSTRAINT TRIGGER refuse AFTER INSERT ON [Info] DEFERRABLE "
                                          "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse()"});
    } else {
        cases[0].trigger = "CREATE TRIGGER refuse BEFORE INSERT ON Info WHEN NEW.[Heat #] = 'BAD' BEGIN "
                           "SELECT RAISE(ABORT, 'refused'); END";
    }
    QByteArray file;
    for (int n = 1; n <= 6; ++n)
        exported(n, file, n == 4 ? QStringList{"H", "BAD"} : QStringList{"H"});
    MakeDocument(m_export + "/OR000004.TIF");
    MakeDocument(m_export + "/OR000002.TIF");
    writeExport(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(c.trigger);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbRetry);
        QPointer<frmImport> w = runImport();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "Can't Add");
        EXPECT_TRUE(boxes.seen()[0].text.contains("refused"));
        EXPECT_EQ(storedNumbers(), QList<int>({1, 2, 3, 5, 6}));
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Info]"), 5);
        for (int n : {1, 2, 3, 5, 6}) {
            const QString name = mdlCommon::GetImageName(n, QString("4"));
            EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << n;
        }
        EXPECT_EQ(Bytes(m_data + "/OR000002.TIF"), Bytes(m_export + "/OR000002.TIF"));
        // Nothing of document 4, and no copy left waiting beside the documents.
        QStringList left = QDir(m_data).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        EXPECT_EQ(left, QStringList({"OR000002.TIF", "TR000001.TIF", "TR000002.TIF", "TR000003.TIF", "TR000005.TIF",
                                     "TR000006.TIF"}));
        EXPECT_EQ(w->txtStatus->text(), "Importing finished: 5 imported, 0 skipped, 1 failed");
        exec("DROP TRIGGER refuse" + QString(postgres() ? " ON [Info]" : ""));
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& name : QDir(m_data).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_data + "/" + name);
    }
}

// A group whose rows are refused at its end goes in one document at a time; when two of them are
// refused and the first box is answered Abort, both are counted as failed, not imported.
TEST_P(ImportFileTest, AbortAfterAGroupGaveDocumentsBackCountsEveryOneOfThem)
{
    if (!postgres())
        GTEST_SKIP() << "a refusal at the end of a group needs constraints the commit checks (PostgreSQL)";
    exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN IF NEW.\"Heat #\" = ''BAD'' THEN "
         "RAISE EXCEPTION ''refused''; END IF; RETURN NEW; END'");
    exec("CREATE CONSTRAINT TRIGGER refuse AFTER INSERT ON [Info] DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
         "EXECUTE FUNCTION refuse()");
    QByteArray file;
    for (int n = 1; n <= 6; ++n)
        exported(n, file, {n == 2 || n == 4 ? "BAD" : "H"});
    writeExport(file);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbAbort);
    QPointer<frmImport> w = runImport();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Can't Add");
    EXPECT_EQ(storedNumbers(), QList<int>({1, 3, 5, 6}));
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 4 imported, 0 skipped, 2 failed");
    for (const char* name : {"TR000002.TIF", "TR000004.TIF"})
        EXPECT_FALSE(QFile::exists(m_data + "/" + name)) << name;
}

// Two workstations import the same export file: the second starts once the first's files are in
// place and while its rows wait for their commit. The database decides who owns each number
// before any file under it is touched: the first's documents stay whole, files included, and the
// second stores none of them and says so.
TEST_P(ImportFileTest, ASecondImportOfTheSameNumbersLeavesTheFirstsDocumentsWhole)
{
    QByteArray file;
    for (int n = 1; n <= 3; ++n)
        exported(n, file);
    MakeDocument(m_export + "/OR000002.TIF");
    writeExport(file);
    mdlDataAccess::EndConnection();   // the first import, in a process of its own, opens its own
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its commit waits long enough for the second import to reach every document.
        importstore::Group::commitHook() = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        QPointer<frmImport> first = runImport();
        ::_exit(first->txtStatus->text() == "Importing finished: 3 imported, 0 skipped, 0 failed" ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(m_data + "/TR000003.TIF") && waited.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(QFile::exists(m_data + "/TR000003.TIF"));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbIgnore);
    QPointer<frmImport> w = runImport();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first import did not store all three";
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Can't Add");
    EXPECT_TRUE(boxes.seen()[0].text.contains("Image number 1 is already on file.")) << boxes.seen()[0].text.toStdString();
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 0 imported, 3 skipped, 0 failed");
    EXPECT_EQ(storedNumbers(), QList<int>({1, 2, 3}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Info]"), 3);
    for (const char* name : {"TR000001.TIF", "TR000002.TIF", "TR000003.TIF", "OR000002.TIF"})
        EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << name;
}

// An original copy left in the data folder under the name of a document that comes without one
// (a delete of the old version killed halfway) goes when the document is stored, in a run of many
// documents as for one alone: the viewer would show it as this document's original.
TEST_P(ImportFileTest, ALeftOriginalGoesWithTheDocumentThatHasNone)
{
    QByteArray file;
    for (int n = 1; n <= 3; ++n)
        exported(n, file);
    MakeDocument(m_export + "/OR000003.TIF", 2);
    writeExport(file);
    for (const char* left : {"OR000002.TIF", "OR000003.TIF"})
        MakeDocument(m_data + "/" + left, 5);
    ScriptedPrompter boxes;
    QPointer<frmImport> w = runImport();
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 3 imported, 0 skipped, 0 failed");
    EXPECT_FALSE(QFile::exists(m_data + "/OR000002.TIF"));
    EXPECT_EQ(Bytes(m_data + "/OR000003.TIF"), Bytes(m_export + "/OR000003.TIF"));
    EXPECT_FALSE(QFile::exists(m_data + "/OR000001.TIF"));
}

// A document deleted while an import brings in a document of its number, each in a process of its
// own, the one that comes first paused between its steps while the other goes on: whichever comes
// first, every row that stays has its own file, and a document imported is stored whole.
TEST_P(ImportFileTest, ADeleteAndAnImportOfOneNumberLeaveEveryRowItsFile)
{
    QByteArray file;
    exported(8, file);
    writeExport(file);
    const QString imported = m_export + "/TR000008.TIF", stored = m_data + "/TR000008.TIF";
    for (const bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "the delete first" : "the import first");
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& name : QDir(m_data).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_data + "/" + name);
        if (deleteFirst) {
            // The document the delete is for, with an original copy.
            addImage(8, m_data);
            addEntry("OLD", "P", " ", " ", " ", "2014-05-01 00:00:00", 8);
            MakeDocument(stored, 3);
            MakeDocument(m_data + "/OR000008.TIF", 3);
        }
        mdlDataAccess::EndConnection();   // each process opens its own
        ChildProcess first([&](ChildProcess& me) {
            if (deleteFirst) {
                DocumentDeletionHook() = [&](const QString& step) {
                    if (step == "Set aside") {
                        me.tell('p');
                        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                    }
                };
                return DeleteDocument(8, false, false) == DocumentDeletion::Deleted ? 0 : 1;
            }
            importstore::Group::commitHook() = [&] {
                me.tell('p');
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            };
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            QPointer<frmImport> w = runImport();
            return w->txtStatus->text() == "Importing finished: 1 imported, 0 skipped, 0 failed" ? 0 : 1;
        });
        ASSERT_EQ(first.heard(), 'p');
        if (deleteFirst) {
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            QPointer<frmImport> w = runImport();
            EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1 imported, 0 skipped, 0 failed");
            delete w.data();
        } else {
            EXPECT_NE(DeleteDocument(8, false, false), DocumentDeletion::Failed);
        }
        EXPECT_EQ(first.exitCode(), 0);
        for (const int n : storedNumbers()) {
            ASSERT_EQ(n, 8);
            EXPECT_EQ(Bytes(stored), Bytes(imported)) << "the imported document's file";
            EXPECT_FALSE(QFile::exists(m_data + "/OR000008.TIF")) << "it has no original copy";
            EXPECT_EQ(rows("SELECT [Heat #] FROM [Info]"), QList<QVariantList>{{"H"}});
        }
        if (deleteFirst)
            EXPECT_EQ(storedNumbers(), QList<int>{8}) << "the import comes after the delete";
    }
}

// A delete killed once it has set the document's files aside, before its commit and after it: the
// next import into the folder (another document) puts the files back where the rows stand and
// removes them where the rows are gone. A file put under the document's name meanwhile keeps it,
// and the set-aside file stays beside it.
TEST_P(ImportFileTest, AKilledDeleteIsSettledByTheNextImport)
{
    QByteArray file;
    exported(3, file);
    writeExport(file);
    const auto clock = qScopeGuard([] { sys::setCleanUpClock(std::nullopt); });
    qint64 later = qint64(std::time(nullptr));
    for (const QString step : {"Set aside", "Committed", "Set aside, a file under the name"}) {
        SCOPED_TRACE(step.toStdString());
        const bool committed = step == "Committed", taken = step.contains("under the name");
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& name : QDir(m_data).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_data + "/" + name);
        addImage(8, m_data);
        addEntry("OLD", "P", " ", " ", " ", "2014-05-01 00:00:00", 8);
        MakeDocument(m_data + "/TR000008.TIF", 3);
        MakeDocument(m_data + "/OR000008.TIF", 2);
        const QByteArray document = Bytes(m_data + "/TR000008.TIF"), original = Bytes(m_data + "/OR000008.TIF");
        mdlDataAccess::EndConnection();   // the child opens its own
        ChildProcess killed([&](ChildProcess&) {
            DocumentDeletionHook() = [&](const QString& at) {
                if (step.startsWith(at))
                    ::raise(SIGKILL);
            };
            DeleteDocument(8, false, false);
            return 0;
        });
        killed.exitCode();
        ASSERT_EQ(storedNumbers(), committed ? QList<int>{} : QList<int>{8});
        ASSERT_FALSE(QFile::exists(m_data + "/TR000008.TIF"));
        if (taken)
            WriteBytes(m_data + "/TR000008.TIF", "another file");

        later += 2 * 60 * 60;   // a run an hour after this process's last reads the folder again
        sys::setCleanUpClock(later);
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        QPointer<frmImport> w = runImport();
        EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1 imported, 0 skipped, 0 failed");
        delete w.data();
        EXPECT_EQ(storedNumbers(), committed ? QList<int>{3} : QList<int>({3, 8}));
        const QStringList listing = QDir(m_data).entryList(QDir::Files | QDir::Hidden);
        if (committed) {
            EXPECT_FALSE(QFile::exists(m_data + "/TR000008.TIF")) << listing.join(", ").toStdString();
            EXPECT_FALSE(QFile::exists(m_data + "/OR000008.TIF")) << listing.join(", ").toStdString();
        } else {
            EXPECT_EQ(Bytes(m_data + "/TR000008.TIF"), taken ? QByteArray("another file") : document)
                << listing.join(", ").toStdString();
            EXPECT_EQ(Bytes(m_data + "/OR000008.TIF"), original) << listing.join(", ").toStdString();
        }
        QStringList aside;
        for (const QString& entry : listing)
            if (entry.contains("000008.TIF") && entry.startsWith(".quorva~") && !entry.endsWith("~lock"))
                aside << m_data + "/" + entry;
        if (taken) {
            ASSERT_EQ(aside.size(), 1) << listing.join(", ").toStdString();
            EXPECT_EQ(Bytes(aside[0]), document);
        } else {
            EXPECT_TRUE(aside.isEmpty()) << aside.join(", ").toStdString();
        }
    }
}

// Variants of a killed delete the settling must tell apart. A delete of document 8 in the folder
// `folder` is killed after it set the files aside (and, for some, after its commit); the next
// import into the data folder settles what it left:
//  - a document filed in a folder other than the data folder (moved there): its row stands, so
//    its file must be back under its name, or the row names a file that is nowhere to be seen;
//  - a committed delete after which number 8 came back as another document (a PDF, or a TIF in
//    another folder): the set-aside file is the gone document's, and must not come back as a
//    TR000008.TIF that no row names.
TEST_P(ImportFileTest, AKilledDeleteIsSettledOnlyForTheRowThatOwnedItsFile)
{
    QByteArray file;
    exported(3, file);
    writeExport(file);
    const auto clock = qScopeGuard([] { sys::setCleanUpClock(std::nullopt); });
    qint64 later = qint64(std::time(nullptr));
    const QString elsewhere = m_inst.path("elsewhere");
    QDir().mkpath(elsewhere);
    struct Case {
        const char* name;
        bool inElsewhere;     // the deleted document was filed away from the data folder
        const char* killAt;   // the delete's step at which it is killed
        const char* reType;   // "" or the type of the document stored under number 8 afterwards
        bool reElsewhere;     // ... and whether it is stored away from the data folder
    };
    const Case cases[] = {
        {"row stands, filed elsewhere", true, "Set aside", "", false},
        {"number 8 re-made as a PDF", false, "Committed", "P", false},
        {"number 8 re-made as a TIF elsewhere", false, "Committed", "4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& dir : {m_data, elsewhere})
            for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(dir + "/" + name);
        const QString folder = c.inElsewhere ? elsewhere : m_data;
        addImage(8, folder);
        addEntry("OLD", "P", " ", " ", " ", "2014-05-01 00:00:00", 8);
        MakeDocument(folder + "/TR000008.TIF", 3);
        const QByteArray document = Bytes(folder + "/TR000008.TIF");
        mdlDataAccess::EndConnection();   // the child opens its own
        const QString killAt = c.killAt;
        ChildProcess killed([&](ChildProcess&) {
            DocumentDeletionHook() = [&](const QString& at) {
                if (at == killAt)
                    ::raise(SIGKILL);
            };
            DeleteDocument(8, false, false);
            return 0;
        });
        killed.exitCode();
        ASSERT_FALSE(QFile::exists(folder + "/TR000008.TIF"));
        const QString reFolder = c.reElsewhere ? elsewhere : m_data;
        if (*c.reType) {
            // Another workstation stores a new document 8 before anyone settles the old one.
            addImage(8, reFolder, c.reType);
            addEntry("NEW", "P", " ", " ", " ", "2014-06-01 00:00:00", 8);
            MakeDocument(reFolder + (QString(c.reType) == "P" ? "/TR000008.PDF" : "/TR000008.TIF"), 1);
        }
        mdlDataAccess::EndConnection();

        later += 2 * 60 * 60;   // a run an hour after this process's last reads the folders again
        sys::setCleanUpClock(later);
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        QPointer<frmImport> w = runImport();
        delete w.data();
        const QStringList listing = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        if (!*c.reType) {
            EXPECT_EQ(Bytes(folder + "/TR000008.TIF"), document) << listing.join(", ").toStdString();
        } else {
            // The gone document's file is no document of the new row: it is not put back.
            if (reFolder != m_data || QString(c.reType) == "P")
                EXPECT_FALSE(QFile::exists(m_data + "/TR000008.TIF")) << listing.join(", ").toStdString();
        }
    }
}

// The database goes away in the middle of a run (the server ends every session and takes no new
// one; the SQLite file takes no more writes): one box, the run stops, and the count says what was
// stored. Once the database is back, a second run stores the rest, taking up the files the first
// left without rows.
TEST_P(ImportFileTest, ADatabaseThatGoesAwayIsOneBoxAndTheCountSaysWhatWasStored)
{
    const int documents = 12;
    QByteArray file;
    for (int n = 1; n <= documents; ++n)
        exported(n, file);
    writeExport(file);
    // Document 1 goes in on its own (a file lies under its name), before the database goes.
    WriteBytes(m_data + "/TR000001.TIF", "left by a killed run");
    const QString database = postgresDatabase();
    bool away = false;
    auto takeAway = [&] {
        if (postgres()) {
            ASSERT_TRUE(serverExec("ALTER DATABASE " + database + " ALLOW_CONNECTIONS false"));
            ASSERT_TRUE(serverExec("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = '" +
                                   database + "'"));
        } else {
            away = QProcess::execute("chattr", {"+i", g.DatabasePath}) == 0;
            return;
        }
        away = true;
    };
    auto bringBack = [&] {
        if (!away)
            return;
        if (postgres())
            serverExec("ALTER DATABASE " + database + " ALLOW_CONNECTIONS true");
        else
            QProcess::execute("chattr", {"-i", g.DatabasePath});
        away = false;
    };
    auto atTheEnd = qScopeGuard(bringBack);
    bool tried = false;
    LongRun::stepHook() = [&](int done) {
        if (done == 5 && !tried) {
            tried = true;
            takeAway();
        }
    };
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    QPointer<frmImport> w = runImport();
    LongRun::stepHook() = nullptr;
    if (!away)
        GTEST_SKIP() << "the database file cannot be made to refuse writes here (chattr)";
    bringBack();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].style, ui::vbOKOnly | ui::vbCritical);
    EXPECT_TRUE(boxes.seen()[0].text.contains("StoreDocument")) << boxes.seen()[0].text.toStdString();
    const QList<int> stored = storedNumbers();
    // "Importing finished: <imported> imported, <skipped> skipped, <failed> failed"
    const QStringList tally = w->txtStatus->text().split(' ');
    ASSERT_EQ(tally.size(), 8) << w->txtStatus->text().toStdString();
    EXPECT_EQ(tally[2].toInt(), stored.size()) << w->txtStatus->text().toStdString();
    EXPECT_EQ(tally[4].toInt(), 0);
    EXPECT_GE(tally[6].toInt(), 1);
    EXPECT_LE(stored.size() + tally[6].toInt(), documents);
    EXPECT_TRUE(stored.contains(1));
    for (int n : stored) {
        const QString name = mdlCommon::GetImageName(n, QString("4"));
        EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << n;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Info]"), stored.size());
    delete w.data();

    ScriptedPrompter again;
    again.queue(ui::vbIgnore);   // the numbers stored before
    w = runImport();
    QList<int> all;
    for (int n = 1; n <= documents; ++n)
        all << n;
    EXPECT_EQ(storedNumbers(), all);
    EXPECT_EQ(w->txtStatus->text(), QString("Importing finished: %1 imported, %2 skipped, 0 failed")
                                         .arg(documents - stored.size())
                                         .arg(stored.size()));
    for (int n : all) {
        const QString name = mdlCommon::GetImageName(n, QString("4"));
        EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << n;
    }
}

TEST_P(ImportFileTest, CancelStopsBetweenDocuments)
{
    QByteArray file;
    for (int n = 1; n <= 4; ++n)
        exported(n, file);
    writeExport(file);
    ScriptedPrompter boxes;
    QPointer<frmImport> w;
    LongRun::stepHook() = [&](int done) {
        if (done == 2)
            QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
    };
    w = new frmImport();
    w->txtImportFile->setText(m_export + "/QUORVA.EXP");
    w->txtImportDir->setText(m_export);
    w->txtDataDir->setText(m_data);
    QTest::mouseClick(w->cmdImport, Qt::LeftButton);
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(storedNumbers(), QList<int>({1, 2}));
    EXPECT_FALSE(w->Cancelled);
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 2 imported, 0 skipped, 0 failed");
}

TEST_P(ImportFileTest, FieldRules)
{
    WriteBytes(m_export + "/quorva.exp", "");
    WriteBytes(m_export + "/x.exp.exp", "");
    mdlCommon::PutIni(g.IniFile, "Info", "ImportDir", m_export);
    ScriptedPrompter boxes;
    frmImport w;
    EXPECT_EQ(w.txtImportFile->text(), m_export + "/quorva.exp");   // as the folder spells it
    EXPECT_EQ(w.txtDataDir->text(), m_data);

    struct Increment {
        const char* text;
        qint32 value;
        const char* shown;
        bool renumberEnabled;
    };
    for (const Increment& c : {Increment{"999999", 999999, "999999", false}, Increment{"1000000", 0, "", true},
                               Increment{"-5", 0, "", true}, Increment{"12abc", 12, "12abc", false},
                               Increment{"", 0, "", true}}) {
        SCOPED_TRACE(c.text);
        w.txtIncrement->setText(c.text);
        EXPECT_EQ(w.Increment, c.value);
        EXPECT_EQ(w.txtIncrement->text(), c.shown);
        EXPECT_EQ(w.chkChgImg->isEnabled(), c.renumberEnabled);
    }
    w.txtIncrement->setText("5");
    w.chkChgImg->setEnabled(true);
    QTest::mouseClick(w.chkChgImg, Qt::LeftButton);
    EXPECT_EQ(w.txtIncrement->text(), "");
    EXPECT_FALSE(w.txtIncrement->isEnabled());

    for (const auto& [file, enabled] : {std::pair{m_export + "/quorva.exp", true}, {m_export + "/x.exp.exp", false},
                                        {m_export + "/missing.exp", false}, {m_export + "/quorva.EXP", false}}) {
        w.txtImportFile->setText(file);
        EXPECT_EQ(w.cmdImport->isEnabled(), enabled) << file.toStdString();
    }
}

// The import offers the file the Export window writes in the import folder, ready to import,
// and the browser opens in that folder when the file text names nothing.
TEST_P(ImportFileTest, TheExportsOwnFileIsOfferedAndBrowsedFrom)
{
    WriteBytes(m_export + "/QUORVA.EXP", "");
    mdlCommon::PutIni(g.IniFile, "Info", "ImportDir", m_export);
    ScriptedPrompter boxes;
    frmImport w;
    EXPECT_EQ(w.txtImportFile->text(), m_export + "/QUORVA.EXP");
    EXPECT_TRUE(w.cmdImport->isEnabled());

    w.txtImportFile->setText(m_export + "/gone.exp");
    boxes.queueText(m_export + "/QUORVA.EXP");
    w.cmdImportFile->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].defaultText, m_export);
    EXPECT_EQ(w.txtImportFile->text(), m_export + "/QUORVA.EXP");
}

QUORVA_BOTH_ENGINES(ImportFileTest);

} // namespace
