// The Import window: a round trip through the export window, the three numbering choices, the
// field rules and the questions of a run. Runs that fail: import_failures_test.cpp; an import
// beside a delete or another import: import_delete_test.cpp.

#include "tests/batch/import_file_fixture.h"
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

// Stores a thousand documents with varied fields, exports them, empties the tables and imports the
// export file. The rows read before and after must be equal, and so must the bytes of every file.
TEST_P(ImportFileTest, RoundTripOfAThousandDocuments)
{
    const QString source = m_inst.path("source");
    QDir().mkpath(source);
    const int documents = 1000;
    OpenConnection();
    // One transaction holds all 3000 inserts, and the commit after the loop ends it. Without it
    // each insert would be a transaction of its own.
    SharedConnection().transaction();
    for (int i = 1; i <= documents; ++i) {
        // The numbers run 103, 106, up to 3100. The gaps show that the exported numbers are kept
        // and not counted anew.
        const qint32 number = 100 + 3 * i;
        const QString type = i % 5 == 0 ? "P" : "4";
        dtvImage = ImageRec();
        dtvImage.ImageNo = number;
        dtvImage.Path = source;
        dtvImage.VolumeID = "SRC";
        // Odd documents get a time of day and even ones midnight, so dates with and without a time
        // both make the trip. The two entries below differ in the same way.
        dtvImage.EntryDate = QDateTime(QDate(2013, 1, 1).addDays(i), i % 2 ? QTime(13, i % 60, 7) : QTime());
        // The sizes take turns, and one of them is a single blank, which must come back as a blank
        // and not as an empty text.
        dtvImage.Size = QStringList({" ", "A", "G"})[i % 3];
        dtvImage.Type = type;
        ASSERT_TRUE(AddImage(false, true));
        for (int e = 0; e < 2; ++e) {
            dtvInfo = InfoRec();
            dtvInfo.ImageNo = number;
            dtvInfo.Heat = QString("H%1-%2").arg(i).arg(e);
            // The comma here, the double quotes in the P/O and the accented letter in the vendor
            // are the characters a quoted, comma-separated text file could lose or split on.
            dtvInfo.Part = QString("P,%1").arg(i);
            dtvInfo.PO = e ? QString("PO \"%1\"").arg(i) : QString("PO%1").arg(i);
            dtvInfo.Vend = "Caf\u00e9";
            dtvInfo.Mfg = i % 7 ? "M" : " ";
            dtvInfo.EntryDate = QDateTime(QDate(2014, 2, 1).addDays(i % 300), e ? QTime(9, 30, i % 60) : QTime());
            ASSERT_TRUE(AddInfo(false, true));
        }
        MakeDocument(mdlCommon::GetPath(source, mdlCommon::GetImageName(number, type)), 1 + i % 3);
        // Every fourth document also has an original under the OR prefix, 250 in all, which must
        // travel with it.
        if (i % 4 == 0)
            MakeDocument(mdlCommon::GetPath(source, mdlCommon::GetImageName(number, type, QString("OR"))), 1);
    }
    ASSERT_TRUE(SharedConnection().commit());
    CloseConnection();

    // Path and volume are left out because the import changes them; they are checked on their own
    // further down. The sort orders make the two readings comparable row by row.
    const QString images = "SELECT [Image #], [Entry Date], [Size], [Type] FROM [Images] ORDER BY [Image #]";
    const QString entries = "SELECT [Image #], [Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date] "
                            "FROM [Info] ORDER BY [Image #], [Heat #]";
    const auto imagesBefore = rows(images), entriesBefore = rows(entries);
    ASSERT_EQ(imagesBefore.size(), documents);

    g.FindCriteria = mdlCommon::Criteria();
    {
        // The prompter lives only as long as the export, so the boxes checked after the import are
        // the import's alone.
        ScriptedPrompter boxes;
        auto* e = new frmExport();
        e->txtExportDir->setText(m_export);
        QTest::mouseClick(e->cmdExport, Qt::LeftButton);
        // No event loop runs here, so a deletion the window has posted for itself is carried out
        // by this call, while the prompter still stands.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(QFile::exists(m_export + "/QUORVA.EXP"));
    // With the tables empty no number is taken, and whatever the later queries find was put there
    // by the import.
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
    // The source folder was not touched by the import, so it serves as the reference for what the
    // data folder must hold.
    for (const QString& name : QDir(source).entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(source + "/" + name));
        originals += name.startsWith("OR");
    }
    EXPECT_EQ(originals, documents / 4);
    // 1000 documents and 250 originals make 1250 files. An exact count also shows that no working
    // copy was left beside them.
    EXPECT_EQ(QDir(m_data).entryList(QDir::Files).size(), documents + documents / 4);
    // The run keeps the folder and the file it used in the settings file.
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ImportDir"), m_export);
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ImportFile"), m_export + "/QUORVA.EXP");
}

// Runs the same two-document export file three times, each time from empty tables and an empty
// data folder, with only the numbering set differently in the window.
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
    // Documents 7 and 8 keep their numbers, become 107 and 108 with an increment of 100, or follow
    // the highest number on file, 500, as 501 and 502.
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
        // The row added for 500 is expected as well. It sorts after 7 and 107 but before 501,
        // hence the sort.
        QList<int> expected{c.numbers[0], c.numbers[1], 500};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(storedNumbers(), expected);
        // The first document was exported with two heats and the second with one, so the counts
        // show that entries followed their own document to its new number.
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Info] WHERE [Image #] = ?", {c.numbers[0]}), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Info] WHERE [Image #] = ?", {c.numbers[1]}), 1);
        // The file in the export folder keeps its exported name, TR000007.TIF, whatever number the
        // document is stored under.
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
        // The old lines carry the heat OLD and a date in 2010, so one that survives is easy to
        // tell from this run's NEW heats.
        old += "\"IMG\"," + QByteArray::number(n) + ",#2010-01-01#,\" \",\"4\"\r\n\"INF\"," + QByteArray::number(n) +
               ",\"OLD\",\"P\",\"O\",\"V\",\"M\",#2010-01-01#\r\n";
        // One page here against two in the source folder: comparing the bytes at the end shows
        // whether the export replaced the old file.
        MakeDocument(mdlCommon::GetPath(m_export, mdlCommon::GetImageName(n, QString("4"))), 1);   // the old file
    }
    // Document 50 is in the old file only. It has no row, so the export cannot write it again and
    // its old lines have to be kept.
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
    // Four documents: 1, 2 and 3 once each from this run, and 50 from the old file.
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
    // Document 50 is dated 2014-05-01, so only a date taken from the replaced 2010 lines could be
    // counted here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Images] WHERE [Entry Date] < ?", {QDateTime(QDate(2014, 1, 1), QTime())}), 0);
    for (const qint32 n : {1, 2, 3}) {
        const QString name = mdlCommon::GetImageName(n, QString("4"));
        EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(source + "/" + name)) << n;
    }
}

// Sets a file without a row against a file with one. The first does not keep a document out and is
// overwritten; the second belongs to a stored document, so the import asks and leaves it alone.
TEST_P(ImportFileTest, ATakenNumberIsSkippedAndAFileWithoutItsRowIsReplaced)
{
    QByteArray file;
    exported(7, file);
    exported(8, file);
    exported(9, file);
    writeExport(file);
    // Only 8 comes with an original. Its leftover OR file must therefore be replaced, while the
    // one of 7 must disappear, or 7 would show an original that is not its own.
    MakeDocument(m_export + "/OR000008.TIF");
    // 7 and 8: files without rows, as a run killed before its commit (or a delete killed before
    // its files) leaves them; 9: a stored document.
    WriteBytes(m_data + "/TR000007.TIF", "left by a killed run");
    WriteBytes(m_data + "/OR000007.TIF", "left by a killed run");
    WriteBytes(m_data + "/OR000008.TIF", "left by a killed run");
    addImage(9, m_data);
    WriteBytes(m_data + "/TR000009.TIF", "stored");
    ScriptedPrompter boxes;
    // One answer is queued, for document 9. Documents 7 and 8 must go in without a question.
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
    // The row for 9 was added without entries, so a count of 0 shows that the skipped document's
    // INF line was not attached to it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Info] WHERE [Image #] = 9"), 0);
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 2 imported, 1 skipped, 0 failed");
}

// Numbers on file and numbers the run has just stored are taken alike, wherever they fall in the
// run and whatever the increment; the boxes come in the file's order. Each taken number finds the
// documents before it whole in their group, which goes in as one (7 and 8, then 10).
TEST_P(ImportFileTest, NumbersOnFileAndNumbersStoredByTheRunAreTaken)
{
    int groups = 0;
    // Counts the groups as they are committed. The hook is a global and refers to a local
    // variable, so the scope guard removes it even when an ASSERT leaves the case early.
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
        // The file grows with each document, so its size gives every entry a different heat. The
        // second 7 and the second 8 repeat numbers used earlier in the same file.
        for (const qint32 n : {7, 8, 7, 9, 10, 8, 11})
            exported(n, file, {"H" + QString::number(file.size())});
        writeExport(file);
        // 9 and 11 are on file under the numbers they get after the increment: 9 and 11 in the
        // first round, 109 and 111 in the second.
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
        // The order of the file: the second 7, then 9, the second 8 and 11. The first 7, the first
        // 8 and 10 raise no box.
        const qint32 taken[] = {7, 9, 8, 11};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(boxes.seen()[i].text.contains(QString("Image number %1 is already on file.").arg(taken[i] + increment)))
                << boxes.seen()[i].text.toStdString();
        const QList<int> numbers{7 + increment, 8 + increment, 9 + increment, 10 + increment, 11 + increment};
        EXPECT_EQ(storedNumbers(), numbers);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Info]"), 3);   // the first 7, 8 and 10
        EXPECT_EQ(w->txtStatus->text(), "Importing finished: 3 imported, 4 skipped, 0 failed");
        // The second 7 ends the group of 7 and 8, and the second 8 ends the group of 10. The
        // numbers 9 and 11 find no document waiting, so they add no group.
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
    // The child opens the rsync file for writing, says so, and then waits for a message with the
    // file still open. Its exit code is 0 only if the open succeeded.
    ChildProcess rsync([&](ChildProcess& me) {
        const int fd = ::open(QFile::encodeName(m_data + "/.TR000123.TIF.AbC123").constData(), O_WRONLY);
        me.tell('o');
        me.heard();
        return fd < 0;
    });
    // Waits until the child holds the file, as otherwise the import could run before it was open.
    ASSERT_EQ(rsync.heard(), 'o');
    auto hidden = [&] {
        QStringList names = QDir(m_data).entryList({".*"}, QDir::Files | QDir::Hidden);
        // Quorva's own lock files are hidden too and may stay after a run, so they are not counted
        // among the names compared.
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
    // The run ended on the empty export file, so even the killed writer's copy is still there.
    EXPECT_EQ(hidden(), before);

    QByteArray file;
    exported(8, file);
    writeExport(file);
    {
        ScriptedPrompter boxes;
        // Moves the clean-up's clock a year ahead, so the files written a moment ago count as a
        // year old. It is put back straight after the run because it holds for the whole process.
        sys::setCleanUpClock(qint64(::time(nullptr)) + 365 * 24 * 60 * 60);
        delete runImport().data();
        sys::setCleanUpClock(std::nullopt);
    }
    // The killed writer's copy is gone, and the others stay although they are hidden, old and
    // named much like working copies.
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

TEST_P(ImportFileTest, MissingFilesAndUnreadableLinesAskAndTheRunGoesOn)
{
    QByteArray file;
    exported(1, file, {"H"}, false);                               // lines 1-2, no file
    file += "\"INF\",2,\"H\",\"P\",\"O\",\"V\",\"M\",#2014-05-01#\r\n";   // line 3: no IMG before it
    exported(3, file);
    file += "\r\n";   // a line break after the last line
    writeExport(file);
    ScriptedPrompter boxes;
    // Answers in the order of the file: Retry for the missing file of document 1, Ignore for the
    // stray INF line. Either lets the run go on to document 3.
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
    // The two skipped are document 1 and the INF line without an image. The empty last line is not
    // counted.
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1 imported, 2 skipped, 0 failed");
    EXPECT_FALSE(w->Busy);
    EXPECT_TRUE(w->cmdImport->isEnabled());

    // Abort ends the run at once.
    exec("DELETE FROM [Info]");
    exec("DELETE FROM [Images]");
    QFile::remove(m_data + "/TR000003.TIF");
    ScriptedPrompter again;
    again.queue(ui::vbAbort);
    // The same window runs again, which also shows that it is usable after a run. Document 1 is
    // missing first, so Abort there keeps document 3 from being stored.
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
    // The boxes name documents 2, 3 and 4, hence i + 2. None of them speaks of a taken number,
    // though 2 has one.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes.seen()[i].title, "File does not exist!") << i;
        EXPECT_TRUE(boxes.seen()[i].text.startsWith(QString("Warning: %1/TR00000%2.TIF does not exist!").arg(m_export).arg(i + 2)))
            << boxes.seen()[i].text.toStdString();
    }
    // 2 is the row added above, not an import; the run itself stored 1 and 5.
    EXPECT_EQ(storedNumbers(), QList<int>({1, 2, 5}));
    // A leftover file is replaced only when there is a document to put in its place, so here it
    // stays as it was.
    EXPECT_EQ(Bytes(m_data + "/TR000003.TIF"), "left by a killed run");
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 2 imported, 3 skipped, 0 failed");
    delete w.data();

    file.clear();
    exported(4, file, {"H"}, false);
    exported(5, file);
    writeExport(file);
    ScriptedPrompter renumbered;
    renumbered.queue(ui::vbRetry);
    // With new numbers the exported number no longer decides the stored one, yet the missing file
    // is still looked for under its exported name.
    w = runImport([](frmImport* f) { QTest::mouseClick(f->chkChgImg, Qt::LeftButton); });
    ASSERT_EQ(renumbered.seen().size(), 1);
    EXPECT_EQ(renumbered.seen()[0].title, "File does not exist!");
    // Three rows from the first run and one more for document 5, stored again under a new number.
    EXPECT_EQ(storedNumbers().size(), 4);
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1 imported, 1 skipped, 0 failed");
}

// Texts longer than their columns are cut to the column's size, and the search twin is the
// cut text folded.
TEST_P(ImportFileTest, LongTextsAreCutToTheirColumnsAndFoldedAsCut)
{
    // The mixed case makes the folded text differ from the stored one. Fifty characters are
    // exactly ten repeats of the five-letter piece.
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
    // Folding comes after cutting: the twin has to match the text that is stored, not the longer
    // text in the file.
    EXPECT_EQ(stored[0][1].toString(), heat.left(50).toCaseFolded());
    EXPECT_EQ(stored[0][2].toString(), "P1");
}

// A file with nothing but a line break gets one box and no finished run, and the window can be
// used again at once.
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

// A data folder no workstation kept documents in before: the run lists it among the site's, so
// another workstation of the site opens what was imported; where the list cannot be written,
// nothing is stored in it and the box says why.
TEST_P(ImportFileTest, ANewDataFolderIsListedForTheSiteFirst)
{
    QByteArray file;
    exported(31, file);
    exported(32, file);
    writeExport(file);
    // newFolder() checks that the folder is not yet on the site's list, so if the second
    // installation finds the documents, this run listed it.
    const QString folder = newFolder("imported");
    {
        ScriptedPrompter boxes;
        QPointer<frmImport> w = runImport([&](frmImport* f) { f->txtDataDir->setText(folder); });
        EXPECT_EQ(w->txtStatus->text(), "Importing finished: 2 imported, 0 skipped, 0 failed");
    }
    // Looks the documents up with another settings file and data folder, so they can be found only
    // through the server settings both share.
    expectFoundBySecondInstallation({31, 32});

    // A folder whose name no settings file can hold (a line break in it): it cannot be listed.
    const QString unlisted = newFolder("un\nlisted");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    QPointer<frmImport> w = runImport([&](frmImport* f) { f->txtDataDir->setText(unlisted); });
    ASSERT_EQ(boxes.seen().size(), 1);
    // 31 and 32 are on file from the first run, yet the only box is about the folder: listing it
    // comes before any document is looked at.
    EXPECT_EQ(boxes.seen()[0].text, "No document was stored in " + unlisted + ": a folder's name holds a line break.");
    EXPECT_EQ(storedNumbers(), QList<int>({31, 32}));
    // Hidden names are included, so a working copy or lock file left in the refused folder would
    // show.
    EXPECT_TRUE(QDir(unlisted).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_P(ImportFileTest, CancelStopsBetweenDocuments)
{
    QByteArray file;
    for (int n = 1; n <= 4; ++n)
        exported(n, file);
    writeExport(file);
    ScriptedPrompter boxes;
    QPointer<frmImport> w;
    // The hook clicks Cancel while the run is going, so it needs the window before the run
    // returns. That is why the window is set up by hand here: runImport() hands it over only
    // afterwards.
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
    // The click comes at step 2, so 1 and 2 stay stored and 3 and 4 are never begun.
    EXPECT_EQ(storedNumbers(), QList<int>({1, 2}));
    // The flag is cleared again by the end, so it would not stop the next run in this window.
    EXPECT_FALSE(w->Cancelled);
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 2 imported, 0 skipped, 0 failed");
}

TEST_P(ImportFileTest, FieldRules)
{
    WriteBytes(m_export + "/quorva.exp", "");
    WriteBytes(m_export + "/x.exp.exp", "");
    // The window takes its first texts from the settings when it is made, so the folder must be
    // written before that.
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
    // 999999 is the largest increment accepted. One more, or a negative number, empties the field.
    // 12abc counts as 12 and its text stays. An increment other than 0 disables the new-numbers
    // box, as only one of the two can apply.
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
    // The increment of 5 has just disabled the box, so it is enabled by hand to take the click.
    // Choosing new numbers then clears the increment and locks its field.
    w.chkChgImg->setEnabled(true);
    QTest::mouseClick(w.chkChgImg, Qt::LeftButton);
    EXPECT_EQ(w.txtIncrement->text(), "");
    EXPECT_FALSE(w.txtIncrement->isEnabled());

    // Only an existing file with a single .exp ending enables the button. The last name differs
    // from the file on disk in case alone and counts as missing.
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
    // An empty file is enough here: the button depends on the name and on the file being there,
    // and the content is not read before the run.
    WriteBytes(m_export + "/QUORVA.EXP", "");
    mdlCommon::PutIni(g.IniFile, "Info", "ImportDir", m_export);
    ScriptedPrompter boxes;
    frmImport w;
    EXPECT_EQ(w.txtImportFile->text(), m_export + "/QUORVA.EXP");
    EXPECT_TRUE(w.cmdImport->isEnabled());

    // This file does not exist, so the browser has no file to start from and falls back to the
    // import folder. The queued text is the path the user would pick.
    w.txtImportFile->setText(m_export + "/gone.exp");
    boxes.queueText(m_export + "/QUORVA.EXP");
    w.cmdImportFile->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].defaultText, m_export);
    EXPECT_EQ(w.txtImportFile->text(), m_export + "/QUORVA.EXP");
}

// This one line serves every case written on ImportFileTest, in whichever test file it stands.
QUORVA_BOTH_ENGINES(ImportFileTest);
