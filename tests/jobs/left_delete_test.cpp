// A DELETE killed at each of its steps, and the run that comes next: whatever that run is (a job
// that reads the document, a delete of another one, the main program's start), the document whose
// rows stand has its files back, and a document whose rows went leaves nothing. A delete in
// progress beside other runs: left_delete_in_progress_test.cpp.

#include "tests/jobs/left_delete_fixture.h"

#include "common/settings_file.h"
#include "database/connection.h"
#include "database/export_rows.h"
#include "database/images.h"
#include "tests/jobs/main_start.h"
#include "tests/output/mail_support.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

using namespace left_delete;

namespace {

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
// set aside; once the share is back, the next job settles the kill as before. Only the records of a
// committed delete go when an empty folder shows no file of it (and its document has no row): its
// files on the share stay as they are.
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
            if (emptyMountPoint && !step.rowsStay) {
                EXPECT_EQ(site.records(), 0) << said;
                EXPECT_EQ(site.aside(), aside);
                continue;
            }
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

// A DELETE killed after its commit, at its first removal, then number 8 stored anew in the same
// folder as the same type (with an original copy of its own, or without), before anyone settles
// the kill; then the next runs: the gone document's kept files go whatever document has its number
// now, none of them becomes the new document's, the new document's files are untouched, and no
// record of the killed delete stays.
TEST_P(LeftDelete, ANumberStoredAgainLeavesNoKeptFileOfTheDeletedDocument)
{
    const std::vector<std::pair<const char*, std::function<bool(KilledDeleteSite&, std::string&)>>> nexts{
        {"rorizu PATH", [](KilledDeleteSite& site, std::string& said) { return pathFound(site, said); }},
        {"a DELETE of document 9, then the main program's start",
         [](KilledDeleteSite& site, std::string& said) {
             const ProgramRun deletion = RunProgram("interface/rorizu", site, {"\"XY\"JDELETE\"I9"});
             said = all(deletion);
             return site.ini("Interface", "Job").startsWith("OK") && !site.stored(9) && mainStarted(site, said);
         }},
    };
    for (const auto& [next, run] : nexts) {
        for (const bool original : {false, true}) {
            SCOPED_TRACE(std::string(next) + (original ? ", the new document with an original copy" : ""));
            KilledDeleteSite site(GetParam());
            ASSERT_TRUE(killDelete(site, m_points[3]).crashed);
            ASSERT_FALSE(site.stored(8));
            ASSERT_EQ(site.aside().size(), 2);
            site.addDocument(8, "NEW", "P8", " ", QDate(2014, 6, 1), site.share);   // "document 8"
            if (original)
                site.inst.writeFile("real/OR000008.TIF", "new original 8");
            mdlDataAccess::CloseConnection();
            const QByteArray stored = Installation::readFile(site.real + "TR000008.TIF");
            std::string said;
            EXPECT_TRUE(run(site, said)) << said;
            const std::string listing = QDir(site.real).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
            EXPECT_TRUE(site.aside().isEmpty()) << listing << "\n" << said;
            EXPECT_EQ(site.records(), 0) << said;
            EXPECT_TRUE(site.stored(8));
            EXPECT_EQ(Installation::readFile(site.real + "TR000008.TIF"), stored) << listing;
            if (original) {
                EXPECT_EQ(Installation::readFile(site.real + "OR000008.TIF"), "new original 8") << listing;
            } else {
                EXPECT_FALSE(QFile::exists(site.real + "OR000008.TIF")) << listing;
            }
        }
    }
}

// A DELETE killed after its last removal, before it forgot its records: the next run finds no file
// of the delete and no row of its document, and forgets them.
TEST_P(LeftDelete, TheRecordsOfADeleteKilledAfterItsLastRemovalAreForgotten)
{
    for (const char* next : {"rorizu PATH", "the main program's start"}) {
        SCOPED_TRACE(next);
        KilledDeleteSite site(GetParam());
        ASSERT_TRUE(killDelete(site, m_points[4]).crashed);
        const QStringList aside = site.aside();
        ASSERT_EQ(aside.size(), 1);
        ASSERT_TRUE(QFile::remove(site.real + aside.front()));   // the removal the kill came after
        ASSERT_EQ(site.records(), 2);
        std::string said;
        const auto it = std::find_if(nextRuns().begin(), nextRuns().end(), [&](const NextRun& n) { return QString(n.name) == next; });
        it->run(site, said);
        expectSettled(site, false);
    }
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
// not make one: neither a job that reads the document nor a delete asks the server to make the
// table; the delete refuses, says why, and keeps the document whole.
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
    // The server settings change only their connection: the site's folders stay listed.
    ASSERT_TRUE(mdlCommon::PutIni(site.inst.path("server/Quorva.ini"), "Data", "OverrideConnection", connection));

    const QString log = site.inst.path("sent.log");
    const ProgramRun path = RunInstalledUnder({"strace", "-f", "-o", log, "-e", "trace=sendto,write", "-qq", "-s", "400"},
                                              "interface/rorizu", site.inst,
                                              {site.commandFile("path.cmd", {"Job=PATH", "ImgNum=8"})});
    EXPECT_EQ(site.ini("Interface", "Job").toStdString(), "OK") << all(path);
    const QByteArray sent = Installation::readFile(log);
    EXPECT_FALSE(sent.contains("CREATE TABLE") || sent.contains("CREATE INDEX")) << "a job asked the server to make a table";

    const QString deleteLog = site.inst.path("delete.log");
    const ProgramRun deletion = RunInstalledUnder({"strace", "-f", "-o", deleteLog, "-e", "trace=sendto,write", "-qq", "-s", "400"},
                                                  "interface/rorizu", site.inst, kDeleteEight);
    EXPECT_FALSE(Installation::readFile(deleteLog).contains("CREATE ")) << "the delete asked the server to make a table";
    EXPECT_TRUE(site.ini("Interface", "Job").contains("may not make tables")) << site.ini("Interface", "Job").toStdString() << all(deletion);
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
