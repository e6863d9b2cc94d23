// The Export window and its file: the lines byte for byte, the question about an existing file,
// the remembered folder, a run cancelled between documents, and a folder that cannot be written.

#include "find_fixture.h"
#include "find/export_file.h"
#include "find/files_ahead.h"
#include "find/frm_export.h"
#include "common/long_run.h"
#include "common/process_state.h"
#include "common/read_field.h"
#include "common/run_error.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "platform/image/image_document.h"
#include "tests/support/scripted_prompter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The scripted prompter that also acts while a box is open, as a user might meanwhile.
class ActingPrompter : public ScriptedPrompter {
public:
    int message(const ui::Box& box) override
    {
        if (act)
            act(box);
        return ScriptedPrompter::message(box);
    }
    std::function<void(const ui::Box&)> act;
};

class ExportTest : public FindTest {
protected:
    void prepare() override
    {
        FindTest::prepare();
        m_data = m_inst.path("data");
        m_out = m_inst.path("export");
        QDir().mkpath(m_data);
        QDir().mkpath(m_out);
        g.FindCriteria = mdlCommon::Criteria();
        g.FindQuery.clear();
    }
    void TearDown() override
    {
        LongRun::stepHook() = nullptr;
        FindTest::TearDown();
    }
    // A document with its file (and original copy) in the data folder.
    void document(qint32 image, const QStringList& entries, bool original = true)
    {
        addDocument(image, entries, m_data);
        const QString name = QString("%1%2.TIF").arg("TR").arg(image, 6, 10, QChar('0'));
        writeDocument(m_data + "/" + name, image);
        if (original) {
            QFile o(m_data + "/OR" + name.mid(2));
            ASSERT_TRUE(o.open(QIODevice::WriteOnly));
            o.write("original");
        }
    }
    // A document file that reads whole (an export copies only such): one bi-level page whose
    // width tells the documents apart.
    static void writeDocument(const QString& path, qint32 image)
    {
        img::ImageDocument d;
        ASSERT_TRUE(d.newImage(200 + image % 1000, 100).ok());
        ASSERT_TRUE(d.saveAs(path).ok());
    }
    // Opens the window on the found set, sets the folder and presses Export.
    QPointer<frmExport> exportTo(const QString& folder, bool exclude = false)
    {
        QPointer<frmExport> w = new frmExport();
        w->txtExportDir->setText(folder);
        w->cboExclude->setChecked(exclude);
        QTest::mouseClick(w->cmdExport, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w;
    }
    QByteArray exported() const { return Installation::readFile(m_out + "/QUORVA.EXP"); }

    QString m_data, m_out;
};

TEST_P(ExportTest, GoldenLinesAndFilesBeside)
{
    document(7, {"H1|P1|PO \"7\"|Caf\u00e9|M1|2014-05-01 10:32:15", "H2|P2|A\rB|V2|M2|2014-05-03 00:00:00"});
    document(3, {"H3|P3|PO3|V3|M3|2014-04-30 00:00:00"}, false);
    document(12, {});   // no entries: not in the found set
    ScriptedPrompter boxes;
    QPointer<frmExport> w = exportTo(m_out + "/");
    EXPECT_TRUE(w.isNull());
    const QByteArray expected = "\"IMG\",3,#2014-05-01#,\"G\",\"4\"\r\n"
                                "\"INF\",3,\"H3\",\"P3\",\"PO3\",\"V3\",\"M3\",#2014-04-30#\r\n"
                                "\"IMG\",7,#2014-05-01#,\"G\",\"4\"\r\n"
                                "\"INF\",7,\"H2\",\"P2\",\"A B\",\"V2\",\"M2\",#2014-05-03#\r\n"
                                "\"INF\",7,\"H1\",\"P1\",\"PO \"\"7\"\"\",\"Caf\xe9\",\"M1\",#2014-05-01 10:32:15#\r\n";
    EXPECT_EQ(exported(), expected);
    EXPECT_EQ(Installation::readFile(m_out + "/TR000007.TIF"), Installation::readFile(m_data + "/TR000007.TIF"));
    EXPECT_EQ(Installation::readFile(m_out + "/OR000007.TIF"), "original");
    EXPECT_TRUE(QFile::exists(m_out + "/TR000003.TIF"));
    EXPECT_FALSE(QFile::exists(m_out + "/TR000012.TIF"));
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ExportDir"), m_out);

    // The import's field reader gets every value back as it was stored.
    QFile in(m_out + "/QUORVA.EXP");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    in.seek(expected.indexOf("\"INF\",7,\"H1\""));
    QString kind, heat, part, po, vend, mfg;
    qint32 image = 0;
    QDateTime date;
    mdlQuorva::ReadField(kind, in);
    mdlQuorva::ReadField(image, in);
    for (QString* f : {&heat, &part, &po, &vend, &mfg})
        mdlQuorva::ReadField(*f, in);
    mdlQuorva::ReadField(date, in);
    EXPECT_EQ(QStringList({kind, heat, part, po, vend, mfg}),
              QStringList({"INF", "H1", "P1", "PO \"7\"", "Caf\u00e9", "M1"}));
    EXPECT_EQ(image, 7);
    EXPECT_EQ(date, QDateTime(QDate(2014, 5, 1), QTime(10, 32, 15)));
    EXPECT_TRUE(in.atEnd());
}

// Whatever order the entries were made in, and on both engines: newest first.
TEST_P(ExportTest, EntriesNewestFirst)
{
    document(4, {"H1|P|O|V|M|2014-05-01 00:00:00", "H2|P|O|V|M|2014-06-01 00:00:00"});
    addEntry("H4", "P", "O", "V", "M", "2014-05-15 08:00:00", 4);
    addEntry("H3", "P", "O", "V", "M", "2014-05-01 00:00:00", 4);
    ScriptedPrompter boxes;
    exportTo(m_out);
    QList<QByteArray> entries;
    for (const QByteArray& line : exported().split('\n'))
        if (line.startsWith("\"INF\""))
            entries << line.split(',')[2] + line.split(',').last().trimmed();
    EXPECT_EQ(entries, QList<QByteArray>({"\"H2\"#2014-06-01#", "\"H4\"#2014-05-15 08:00:00#",
                                          "\"H1\"#2014-05-01#", "\"H3\"#2014-05-01#"}));
}

// An entry date that is no date, stored as text or as none, in the Images row or in an entry: one
// box names the document, which gets no line and no file; every other document of the batch keeps
// all its lines, and no line carries a date the import cannot read back.
TEST_P(ExportTest, ADateThatIsNoDateLeavesOnlyItsDocumentOut)
{
    for (int i = 1; i <= 6; ++i)
        document(i, {QString("H%1|P|O|V|M|2014-05-01 00:00:00").arg(i), QString("G%1|P|O|V|M|2014-05-02 00:00:00").arg(i)});
    struct Bad {
        qint32 image;
        const char* table;
        QVariant stored;
        QString box;
    };
    QList<Bad> bad{{2, "Info", QVariant(), "An entry date of image number 2 is empty:\rthe document is not exported."},
                   {4, "Images", QVariant(), "An entry date of image number 4 is empty:\rthe document is not exported."}};
    if (!postgres())   // a date column of the server holds dates only
        bad << Bad{3, "Info", "2014-5-1 10:00:00",
                   "The entry date \"2014-5-1 10:00:00\" of image number 3 is no date:\rthe document is not exported."}
            << Bad{5, "Images", "1. Mai 2014", "The entry date \"1. Mai 2014\" of image number 5 is no date:\rthe "
                                                "document is not exported."};
    for (const Bad& b : bad) {
        // Document 3 has no entry with a date (its row in the list shows none).
        const QString where = b.table == std::string("Info") && b.image != 3 ? QString(" AND [Heat #] = 'G%1'").arg(b.image) : "";
        exec(QString("UPDATE [%1] SET [Entry Date] = ? WHERE [Image #] = ?").arg(b.table) + where, {b.stored, b.image});
    }
    ScriptedPrompter boxes;
    for (int i = 0; i < bad.size(); ++i)
        boxes.queue(ui::vbOK);
    QPointer<frmExport> w = exportTo(m_out);
    EXPECT_TRUE(w.isNull());
    ASSERT_EQ(boxes.seen().size(), bad.size());
    std::sort(bad.begin(), bad.end(), [](const Bad& a, const Bad& b) { return a.image < b.image; });
    for (int i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(boxes.seen()[i].text, bad[i].box);
        EXPECT_EQ(boxes.seen()[i].title, "Entry Date Cannot Be Read");
        EXPECT_EQ(boxes.seen()[i].style, ui::vbExclamation | ui::vbOKOnly);
    }
    QByteArray expected;
    for (int i = 1; i <= 6; ++i) {
        if (std::any_of(bad.cbegin(), bad.cend(), [i](const Bad& b) { return b.image == i; })) {
            EXPECT_FALSE(QFile::exists(m_out + QString("/TR%1.TIF").arg(i, 6, 10, QChar('0')))) << i;
            continue;
        }
        const QByteArray n = QByteArray::number(i);
        expected += "\"IMG\"," + n + ",#2014-05-01#,\"G\",\"4\"\r\n\"INF\"," + n + ",\"G" + n +
                    "\",\"P\",\"O\",\"V\",\"M\",#2014-05-02#\r\n\"INF\"," + n + ",\"H" + n +
                    "\",\"P\",\"O\",\"V\",\"M\",#2014-05-01#\r\n";
    }
    EXPECT_EQ(exported(), expected);
    EXPECT_THROW(exportfile::InfLine(1, mdlDataAccess::InfoRec{}), RunError);   // no "##" either way
}

TEST_P(ExportTest, ExcludedOriginalsStayBehindAndTheLinesAreTheSame)
{
    document(5, {"H|P|O|V|M|2014-05-01 00:00:00"});
    ScriptedPrompter boxes;
    exportTo(m_out, true);
    EXPECT_FALSE(QFile::exists(m_out + "/OR000005.TIF"));
    EXPECT_TRUE(exported().startsWith("\"IMG\",5,"));
}

TEST_P(ExportTest, ExistingFileQuestionAnswers)
{
    document(5, {"H|P|O|V|M|2014-05-01 00:00:00"});
    const QByteArray old = "\"IMG\",1,#2014-01-01#,\" \",\"4\"\r\n";
    const QByteArray fresh = "\"IMG\",5,#2014-05-01#,\"G\",\"4\"\r\n\"INF\",5,\"H\",\"P\",\"O\",\"V\",\"M\",#2014-05-01#\r\n";
    const struct {
        int answer;
        QByteArray file;
        bool remembered;
    } cases[] = {{ui::vbYes, old + fresh, true}, {ui::vbNo, fresh, true}, {ui::vbCancel, old, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        mdlCommon::PutIni(g.IniFile, "Info", "ExportDir", "before");
        m_inst.writeFile("export/QUORVA.EXP", old);
        ScriptedPrompter boxes;
        boxes.queue(c.answer);
        QPointer<frmExport> w = exportTo(m_out);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "Export File Exists");
        EXPECT_EQ(boxes.seen()[0].text, "Warning: The export file already exist!\r'Yes' to append to this file.\r"
                                        "'No' to overwrite this file.\r'Cancel' to end without exporting.");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbYesNoCancel | ui::vbCritical);
        EXPECT_EQ(exported(), c.file);
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ExportDir"), c.remembered ? m_out : "before");
        EXPECT_TRUE(w.isNull());
    }
}

TEST_P(ExportTest, CancelBetweenDocumentsKeepsWhatWasWritten)
{
    for (int i = 1; i <= 5; ++i)
        document(i, {QString("H%1|P|O|V|M|2014-05-01 00:00:00").arg(i)});
    ScriptedPrompter boxes;
    QPointer<frmExport> w = new frmExport();
    w->txtExportDir->setText(m_out);
    LongRun::stepHook() = [&](int done) {
        EXPECT_FALSE(w->cmdExport->isEnabled());   // busy: no second run
        if (done == 2)
            QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
    };
    QTest::mouseClick(w->cmdExport, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(exported().count("\"IMG\""), 2);
    EXPECT_FALSE(QFile::exists(m_out + "/TR000003.TIF"));
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ExportDir"), m_out);
}

TEST_P(ExportTest, AFailureInTheMiddleKeepsTheLinesOfTheFilesCopied)
{
    for (int i = 1; i <= 4; ++i)
        document(i, {QString("H%1|P|O|V|M|2014-05-01 00:00:00").arg(i)});
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    LongRun::stepHook() = [](int done) {
        if (done == 2)
            throw RunError(7, "Out of memory");
    };
    QPointer<frmExport> w = exportTo(m_out);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("Out of memory"));
    const QByteArray lines = exported();
    EXPECT_TRUE(lines.startsWith("\"IMG\",1,"));
    EXPECT_EQ(lines.count("\"IMG\""), 2);
    EXPECT_TRUE(lines.contains("\"IMG\",2,"));
    QStringList files = QDir(m_out).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    EXPECT_EQ(files, QStringList({"OR000001.TIF", "OR000002.TIF", "QUORVA.EXP", "TR000001.TIF", "TR000002.TIF"}));
    delete w;
}

TEST_P(ExportTest, MissingFileIsSkippedAfterTheQuestion)
{
    document(1, {"H1|P|O|V|M|2014-05-01 00:00:00"});
    document(2, {"H2|P|O|V|M|2014-05-01 00:00:00"});
    QFile::remove(m_data + "/TR000001.TIF");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbRetry);
    exportTo(m_out);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "File does not exist!");
    EXPECT_TRUE(boxes.seen()[0].text.contains("  'RETRY' to try to export rest of files\r"));
    EXPECT_FALSE(exported().contains("\"IMG\",1,"));
    EXPECT_TRUE(exported().startsWith("\"IMG\",2,"));
}

// Into the folder where the documents lie, no file is copied and the files are looked for ahead:
// a file missing then is looked for again in its turn, and one still missing gets the question.
TEST_P(ExportTest, InTheDocumentsOwnFolderEachFileIsLookedForInItsTurn)
{
    for (int i = 1; i <= 4; ++i)
        document(i, {QString("H%1|P|O|V|M|2014-05-01 00:00:00").arg(i)});
    QFile::remove(m_data + "/TR000002.TIF");
    QFile::remove(m_data + "/TR000004.TIF");
    LongRun::stepHook() = [&](int done) {
        if (done == 1) {   // the fourth document's file comes back before its turn
            QFile f(m_data + "/TR000004.TIF");
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
    };
    ScriptedPrompter boxes;
    boxes.queue(ui::vbRetry);
    exportTo(m_data);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("Warning: " + m_data + "/TR000002.TIF does not exist!\r"));
    const QByteArray lines = Installation::readFile(m_data + "/QUORVA.EXP");
    EXPECT_EQ(lines.count("\"IMG\""), 3);
    EXPECT_FALSE(lines.contains("\"IMG\",2,"));
    EXPECT_TRUE(lines.contains("\"IMG\",4,"));
}

// Values that are not plain text: a Null, a number in a text column, characters beyond ASCII (one
// that Windows-1252 lacks), blanks, an entry date not in the stored form.
TEST_P(ExportTest, ValuesThatAreNotPlainTextAreWrittenAsTheirValues)
{
    exec("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
         "VALUES (9, ?, NULL, '2014-05-01 10:32:15', NULL, '4')",
         {m_data});
    exec("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) "
         "VALUES ('H9', 12, '', ?, ' x ', '2014-05-01 10:32:15', 9)",
         {QString::fromUtf8("\u03a9\u20ac\u00e9")});
    exec("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) "
         "VALUES ('H0', 'P0', 'O0', NULL, '', '2014-04-30 00:00:00', 9)");
    exec("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) "
         "VALUES ('H10', 'P', 'O', 'V', 'M', '2014-05-02', 9)");
    refold();
    writeDocument(m_data + "/TR000009.TIF", 9);
    QPointer<frmExport> w = exportTo(m_out);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(exported(), QByteArray("\"IMG\",9,#2014-05-01 10:32:15#,\" \",\"4\"\r\n"
                                     "\"INF\",9,\"H10\",\"P\",\"O\",\"V\",\"M\",#2014-05-02#\r\n"
                                     "\"INF\",9,\"H9\",\"12\",\"\",\"?\x80\xe9\",\" x \",#2014-05-01 10:32:15#\r\n"
                                     "\"INF\",9,\"H0\",\"P0\",\"O0\",\"\",\"\",#2014-04-30#\r\n"));
}

// A file looked for ahead is looked for again in its turn once something happened since: a box
// (the file of document 5 goes while the question about document 2 is open) or a wait.
TEST_P(ExportTest, InTheDocumentsOwnFolderAFileGoneSinceTheLookIsAskedAbout)
{
    for (const char* what : {"box", "wait"}) {
        SCOPED_TRACE(what);
        const bool box = what == std::string("box");
        for (int i = 1; i <= 6; ++i)
            document(i, {QString("H%1|P|O|V|M|2014-05-01 00:00:00").arg(i)});
        if (box)
            QFile::remove(m_data + "/TR000002.TIF");
        QFile::remove(m_data + "/QUORVA.EXP");
        const QString fifth = m_data + "/TR000005.TIF";
        ActingPrompter boxes;
        if (box) {
            boxes.act = [&](const ui::Box& b) {
                if (b.text.contains("TR000002.TIF")) {
                    QThread::msleep(100);   // the look ahead has found the file by now
                    EXPECT_TRUE(QFile::remove(fifth));
                }
            };
            boxes.queue(ui::vbRetry);
        } else {
            LongRun::stepHook() = [&](int done) {
                if (done == 3) {
                    QThread::msleep(100);   // the look ahead has found the file by now
                    EXPECT_TRUE(QFile::remove(fifth));
                    QTest::qWait(int(find::FilesAhead::kFresh) + 200);
                }
            };
        }
        boxes.queue(ui::vbRetry);
        exportTo(m_data);
        LongRun::stepHook() = nullptr;
        ASSERT_EQ(boxes.seen().size(), box ? 2 : 1);
        EXPECT_TRUE(boxes.seen().last().text.startsWith("Warning: " + fifth + " does not exist!\r"));
        const QByteArray lines = Installation::readFile(m_data + "/QUORVA.EXP");
        EXPECT_FALSE(lines.contains("\"IMG\",5,"));
        EXPECT_EQ(lines.count("\"IMG\""), box ? 4 : 5);
        EXPECT_EQ(lines.count("\"INF\""), box ? 4 : 5);
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
    }
}

// An export folder that does not exist is offered to be made: Yes makes it (parents too) and
// exports; No leaves everything as it was and the window open.
TEST_P(ExportTest, AFolderThatDoesNotExistIsOfferedToBeMade)
{
    document(1, {"H1|P|O|V|M|2014-05-01 00:00:00"});
    const QString folder = m_inst.path("new/export");
    for (const int answer : {ui::vbNo, ui::vbYes}) {
        SCOPED_TRACE(answer);
        ScriptedPrompter boxes;
        boxes.queue(answer);
        QPointer<frmExport> w = exportTo(folder + "/");
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, folder + " does not exist! Do you want to create it?");
        EXPECT_EQ(boxes.seen()[0].title, "Create Export Directory");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbQuestion | ui::vbYesNo);
        if (answer == ui::vbNo) {
            ASSERT_FALSE(w.isNull());
            EXPECT_TRUE(w->cmdExport->isEnabled());
            EXPECT_FALSE(QFileInfo::exists(m_inst.path("new")));
            delete w;
        } else {
            EXPECT_TRUE(w.isNull());
            EXPECT_TRUE(Installation::readFile(folder + "/QUORVA.EXP").startsWith("\"IMG\",1,"));
            EXPECT_TRUE(QFile::exists(folder + "/TR000001.TIF"));
        }
    }
    // A folder that cannot be made says why.
    m_inst.writeFile("plain", "a file");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbYes);
    boxes.queue(ui::vbOK);
    QPointer<frmExport> w = exportTo(m_inst.path("plain/export"));
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_TRUE(boxes.seen()[1].text.startsWith("The folder " + m_inst.path("plain/export") + " cannot be created: "));
    ASSERT_FALSE(w.isNull());
    delete w;
}

// An export killed over an existing export file, with either answer: whatever export file stands
// there lists only files as it wrote them (the old one the old files, the new one the documents'
// files); a second run then writes every document.
TEST_P(ExportTest, AnExportKilledOverAnOldExportFileLeavesNoListOfAFileItChanged)
{
    const int documents = 8;
    QByteArray old;
    for (int i = 1; i <= documents; ++i) {
        document(i, {QString("H%1|P|O|V|M|2014-05-01 00:00:00").arg(i)});
        old += "\"IMG\"," + QByteArray::number(i) + ",#2013-01-01#,\" \",\"4\"\r\n";
        m_inst.writeFile(QString("export/TR%1.TIF").arg(i, 6, 10, QChar('0')), "old " + QByteArray::number(i));
    }
    old += "\"IMG\",99,#2013-01-01#,\" \",\"4\"\r\n\"INF\",99,\"H\",\"P\",\"O\",\"V\",\"M\",#2013-01-01#\r\n";
    m_inst.writeFile("export/TR000099.TIF", "old 99");
    // Every file the export file lists stands there as that file's writer put it.
    auto consistent = [&] {
        const QByteArray list = exported();
        for (const QByteArray& line : list.split('\n')) {
            if (!line.startsWith("\"IMG\","))
                continue;
            const int n = line.split(',')[1].toInt();
            const QString name = QString("/TR%1.TIF").arg(n, 6, 10, QChar('0'));
            const bool fromOld = line.contains("#2013-01-01#");
            const QByteArray want = fromOld ? "old " + QByteArray::number(n) : Installation::readFile(m_data + name);
            ASSERT_EQ(Installation::readFile(m_out + name), want) << n << (fromOld ? " old" : " new");
        }
    };
    for (const int answer : {ui::vbYes, ui::vbNo}) {
        for (const int killAfter : {1, documents - 1}) {
            SCOPED_TRACE(QString("answer %1, killed after %2").arg(answer).arg(killAfter).toStdString());
            m_inst.writeFile("export/QUORVA.EXP", old);
            for (int i = 1; i <= documents; ++i)
                m_inst.writeFile(QString("export/TR%1.TIF").arg(i, 6, 10, QChar('0')), "old " + QByteArray::number(i));
            mdlDataAccess::EndConnection();   // the child opens its own
            const pid_t pid = ::fork();
            if (pid == 0) {
                ScriptedPrompter boxes;
                boxes.allowDefaults();
                boxes.queue(answer);
                LongRun::stepHook() = [killAfter](int done) {
                    if (done == killAfter)
                        ::raise(SIGKILL);
                };
                exportTo(m_out);
                ::_exit(0);
            }
            ASSERT_GT(pid, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status));
            consistent();

            ScriptedPrompter boxes;
            if (QFile::exists(m_out + "/QUORVA.EXP"))
                boxes.queue(answer);
            exportTo(m_out);
            consistent();
            const QByteArray list = exported();
            for (int i = 1; i <= documents; ++i)
                EXPECT_TRUE(list.contains("\"IMG\"," + QByteArray::number(i) + ",#2014-05-01#")) << i;
            EXPECT_EQ(list.contains("\"IMG\",99,"), answer == ui::vbYes);
        }
    }
}

// The documents are read from the database several hundred at a time, ahead of the list's rows:
// over more than one such batch, with files missing in the second one and Ignore, every other
// document gets its lines, complete and in ascending number.
TEST_P(ExportTest, ARunOverManyBatchesWritesEveryDocumentInOrder)
{
    const int documents = 1100;
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
         "INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
         "SELECT i, ?, ' ', '2014-05-01 00:00:00', 'G', '4' FROM n",
         {documents, m_data});
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
         "INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) "
         "SELECT 'H' || i, 'P', 'O', 'V', 'M', '2014-05-01 00:00:00', i FROM n",
         {documents});   // every document is in the found set: the folded twins stay unread
    QByteArray expected;
    writeDocument(m_data + "/TR000001.TIF", 1);
    for (int i = 1; i <= documents; ++i) {
        if (i > 1)
            ASSERT_TRUE(QFile::copy(m_data + "/TR000001.TIF", m_data + QString("/TR%1.TIF").arg(i, 6, 10, QChar('0'))));
        if (i == 600 || i == 800)
            continue;
        const QByteArray n = QByteArray::number(i);
        expected += "\"IMG\"," + n + ",#2014-05-01#,\"G\",\"4\"\r\n\"INF\"," + n + ",\"H" + n +
                    "\",\"P\",\"O\",\"V\",\"M\",#2014-05-01#\r\n";
    }
    QFile::remove(m_data + "/TR000600.TIF");
    QFile::remove(m_data + "/TR000800.TIF");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbIgnore);
    QPointer<frmExport> w = exportTo(m_out);
    EXPECT_TRUE(w.isNull());
    ASSERT_EQ(boxes.seen().size(), 1);   // after Ignore the second missing file is passed over
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("Warning: " + m_data + "/TR000600.TIF does not exist!\r"));
    EXPECT_EQ(exported(), expected);
    EXPECT_EQ(QDir(m_out).entryList({"TR*"}, QDir::Files).size(), documents - 2);
}

TEST_P(ExportTest, FolderThatCannotBeWrittenLeavesNoPartialFile)
{
    document(1, {"H1|P|O|V|M|2014-05-01 00:00:00"});
    // The superuser writes into any folder whatever its mode; a folder of /proc refuses every file.
    const QString folder = geteuid() == 0 ? QString("/proc/self") : m_out;
    if (geteuid() != 0)
        QFile::setPermissions(m_out, QFile::ReadOwner | QFile::ExeOwner);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    QPointer<frmExport> w = exportTo(folder);
    QFile::setPermissions(m_out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("Procedure: cmdExport_Click"));
    EXPECT_TRUE(boxes.seen()[0].text.contains("Extra Info: \r\n"));
    ASSERT_FALSE(w.isNull());   // the window stays open
    EXPECT_TRUE(w->cmdExport->isEnabled());
    EXPECT_FALSE(QFile::exists(folder + "/QUORVA.EXP"));
    EXPECT_TRUE(QDir(folder).entryList({"*QUORVA*"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_NE(mdlCommon::GetIni(g.IniFile, "Info", "ExportDir"), folder);
    delete w;
}

QUORVA_BOTH_ENGINES(ExportTest);

} // namespace
