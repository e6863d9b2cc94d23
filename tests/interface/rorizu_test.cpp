// The rorizu program end to end: started as the record system starts it, with its boxes
// answered from the answers file, checked by its settings files, command file and database.

#include "common/files.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "tests/interface/interface_fixture.h"
#include "tests/support/child_process.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString returned(const QString& commandFile, const QString& key) { return mdlCommon::GetIni(commandFile, "Return", key); }

std::string all(const ProgramRun& run) { return run.err.toStdString(); }

} // namespace

TEST(Rorizu, PathByCommandFile)
{
    const struct { const char* number; const char* path; const char* status; const char* box; } cases[] = {
        {"5", "DATA/TR000005.TIF", "OK", nullptr},
        {"42", nullptr, "Image number '42' not in data base", "MsgBox [Rorizu] Image number '42' not in data base (OK)"},
    };
    for (const auto& c : cases) {
        Site site;
        site.addDocument(5, "H1", "P1");
        const QString file = site.inst.writeFile("order.cmd", "[Command]\r\nJob=PATH\r\nImgNum=" + QByteArray(c.number) + "\r\n");
        const ProgramRun run = RunRorizu(site, {file}, {"OK"});
        EXPECT_EQ(run.exitCode, QString(c.status) == "OK" ? 0 : 1) << "only a job that ended OK exits with 0";
        EXPECT_EQ(returned(file, "Path"), c.path ? site.inst.path(c.path) : QString(c.number)) << all(run);
        EXPECT_EQ(returned(file, "ExitStatus"), "") << "one reply per run";
        EXPECT_EQ(site.ini("Interface", "Job"), c.status);
        EXPECT_EQ(run.boxes, c.box ? QStringList{c.box} : QStringList{}) << all(run);
        const auto user = site.rows("SELECT [LastInterface] FROM [QuorvaUsers]");
        ASSERT_EQ(user.size(), 1);
        EXPECT_EQ(user[0][0].toDateTime().date(), QDate::currentDate());
        if (c.path) {
            EXPECT_EQ(site.ini("Info", "Last Image"), "TR000005.TIF");
        }
    }
}

// The folder of the settings files, the data folder and the temporary folder hold users' and
// other programs' hidden files beside their documents, days old: a run that writes its settings
// there removes only the copy a killed run of its own left.
TEST(Rorizu, ARunLeavesOtherProgramsHiddenFiles)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    QStringList others = {".invoice.pdf.lock", ".Scan.TIF.before", ".thesis.pdf.backup", ".TR000123.TIF.AbC123"};
    others.sort();
    const QString goneCopy = ChildProcess::goneWritersCopy("Quorva.ini");
    for (const QString& folder : {QString(), QString("DATA/"), QDir(site.inst.root()).relativeFilePath(site.temp) + "/"}) {
        for (const QString& name : others + QStringList{"invoice.pdf", "Scan.TIF", "thesis.pdf", "TR000123.TIF"}) {
            QFile file(site.inst.writeFile(folder + name, "not Quorva's"));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-9), QFileDevice::FileModificationTime));
        }
    }
    site.inst.writeFile(goneCopy, "left by a killed run");
    const QString file = site.inst.writeFile("order.cmd", "[Command]\r\nJob=PATH\r\nImgNum=5\r\n");
    const ProgramRun run = RunRorizu(site, {file});
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
    auto hidden = [](const QString& folder) {
        QStringList names = QDir(folder).entryList({".*"}, QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& name) { return name.startsWith(".quorva~") && name.endsWith("~lock"); });   // its locks
        names.sort();
        return names;
    };
    EXPECT_EQ(hidden(site.inst.root()), others);
    EXPECT_EQ(hidden(site.data), others);
    EXPECT_EQ(hidden(site.temp), others);
}

// A command file whose job only answers needs no display: the order system may start rorizu
// where none can be reached, and making the GUI application is most of a short run's time. The
// display named here does not exist, so a run that made the application anyway would abort.
TEST(Rorizu, AnsweringJobsRunWithoutTheDisplay)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    QProcessEnvironment noDisplay;
    noDisplay.insert("QT_QPA_PLATFORM", "xcb");
    noDisplay.insert("DISPLAY", ":93");
    const struct { const char* command; const char* path; const char* info; } cases[] = {
        {"Job=PATH\r\nImgNum=5\r\n", "DATA/TR000005.TIF", "H1"},
        {"Job=ADD\r\nImgNum=5\r\nHeat=H2\r\nPart=P2\r\n", nullptr, "H1 H2"},
        {"Job=REMOVE\r\nImgNum=5\r\nHeat=H2\r\nPart=P2\r\n", nullptr, "H1"},
        {"Job=delete\r\nImgNum=5\r\n", nullptr, ""},
    };
    for (const auto& c : cases) {
        const QString file = site.inst.writeFile("order.cmd", "[Command]\r\n" + QByteArray(c.command));
        const ProgramRun run = RunRorizu(site, {file}, {}, noDisplay);
        EXPECT_EQ(run.exitCode, 0) << c.command << all(run);
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << c.command << all(run);
        if (c.path) {
            EXPECT_EQ(returned(file, "Path"), site.inst.path(c.path));
        }
        QStringList heats;
        for (const QVariantList& row : site.rows("SELECT [Heat #] FROM [Info] WHERE [Image #] = 5 ORDER BY [Heat #]"))
            heats << row[0].toString();
        EXPECT_EQ(heats.join(' '), c.info) << c.command;
    }
    EXPECT_FALSE(QFile::exists(site.data + "TR000005.TIF"));
}

TEST(Rorizu, RecordJobsWithTheSavedCommandCarriedOver)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    ProgramRun run = RunRorizu(site, {"\"XY\"JADD\"I5\"HH2\"PP2\"OPO7"});
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
    EXPECT_EQ(site.rows("SELECT [Heat #], [Part #], [P/O #] FROM [Info] WHERE [Image #] = 5 ORDER BY [Heat #]"),
              (QList<QVariantList>{{"H1", "P1", " "}, {"H2", "P2", "PO7"}}));

    // The next command names only the job: the record comes from the saved command.
    run = RunRorizu(site, {"\"JREMOVE"});
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
    EXPECT_EQ(site.rows("SELECT [Heat #] FROM [Info] WHERE [Image #] = 5"), (QList<QVariantList>{{"H1"}}));
    EXPECT_EQ(Installation::readFile(site.inst.path("rorizu.INP")), "\"JREMOVE\"XY\"I5\"HH2\"PP2\"OPO7\r\n");

    run = RunRorizu(site, {"\"XY\"JDELETE\"I5"});
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
    EXPECT_TRUE(site.rows("SELECT * FROM [Info]").isEmpty());
    EXPECT_TRUE(site.rows("SELECT * FROM [Images]").isEmpty());
    EXPECT_FALSE(QFile::exists(site.data + "TR000005.TIF"));
    EXPECT_TRUE(run.boxes.isEmpty()) << all(run);
}

// A DELETE killed as it takes the document file away (by a tracer, at that very call), then run
// again: the document is gone whole, no file of it is left, and the re-run says OK.
TEST(Rorizu, AKilledDeleteRunAgainLeavesNoFileOfTheDocument)
{
    if (!TracerWorks())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    Site site;
    site.addDocument(8, "H1", "P1");
    site.inst.writeFile("DATA/OR000008.TIF", "original");
    const QString file = site.data + "TR000008.TIF";
    const QString calls = "unlink,unlinkat,rename,renameat,renameat2";
    const ProgramRun killed =
        RunInstalledUnder(QStringList{"strace", "-f", "-o", "/dev/null"} + TraceFileArguments(file)
                              + QStringList{"-e", "trace=" + calls, "-e", "inject=" + calls + ":signal=KILL"},
                          "interface/rorizu", site.inst, {"\"XY\"JDELETE\"I8"});
    ASSERT_TRUE(killed.crashed) << "the run was not killed: " << all(killed);

    const ProgramRun again = RunRorizu(site, {"\"XY\"JDELETE\"I8"});
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(again);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(site.data + "OR000008.TIF"));
    EXPECT_TRUE(site.rows("SELECT * FROM [Images]").isEmpty());
    EXPECT_TRUE(site.rows("SELECT * FROM [Info]").isEmpty());
}

// A run reads the bytes of each settings file once: a file nobody else changed is not read again
// however often a key is asked for, and the run's own writes (its status, its reply) leave its
// copy holding what they wrote. A job that answers and one that searches and inserts.
TEST(Rorizu, ARunReadsEachSettingsFileOnce)
{
    if (!TracerWorks())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    const char* const jobs[] = {"Job=PATH\r\nImgNum=5\r\n", "Job=ADD\r\nImgNum=5\r\nHeat=H2\r\nPart=P2\r\nRespond=N\r\n"};
    static const QRegularExpression read(R"(read\(\d+<([^>]+)>, .*\) = (\d+))");
    for (const char* job : jobs) {
        SCOPED_TRACE(job);
        Site site;
        site.addDocument(5, "H1", "P1");
        const QString file = site.inst.writeFile("order.cmd", "[Command]\r\n" + QByteArray(job));
        const QString log = site.inst.path("reads.log");
        const ProgramRun run = RunInstalledUnder({"strace", "-f", "-qq", "-y", "-o", log, "-e", "trace=read"},
                                                 "interface/rorizu", site.inst, {file});
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
        QHash<QString, qint64> bytes;
        for (const QString& line : QString::fromUtf8(Installation::readFile(log)).split('\n')) {
            const QRegularExpressionMatch m = read.match(line);
            if (m.hasMatch())
                bytes[m.captured(1)] += m.captured(2).toLongLong();
        }
        for (const QString& settings : {g.IniFile, g.ServerIniFile, file}) {
            EXPECT_GT(bytes.value(settings), 0) << settings.toStdString();
            EXPECT_LE(bytes.value(settings), QFileInfo(settings).size()) << settings.toStdString();
        }
    }
}

TEST(Rorizu, ACommandFileGetsTheExitStatus)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    const QString file = site.inst.writeFile("add.cmd", "Job=ADD\r\nImgNum=5\r\nHeat=H1\r\nPart=P1\r\nRespond=N\r\n");
    const ProgramRun run = RunRorizu(site, {file}, {"OK"});
    const QString duplicate = run.boxes.value(0);
    EXPECT_TRUE(duplicate.startsWith("MsgBox [Can't Add] ")) << all(run);
    EXPECT_TRUE(returned(file, "ExitStatus").startsWith("Error - ")) << all(run);
    EXPECT_EQ(returned(file, "ExitStatus"), site.ini("Interface", "Job"));
}

TEST(Rorizu, AnUnknownJobIsReported)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    const ProgramRun run = RunRorizu(site, {"\"XY\"JPRINT2\"I5"}, {"OK"});
    const QString text = "Unknown Job Function: PRINT2";
    EXPECT_EQ(run.boxes, QStringList{"MsgBox [Invalid job] " + text + " (OK)"}) << all(run);
    EXPECT_EQ(site.ini("Interface", "Job"), text);
}

TEST(Rorizu, APrintThatCannotBeMadeIsTheStatusNotOK)
{
    Site site;
    site.addDocument(5, "H1", "P1");   // a file that is no picture
    const QString file = site.inst.writeFile("print.cmd", "Job=print\r\nImgNum=5\r\n");
    const ProgramRun run = RunRorizu(site, {file}, {"OK"});
    ASSERT_EQ(run.boxes.size(), 1) << all(run);
    // Found as the job reads every document of the record, before anything is printed.
    EXPECT_TRUE(run.boxes[0].contains("Procedure: Form_Load") && run.boxes[0].contains("Read every document")) << all(run);
    // The document named is the stored one, not the run's work copy of it, with why it cannot be read.
    const QString status = site.ini("Interface", "Job");
    EXPECT_TRUE(status.startsWith("Error - The document (image 5, TR000005.TIF) could not be opened: ")) << status.toStdString();
    EXPECT_FALSE(status.contains(".quorva~")) << status.toStdString();
    EXPECT_EQ(returned(file, "ExitStatus"), status);
}

TEST(Rorizu, ACommandWithoutAJobRunsNothing)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    const ProgramRun run = RunRorizu(site, {"\"XY\"I5\"ZY\"HH1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(site.ini("Interface", "Job"), "Error");
    EXPECT_TRUE(run.boxes.isEmpty()) << "no reply is tried: " << all(run);
    const auto user = site.rows("SELECT [LastInterface] FROM [QuorvaUsers]");
    EXPECT_NE(user[0][0].toDateTime().date(), QDate::currentDate());
}

TEST(Rorizu, NoDocumentForTheRecordEndsTheRunWithError)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    const QString file = site.inst.writeFile("view.cmd", "Job=VIEW\r\nHeat=H9\r\n");
    const ProgramRun run = RunRorizu(site, {file}, {"OK"});
    EXPECT_EQ(run.boxes, QStringList{"MsgBox [Rorizu] No MTR's were found with this criteria (OK)"}) << all(run);
    EXPECT_EQ(site.ini("Interface", "Job"), "Error");
    EXPECT_EQ(returned(file, "ExitStatus"), "Error");
}

// The order system may start rorizu where no display can be reached. A run that needs a box then
// writes it to standard error and takes its default; the run ends with its own status, in the
// settings and as the reply, never with the last run's "OK".
TEST(Rorizu, WithoutAReachableDisplayBoxesGoToStandardError)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    QProcessEnvironment noDisplay;
    noDisplay.insert("QT_QPA_PLATFORM", "");
    noDisplay.insert("DISPLAY", ":987");
    noDisplay.insert("QUORVA_ANSWERS", "");
    const struct { const char* command; const char* box; const char* reply; } cases[] = {
        {"Job=ADD\r\nImgNum=5\r\nHeat=H1\r\nPart=P1\r\n", "MsgBox [Can't Add] ", "ExitStatus"},
        {"Job=PATH\r\nImgNum=42\r\n", "MsgBox [Rorizu] Image number '42' not in data base", "Path"},
        {"Job=VIEW\r\nImgNum=5\r\n", "MsgBox [Rorizu] Error - The job VIEW shows a window, and no display can be reached",
         "ExitStatus"},
    };
    for (const auto& c : cases) {
        site.setIni("Interface", "Job", "OK");
        const QString file = site.inst.writeFile("order.cmd", "[Command]\r\n" + QByteArray(c.command));
        const ProgramRun run = RunRorizu(site, {file}, {}, noDisplay);
        EXPECT_FALSE(run.crashed) << c.command << all(run);
        EXPECT_EQ(run.exitCode, 1) << c.command << all(run);
        ASSERT_EQ(run.boxes.size(), 1) << c.command << all(run);
        EXPECT_TRUE(run.boxes[0].startsWith(c.box)) << all(run);
        const QString status = site.ini("Interface", "Job");
        EXPECT_NE(status, "OK") << c.command;
        EXPECT_FALSE(status.isEmpty()) << c.command;
        EXPECT_FALSE(returned(file, c.reply).isEmpty()) << c.command << all(run);
        if (QString(c.reply) == "ExitStatus") {
            EXPECT_EQ(returned(file, "ExitStatus"), status);
        }
    }
}
