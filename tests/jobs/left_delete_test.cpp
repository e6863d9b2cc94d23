// A DELETE killed at each of its steps, and the run that comes next: whatever that run is (a job
// that reads the document, a delete of another one, the main program's start), the document whose
// rows stand has its files back, a document whose rows went leaves nothing, and no job reads a
// folder listing to find out.

#include "database/connection.h"
#include "database/export_rows.h"
#include "database/images.h"
#include "database/left_deletes.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/jobs/main_start.h"
#include "tests/output/mail_support.h"
#include "tests/support/user_space_mount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <signal.h>
#include <vector>

namespace {

std::string all(const ProgramRun& run) { return run.err.toStdString(); }

// The calls a delete takes its files away and commits with (sendto: PostgreSQL's COMMIT).
const QString kCalls = "rename,renameat,renameat2,unlink,unlinkat,sendto";
const QStringList kDeleteEight{"\"XY\"JDELETE\"I8"};

struct TracedCall {
    QString name;   // "rename", "unlink", "sendto", ...
    QString text;   // its first string: a path, or the bytes sent
};

// A site whose document 8 (one page and an original copy) lies in a folder the row names through
// a link ("share/" -> "real/"), as another workstation reaches the share; document 9 in DATA.
// With `userSpace`, "real/" is a user-space mount of "backing/".
struct KilledDeleteSite : JobSite {
    explicit KilledDeleteSite(bool postgres, bool userSpace = false) : JobSite(postgres)
    {
        if (skipped)
            return;
        share = inst.path("share/");
        real = inst.path("real/");
        QDir().mkpath(real);
        if (userSpace) {
            QDir().mkpath(inst.path("backing"));
            mount = std::make_unique<UserSpaceMount>(inst.path("backing"), real);
            if (!mount->mounted())
                return;
        }
        QFile::link(real, share.chopped(1));
        addDocument(8, "H8", "P8", " ", QDate(2014, 5, 1), share);
        writeTextDocument(real + "TR000008.TIF", {{8.5, 11}});
        inst.writeFile("real/OR000008.TIF", "original 8");
        document = Installation::readFile(real + "TR000008.TIF");
        addPages(9, "H9", 1);
        mdlDataAccess::CloseConnection();
    }
    bool stored(qint32 image) const { return !rows("SELECT [Image #] FROM [Images] WHERE [Image #] = ?", {image}).isEmpty(); }
    // Quorva's files of document 8 in the real folder other than lock files: what a delete set aside.
    QStringList aside() const
    {
        QStringList names;
        for (const QString& entry : QDir(real).entryList(QDir::Files | QDir::Hidden))
            if (entry.startsWith(".quorva~") && entry.contains("000008.TIF") && !entry.endsWith("~lock"))
                names << entry;
        return names;
    }
    int records() const { return int(rows("SELECT [Token] FROM [Set Aside]").size()); }
    QString share, real;
    QByteArray document;
    std::unique_ptr<UserSpaceMount> mount;
};

// The file calls and messages of one DELETE of document 8, in order.
QList<TracedCall> traceDelete(const KilledDeleteSite& site)
{
    const QString log = site.inst.path("calls.log");
    RunInstalledUnder({"strace", "-o", log, "-e", "trace=" + kCalls, "-qq", "-s", "300"}, "interface/rorizu", site.inst,
                      kDeleteEight);
    QList<TracedCall> calls;
    static const QRegularExpression line(R"re(^(\w+)\((?:AT_FDCWD, |\d+, )?"([^"]*)")re");
    for (const QByteArray& text : Installation::readFile(log).split('\n'))
        if (const QRegularExpressionMatch m = line.match(QString::fromUtf8(text)); m.hasMatch())
            calls.push_back({m.captured(1), m.captured(2)});
    return calls;
}

QList<TracedCall> traceDelete(bool postgres) { return traceDelete(KilledDeleteSite(postgres)); }

// A step of the delete to kill it at: the first call after the step before that `is` accepts.
struct Step {
    const char* name;
    std::function<bool(const TracedCall&, bool postgres)> is;
    bool rowsStay;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> list{
        {"the original set aside",
         [](const TracedCall& c, bool) { return c.name.startsWith("rename") && c.text.endsWith("/OR000008.TIF"); }, true},
        {"the document set aside",
         [](const TracedCall& c, bool) { return c.name.startsWith("rename") && c.text.endsWith("/TR000008.TIF"); }, true},
        {"the commit",
         [](const TracedCall& c, bool postgres) {
             return postgres ? c.name == "sendto" && c.text.contains("COMMIT")
                             : c.name.startsWith("unlink") && c.text.endsWith("-journal");
         },
         true},
        {"the original's removal",
         [](const TracedCall& c, bool) { return c.name.startsWith("unlink") && c.text.contains("/.quorva~") && c.text.contains("OR000008.TIF"); },
         false},
        {"the document's removal",
         [](const TracedCall& c, bool) { return c.name.startsWith("unlink") && c.text.contains("/.quorva~") && c.text.contains("TR000008.TIF"); },
         false},
    };
    return list;
}

// Where each step's kill falls in `calls`: the call's name and its count among calls of that name.
std::vector<std::pair<QString, int>> killPoints(const QList<TracedCall>& calls, bool postgres)
{
    std::vector<std::pair<QString, int>> points;
    qsizetype from = 0;
    for (const Step& step : steps()) {
        qsizetype at = from;
        while (at < calls.size() && !step.is(calls[at], postgres))
            ++at;
        if (at == calls.size())
            return {};
        from = at + 1;
        const QString name = calls[at].name;
        points.push_back({name, int(std::count_if(calls.begin(), calls.begin() + at + 1,
                                                  [&](const TracedCall& c) { return c.name == name; }))});
    }
    return points;
}

ProgramRun killDelete(const KilledDeleteSite& site, const std::pair<QString, int>& at)
{
    return RunInstalledUnder({"strace", "-o", "/dev/null", "-e", "trace=" + at.first, "-e",
                              QString("inject=%1:signal=KILL:when=%2").arg(at.first).arg(at.second)},
                             "interface/rorizu", site.inst, kDeleteEight);
}

// Where a traced program stopped at a SIGSTOP the tracer gave it: its thread, and the call it
// was making (the line the tracer wrote before the signal).
struct TracedStop {
    pid_t thread = 0;
    QString call;
};

// Waits until the program traced into `log` (strace -f -o) stops at a SIGSTOP that the tracer
// injected after line `from` of the log, and moves `from` past the stop; nullopt once the program
// has ended without one.
std::optional<TracedStop> nextStop(QProcess& traced, const QString& log, qsizetype& from)
{
    static const QRegularExpression injected(R"(^(\d+) +--- SIGSTOP \{si_signo=SIGSTOP, si_code=SI_KERNEL)");
    const QDeadlineTimer hang(std::chrono::minutes(2));
    for (;;) {
        const bool ended = traced.state() == QProcess::NotRunning;   // then the log is whole
        const QList<QByteArray> lines = Installation::readFile(log).split('\n');
        for (qsizetype i = from; i < lines.size(); ++i) {
            const QRegularExpressionMatch m = injected.match(QString::fromUtf8(lines[i]));
            if (!m.hasMatch())
                continue;
            const QRegularExpression stopped("^" + m.captured(1) + " +--- stopped by SIGSTOP ---$");
            const auto at = std::find_if(lines.begin() + i + 1, lines.end(),
                                         [&](const QByteArray& line) { return stopped.match(QString::fromUtf8(line)).hasMatch(); });
            if (at == lines.end())
                break;   // signalled, not stopped yet
            from = at - lines.begin() + 1;
            return TracedStop{pid_t(m.captured(1).toInt()), i > 0 ? QString::fromUtf8(lines[i - 1]) : QString()};
        }
        if (ended)
            return std::nullopt;
        if (hang.hasExpired()) {
            ADD_FAILURE() << "the traced program neither stopped nor ended";
            return std::nullopt;
        }
        traced.waitForFinished(20);
    }
}

class LeftDelete : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!TracerWorks())
            GTEST_SKIP() << "strace is not installed, or may not trace here";
        if (GetParam() && qEnvironmentVariableIsEmpty("QUORVA_TEST_PG"))
            GTEST_SKIP() << "QUORVA_TEST_PG is not set: start the PostgreSQL test server with tools/services";
        m_points = killPoints(traceDelete(GetParam()), GetParam());
        ASSERT_EQ(m_points.size(), steps().size()) << "the delete does not make each step's call";
    }
    // Checks what the next run left: the document whose rows stand whole, nothing of one whose rows
    // went, and no record or set-aside file either way.
    static void expectSettled(const KilledDeleteSite& site, bool rowsStay)
    {
        const std::string listing = QDir(site.real).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
        EXPECT_EQ(site.stored(8), rowsStay);
        if (rowsStay) {
            EXPECT_EQ(Installation::readFile(site.real + "TR000008.TIF"), site.document) << listing;
            EXPECT_EQ(Installation::readFile(site.real + "OR000008.TIF"), "original 8") << listing;
        } else {
            EXPECT_FALSE(QFile::exists(site.real + "TR000008.TIF")) << listing;
            EXPECT_FALSE(QFile::exists(site.real + "OR000008.TIF")) << listing;
        }
        EXPECT_TRUE(site.aside().isEmpty()) << listing;
        EXPECT_EQ(site.records(), 0);
    }
    std::vector<std::pair<QString, int>> m_points;
};

// What a next run is, and whether it found document 8 (asked only where its rows stand); one
// that deletes document 8 leaves nothing of it.
struct NextRun {
    const char* name;
    std::function<bool(KilledDeleteSite&, std::string& said)> run;
    bool deletes = false;
};

// The main program started as a user starts it, until `done` (by default: until the records of
// the killed delete are settled).
bool mainStarted(KilledDeleteSite& site, std::string& said, const std::function<bool(const QString& err)>& done = {})
{
    const std::function<bool(const QString&)> settled = [&](const QString&) { return site.records() == 0 && site.aside().isEmpty(); };
    return MainStarted(site.inst, said, done ? done : settled);
}

void useSmtp(const Site& site)
{
    const QString smtp = qEnvironmentVariable("QUORVA_TEST_SMTP");
    site.setIni("Email", "EmailServer", smtp.section(':', 0, 0));
    site.setIni("Email", "ServerPort", smtp.section(':', 1));
    site.setIni("Email", "Authentication", "None");
    site.setIni("Email", "SenderAddress", "scanner@example.test");
}

bool faxed(KilledDeleteSite& site, const char* program, std::string& said)
{
    const ProgramRun run = RunProgram(program, site, {site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=8", "ToFaxNo=555-0008"})});
    said = all(run);
    const QList<FaxJobSeen> sent = site.faxes();
    return site.ini("Interface", "Job") == "OK" && sent.size() == 1 && sent[0].pages == 1;
}

bool mailed(KilledDeleteSite& site, const char* program, std::string& said)
{
    useSmtp(site);
    const QString subject = uniqueSubject("Left");
    const ProgramRun run = RunProgram(program, site, {site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=8", "Message=" + subject,
                                                                                     "EmailToAddress=buyer@example.test"})});
    said = all(run);
    const QList<Received> got = receivedWith(qEnvironmentVariable("QUORVA_TEST_MAILDIR"), subject);
    return got.size() == 1 && got[0].attachmentOrder == QStringList{"TR000008.TIF"};
}

bool pathFound(KilledDeleteSite& site, std::string& said)
{
    const ProgramRun run = RunProgram("interface/rorizu", site, {site.commandFile("path.cmd", {"Job=PATH", "ImgNum=8"})});
    said = all(run);
    return site.ini("Interface", "Job") == "OK";
}

const std::vector<NextRun>& nextRuns()
{
    static const std::vector<NextRun> list{
        {"rorizu PATH", [](KilledDeleteSite& site, std::string& said) { return pathFound(site, said); }},
        {"rorizu FAX", [](KilledDeleteSite& site, std::string& said) { return faxed(site, "interface/rorizu", said); }},
        {"qvaipf FAX", [](KilledDeleteSite& site, std::string& said) { return faxed(site, "jobs/qvaipf", said); }},
        {"rorizu EMAIL", [](KilledDeleteSite& site, std::string& said) { return mailed(site, "interface/rorizu", said); }},
        {"qvaipf EMAIL", [](KilledDeleteSite& site, std::string& said) { return mailed(site, "jobs/qvaipf", said); }},
        {"qvaipf PRINT",
         [](KilledDeleteSite& site, std::string& said) {
             const QString printer = qEnvironmentVariable("QUORVA_TEST_PRINTER");
             const PrintWatch watch(printer, qEnvironmentVariable("QUORVA_TEST_PDF_OUT"));
             const QString reference = uniqueReference("Left");
             site.setIni("Info", "ServerPrinter", printer);
             site.setIni("Interface", "LastMessage", reference);   // no cover sheet
             const ProgramRun run = site.run({site.commandFile("print.cmd", {"Job=PRINT", "ImgNum=8", "Message=" + reference})});
             said = all(run);
             return site.ini("Interface", "Job") == "OK" && site.stored(8) && watch.jobs({"TR000008.TIF"}, 1).size() == 1;
         }},
        // A record queued by an earlier run (a fax or a message without a recipient) goes
        // with the next send, of document 9.
        {"a queued FAX",
         [](KilledDeleteSite& site, std::string& said) {
             site.setIni("Interface", "FaxFiles", site.share + "TR000008.TIF;All");
             const ProgramRun run =
                 RunProgram("jobs/qvaipf", site, {site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=9", "ToFaxNo=555-0009"})});
             said = all(run);
             const QList<FaxJobSeen> sent = site.faxes();
             return site.ini("Interface", "Job") == "OK" && sent.size() == 1 && sent[0].pages == 2;
         }},
        {"a queued EMAIL",
         [](KilledDeleteSite& site, std::string& said) {
             useSmtp(site);
             site.setIni("Interface", "EmailFiles", site.share + "TR000008.TIF;All");
             const QString subject = uniqueSubject("Queued");
             const ProgramRun run = RunProgram("interface/rorizu", site, {site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=9", "Message=" + subject,
                                                                                                          "EmailToAddress=buyer@example.test"})});
             said = all(run);
             const QList<Received> got = receivedWith(qEnvironmentVariable("QUORVA_TEST_MAILDIR"), subject);
             return got.size() == 1 && got[0].attachmentOrder == QStringList{"TR000008.TIF", "TR000009.TIF"};
         }},
        // The readings the main program's windows find a document through: the viewer, Move, the
        // rescan and the found set read its row, Export reads the rows of its documents.
        {"a window's reading of the row",
         [](KilledDeleteSite& site, std::string&) {
             const bool read = bool(mdlDataAccess::ReadImage(8, false));
             return read && QFile::exists(site.real + "TR000008.TIF");
         }},
        {"the export's reading",
         [](KilledDeleteSite& site, std::string&) {
             const std::vector<qint32> numbers{8};
             const QList<mdlDataAccess::ExportDocument> read = mdlDataAccess::ReadExportDocuments(numbers);
             mdlDataAccess::CloseConnection();
             return read.size() == 1 && QFile::exists(site.real + "TR000008.TIF");
         }},
        {"a DELETE of the document",
         [](KilledDeleteSite& site, std::string& said) {
             const ProgramRun run = RunProgram("interface/rorizu", site, kDeleteEight);
             said = all(run);
             return site.ini("Interface", "Job") == "OK" && !site.stored(8);
         },
         true},
        {"the main program's start", [](KilledDeleteSite& site, std::string& said) { return mainStarted(site, said); }},
    };
    return list;
}

bool available(const NextRun& next)
{
    const QString name = next.name;
    if (name.endsWith("EMAIL"))
        return !qEnvironmentVariableIsEmpty("QUORVA_TEST_SMTP");
    if (name.endsWith("PRINT"))
        return !qEnvironmentVariableIsEmpty("QUORVA_TEST_PRINTER");
    return true;
}

} // namespace

// A DELETE killed at each of its steps, each followed by each kind of next run: the next run
// finds the document whose rows stand, and leaves it whole with its original copy; where the
// rows went, their files went too; no record and no set-aside file is left either way.
TEST_P(LeftDelete, EachNextRunSettlesADeleteKilledAtEachStep)
{
    for (std::size_t s = 0; s < steps().size(); ++s) {
        const Step& step = steps()[s];
        for (const NextRun& next : nextRuns()) {
            if (!available(next))
                continue;
            SCOPED_TRACE(std::string("killed at ") + step.name + ", then " + next.name);
            KilledDeleteSite site(GetParam());
            const ProgramRun killed = killDelete(site, m_points[s]);
            ASSERT_TRUE(killed.crashed) << all(killed);
            ASSERT_EQ(site.stored(8), step.rowsStay);
            std::string said;
            const bool found = next.run(site, said);
            if (step.rowsStay || next.deletes)
                EXPECT_TRUE(found) << said;
            expectSettled(site, step.rowsStay && !next.deletes);
        }
    }
}

// The row's folder cannot be reached from this workstation (the share is not mounted here: its
// link is gone, or an empty mount point stands in its place): nothing is settled, nothing removed,
// every record stays, and a DELETE of the document deletes nothing over the files an earlier one
// set aside; once the share is back, the next job settles the kill as before.
TEST_P(LeftDelete, AFolderOutOfReachKeepsEverythingUntilAWorkstationReachesIt)
{
    for (const bool emptyMountPoint : {false, true}) {
        for (const std::size_t s : {std::size_t(2), std::size_t(3)}) {
            const Step& step = steps()[s];
            SCOPED_TRACE(std::string("killed at ") + step.name + (emptyMountPoint ? ", an empty mount point" : ", no link"));
            KilledDeleteSite site(GetParam());
            ASSERT_TRUE(killDelete(site, m_points[s]).crashed);
            const QStringList aside = site.aside();
            ASSERT_EQ(aside.size(), 2);
            const int records = site.records();
            ASSERT_EQ(records, 2);
            ASSERT_TRUE(QFile::remove(site.share.chopped(1)));
            if (emptyMountPoint)
                ASSERT_TRUE(QDir().mkdir(site.share));
            std::string said;
            EXPECT_EQ(pathFound(site, said), false) << said;
            const ProgramRun deletion = RunProgram("interface/rorizu", site, kDeleteEight);
            if (step.rowsStay) {
                EXPECT_NE(site.ini("Interface", "Job"), "OK") << all(deletion);
                EXPECT_TRUE(site.stored(8));
            }
            // It says what stays, once it has looked.
            EXPECT_TRUE(mainStarted(site, said, [](const QString& err) { return err.contains("image 8"); })) << said;
            EXPECT_EQ(site.aside(), aside);
            EXPECT_EQ(site.records(), records);
            EXPECT_FALSE(QFile::exists(site.real + "TR000008.TIF"));

            if (emptyMountPoint)
                ASSERT_TRUE(QDir(site.share).removeRecursively());
            ASSERT_TRUE(QFile::link(site.real, site.share.chopped(1)));
            EXPECT_EQ(pathFound(site, said), step.rowsStay) << said;
            expectSettled(site, step.rowsStay);
        }
    }
}

// A DELETE killed after its commit, then number 8 stored anew in the same folder as the same type,
// without an original copy, before anyone settles the kill: the gone document's files go, and
// none of them becomes the new document's.
TEST_P(LeftDelete, ANumberStoredAgainGetsNothingOfTheDeletedDocument)
{
    for (const char* next : {"rorizu PATH", "the main program's start"}) {
        SCOPED_TRACE(next);
        KilledDeleteSite site(GetParam());
        ASSERT_TRUE(killDelete(site, m_points[3]).crashed);
        ASSERT_FALSE(site.stored(8));
        site.addDocument(8, "NEW", "P8", " ", QDate(2014, 6, 1), site.share);   // "document 8", no original
        mdlDataAccess::CloseConnection();
        std::string said;
        const auto it = std::find_if(nextRuns().begin(), nextRuns().end(), [&](const NextRun& n) { return QString(n.name) == next; });
        EXPECT_TRUE(it->run(site, said)) << said;
        EXPECT_EQ(Installation::readFile(site.real + "TR000008.TIF"), "document 8");
        EXPECT_FALSE(QFile::exists(site.real + "OR000008.TIF"));
        EXPECT_TRUE(site.aside().isEmpty()) << site.aside().join(", ").toStdString();
        EXPECT_EQ(site.records(), 0);
    }
}

// Jobs of the programs that start once per record read no folder of the documents: neither a
// DELETE (whose transaction another workstation's write waits for) nor a job that settles a
// killed delete's files first.
TEST_P(LeftDelete, NoJobReadsTheDocumentFolder)
{
    KilledDeleteSite site(GetParam());
    ASSERT_TRUE(killDelete(site, m_points[1]).crashed);   // a record for the jobs to settle
    const struct {
        const char* program;
        QStringList args;
    } runs[] = {
        {"interface/rorizu", {site.commandFile("path.cmd", {"Job=PATH", "ImgNum=8"})}},
        {"jobs/qvaipf", {site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=8", "ToFaxNo=555-0008"})}},
        {"interface/rorizu", {"\"XY\"JDELETE\"I9"}},
        {"interface/rorizu", kDeleteEight},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.program + (" " + r.args.join(' ')).toStdString());
        const QString log = site.inst.path("listings.log");
        const ProgramRun run = RunInstalledUnder({"strace", "-f", "-y", "-qq", "-o", log, "-e", "trace=getdents64,getdents"},
                                                 r.program, site.inst, r.args);
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
        for (const QString& folder : {site.real, site.data})
            EXPECT_FALSE(Installation::readFile(log).contains("<" + folder.chopped(1).toUtf8() + ">"))
                << "lists " << folder.toStdString();
    }
    EXPECT_FALSE(site.stored(8));
    EXPECT_FALSE(site.stored(9));
    EXPECT_EQ(site.records(), 0);
}

// A DELETE stopped at every listing of a document folder, and once more as it lets its document
// go after the commit: at each stop another process writes and ends OK while the delete waits (a
// listing inside the delete's transaction would hold that write until its lock wait runs out);
// then the delete ends OK, and each document is as the runs left it.
TEST_P(LeftDelete, AnotherProcessWritesWhileTheDeleteWaitsInAListing)
{
    KilledDeleteSite site(GetParam());
    // A write that waits for a lock gives up after a second, and is not asked to try again.
    const QString server = site.inst.path("server/Quorva.ini");
    site.inst.writeFile("server/Quorva.ini", Installation::readFile(server).replace("[Data]\r\n", "[Data]\r\nConnectionTimeout=1\r\n"));
    const QString log = site.inst.path("stops.log");
    const auto deletion = StartInstalled(
        "interface/rorizu", site.inst, kDeleteEight,
        {"strace", "-f", "-y", "-qq", "-o", log, "-P", site.real.chopped(1), "-P", site.data.chopped(1), "-P",
         site.share + ".quorva~TR000008.TIF~lock", "-e", "trace=getdents64,getdents,unlink,unlinkat", "-e",
         "inject=getdents64,getdents:signal=STOP", "-e", "inject=unlink,unlinkat:signal=STOP:when=1"});
    qsizetype from = 0;
    int stops = 0;
    while (const std::optional<TracedStop> stop = nextStop(*deletion, log, from)) {
        SCOPED_TRACE(stop->call.toStdString());
        // A listing may come before the delete's rows go: the write is then an entry of its very
        // document, which PostgreSQL holds for the delete's transaction too; the lock file goes
        // after the commit, when another document's entry is written.
        const int image = stop->call.contains("getdents") ? 8 : 9;
        const ProgramRun add =
            RunProgram("interface/rorizu", site, {QString("\"XY\"JADD\"I%1\"HH%1-%2\"PP%1").arg(image).arg(++stops)}, {"Cancel"});
        EXPECT_EQ(site.ini("Interface", "Job").toStdString(), "OK") << all(add);
        EXPECT_EQ(deletion->state(), QProcess::Running) << "the delete went on";
        ::kill(stop->thread, SIGCONT);
    }
    ASSERT_GT(stops, 0) << "the delete never stopped, not even as its lock file went";
    ASSERT_EQ(deletion->state(), QProcess::NotRunning);
    EXPECT_EQ(deletion->exitCode(), 0);
    EXPECT_EQ(site.ini("Interface", "Job").toStdString(), "OK");
    EXPECT_FALSE(site.stored(8));
    EXPECT_EQ(site.rows("SELECT COUNT(*) FROM [Info] WHERE [Image #] = 9")[0][0].toInt(), 2);
    expectSettled(site, false);
    EXPECT_TRUE(QFile::exists(site.data + "TR000009.TIF"));
}

// A database of an older layout, without the table of the records: the first job that reads a
// document makes it, and so does a delete, whose kill the next job then settles as ever.
TEST_P(LeftDelete, ADatabaseOfAnOlderLayoutGetsTheRecordsTableAtItsFirstUse)
{
    for (const bool killedDelete : {false, true}) {
        SCOPED_TRACE(killedDelete ? "a killed delete first" : "a job first");
        KilledDeleteSite site(GetParam());
        site.exec("DROP TABLE [Set Aside]");
        std::string said;
        if (killedDelete)
            ASSERT_TRUE(killDelete(site, m_points[2]).crashed);
        EXPECT_TRUE(pathFound(site, said)) << said;
        expectSettled(site, true);
    }
}

// The same older database on PostgreSQL, opened by a login that may read and write the tables but
// not make one: a job reads the document without ever asking the server to make the table, and a
// delete refuses, keeping the document whole.
TEST(LeftDeleteLogin, AnOlderDatabaseOpenedByALoginThatMayNotMakeTablesAsksNoJobToMakeOne)
{
    KilledDeleteSite site(true);
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    site.exec("DROP TABLE [Set Aside]");
    const QString login = "quorva_nomake_" + QString::number(QCoreApplication::applicationPid());
    const QString server = qEnvironmentVariable("QUORVA_TEST_PG");
    const auto psql = [&](const QString& database, const QString& sql) {
        QProcess p;
        p.start("psql", {server + " dbname=" + database, "-Atqc", sql});
        p.waitForFinished();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    psql("postgres", "DROP ROLE IF EXISTS " + login + "; CREATE ROLE " + login + " LOGIN");
    psql(site.postgresDatabase, "REVOKE CREATE ON SCHEMA public FROM PUBLIC; GRANT USAGE ON SCHEMA public TO " + login
                                    + "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + login
                                    + "; GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO " + login);
    QString connection = server + " dbname=" + site.postgresDatabase;
    connection.replace(QRegularExpression(R"(\buser=\S+)"), "user=" + login);
    if (!connection.contains("user="))
        connection += " user=" + login;
    site.inst.writeFile("server/Quorva.ini", "[Data]\r\nDatabaseType=SQL\r\nOverrideConnection=" + connection.toUtf8() + "\r\n");

    const QString log = site.inst.path("sent.log");
    const ProgramRun path = RunInstalledUnder({"strace", "-f", "-o", log, "-e", "trace=sendto,write", "-qq", "-s", "400"},
                                              "interface/rorizu", site.inst,
                                              {site.commandFile("path.cmd", {"Job=PATH", "ImgNum=8"})});
    EXPECT_EQ(site.ini("Interface", "Job").toStdString(), "OK") << all(path);
    const QByteArray sent = Installation::readFile(log);
    EXPECT_FALSE(sent.contains("CREATE TABLE") || sent.contains("CREATE INDEX")) << "a job asked the server to make a table";

    const ProgramRun deletion = RunInstalled("interface/rorizu", site.inst, kDeleteEight);
    EXPECT_NE(site.ini("Interface", "Job").toStdString(), "OK") << all(deletion);
    EXPECT_TRUE(site.stored(8));
    EXPECT_EQ(Installation::readFile(site.real + "TR000008.TIF"), site.document);
    EXPECT_EQ(Installation::readFile(site.real + "OR000008.TIF"), "original 8");
    psql(site.postgresDatabase, "DROP OWNED BY " + login);
    psql("postgres", "DROP ROLE IF EXISTS " + login);
}

// On a mount whose renames take no RENAME_NOREPLACE, a delete takes each file away by a link under
// the set-aside name and the old name's removal. Killed between the two, it leaves one file under
// two names: the next job removes the set-aside one and finds the document whole.
TEST_P(LeftDelete, AKillBetweenTheLinkAndTheRemovalLeavesTheFileOnce)
{
    for (const QString file : {"OR000008.TIF", "TR000008.TIF"}) {
        SCOPED_TRACE(file.toStdString());
        QList<TracedCall> calls;
        {
            const KilledDeleteSite traced(GetParam(), true);
            if (!traced.mount->mounted())
                GTEST_SKIP() << "no user-space mount here (bindfs and /dev/fuse)";
            calls = traceDelete(traced);
        }
        // The old name goes by its path or by its name in the folder's descriptor.
        const auto removal = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& c) {
            return c.name.startsWith("unlink") && (c.text == file || c.text.endsWith("/" + file));
        });
        ASSERT_NE(removal, calls.end()) << "the delete removes no old name after a link";
        const int unlinks = int(std::count_if(calls.begin(), removal + 1, [&](const TracedCall& c) { return c.name == removal->name; }));
        KilledDeleteSite site(GetParam(), true);
        ASSERT_TRUE(killDelete(site, {removal->name, unlinks}).crashed);
        ASSERT_TRUE(site.stored(8));
        std::string said;
        EXPECT_TRUE(pathFound(site, said)) << said;
        expectSettled(site, true);
    }
}

// A record of document 8 on a user-space mount whose server is stopped (a share that does not
// answer): a DELETE of another document never looks there and ends OK; the main program's start
// gives the folder a few seconds, says so, and shows its window; the record waits, and once the
// mount answers again, the next job settles it.
TEST_P(LeftDelete, AMountThatDoesNotAnswerHoldsNeitherAJobOfAnotherDocumentNorTheStart)
{
    KilledDeleteSite site(GetParam(), true);
    if (!site.mount->mounted())
        GTEST_SKIP() << "no user-space mount here (bindfs and /dev/fuse)";
    ASSERT_TRUE(killDelete(site, m_points[1]).crashed);   // set aside, never committed
    ASSERT_GT(site.records(), 0);
    const int records = site.records();
    site.mount->stop();
    const ProgramRun deletion = RunProgram("interface/rorizu", site, {"\"XY\"JDELETE\"I9"});
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(deletion);
    EXPECT_FALSE(site.stored(9));
    std::string said;
    EXPECT_TRUE(MainStarted(site.inst, said, [](const QString& err) { return err.contains("did not answer"); })) << said;
    EXPECT_NE(said.find("did not answer"), std::string::npos) << said;
    EXPECT_EQ(site.records(), records);
    site.mount->resume();
    EXPECT_TRUE(pathFound(site, said)) << said;
    expectSettled(site, true);
}

// A PATH or a PRINT that meets a delete of its document in progress (stopped as it sets the first
// file aside) says the document is being deleted, not that its file is gone, with exit status 1; the
// delete then ends OK.
TEST_P(LeftDelete, AJobThatMeetsADeleteInProgressSaysItIsBeingDeleted)
{
    KilledDeleteSite site(GetParam());
    const QString log = site.inst.path("stop.log");
    const auto& [call, count] = m_points[0];
    const auto deletion = StartInstalled("interface/rorizu", site.inst, kDeleteEight,
                                         {"strace", "-f", "-qq", "-o", log, "-e", "trace=" + call, "-e",
                                          QString("inject=%1:signal=STOP:when=%2").arg(call).arg(count)});
    qsizetype from = 0;
    const std::optional<TracedStop> stop = nextStop(*deletion, log, from);
    ASSERT_TRUE(stop) << "the delete never stopped";
    std::vector<std::pair<const char*, std::function<ProgramRun()>>> jobs{
        {"PATH", [&] { return RunProgram("interface/rorizu", site, {site.commandFile("path.cmd", {"Job=PATH", "ImgNum=8"})}); }}};
    // A print sends nothing to the printer: no cover sheet, no page that says it is missing.
    std::unique_ptr<PrintWatch> watch;
    const QString reference = uniqueReference("Busy");
    if (const QString printer = qEnvironmentVariable("QUORVA_TEST_PRINTER"); !printer.isEmpty()) {
        watch = std::make_unique<PrintWatch>(printer, qEnvironmentVariable("QUORVA_TEST_PDF_OUT"));
        site.setIni("Info", "ServerPrinter", printer);
        jobs.push_back({"PRINT", [&] { return site.run({site.commandFile("print.cmd", {"Job=PRINT", "ImgNum=8", "Message=" + reference})}); }});
    }
    for (const auto& [job, run] : jobs) {
        SCOPED_TRACE(job);
        const ProgramRun ran = run();
        EXPECT_EQ(ran.exitCode, 1) << all(ran);
        EXPECT_TRUE(site.ini("Interface", "Job").contains("image 8 is being deleted by another job; try again"))
            << site.ini("Interface", "Job").toStdString() << "\n" << all(ran);
    }
    if (watch)
        EXPECT_EQ(watch->submitted({"Cover Sheet " + reference, "Missing Test Report " + reference}), QStringList());
    ::kill(stop->thread, SIGCONT);
    ASSERT_TRUE(deletion->waitForFinished(60000));
    EXPECT_EQ(deletion->exitCode(), 0);
    EXPECT_FALSE(site.stored(8));
    expectSettled(site, false);
}

INSTANTIATE_TEST_SUITE_P(Engines, LeftDelete, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PostgreSQL" : "SQLite"; });


// A document whose row keeps its folder written with a doubled slash or a "." (the same folder): a
// delete killed before or after its commit is settled by the next job as any other.
TEST_P(LeftDelete, AFolderWrittenWithADoubledSlashOrADotIsSettledAsAnyOther)
{
    for (const char* form : {"//share/", "/./share/"}) {
        for (const size_t point : {size_t(1), size_t(3)}) {
            SCOPED_TRACE(std::string(form) + ", killed at " + steps()[point].name);
            KilledDeleteSite site(GetParam());
            site.exec("UPDATE [Images] SET [Path] = ? WHERE [Image #] = 8", {site.share.chopped(7) + form});
            ASSERT_TRUE(killDelete(site, m_points[point]).crashed);
            std::string said;
            EXPECT_EQ(pathFound(site, said), steps()[point].rowsStay) << said;
            expectSettled(site, steps()[point].rowsStay);
        }
    }
}
