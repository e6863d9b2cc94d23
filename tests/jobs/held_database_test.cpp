// The database as the per-record jobs meet it when another program holds it: an SQLite site
// whose database a delete holds, or a PostgreSQL table another workstation holds, ends every job at
// the lock limit with one line naming the database lock, and a delete beside a great many records it leaves as they are still writes its status.

#include "database/connection.h"
#include "database/recovery/left_deletes.h"
#include "database/sql.h"
#include "tests/database/held_delete.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"
#include "tests/support/child_process.h"
#include "platform/door/document_lock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <csignal>
#include <functional>

namespace {

std::string all(const ProgramRun& run) { return run.err.toStdString(); }

// Another process of this machine inside a commit of the database: its write lock taken whole (no
// reader may read meanwhile), and stopped there; or, `begin` "BEGIN IMMEDIATE", inside a write
// transaction that readers read beside.
class HeldCommit {
public:
    explicit HeldCommit(const char* begin = "BEGIN EXCLUSIVE")
    {
        mdlDataAccess::EndConnection();
        m_child = std::make_unique<ChildProcess>([begin](ChildProcess&) {
            if (!mdlDataAccess::OpenSideConnection("held commit", false))
                return 1;
            QSqlQuery q(QSqlDatabase::database("held commit"));
            if (!q.exec(begin))
                return 1;
            ::raise(SIGSTOP);
            return q.exec("COMMIT") ? 0 : 1;
        });
    }
    bool held() const { return m_child->stopped(); }

private:
    std::unique_ptr<ChildProcess> m_child;
};

} // namespace

// A delete held after it set its files aside holds only its document: every job on another
// document goes. Held inside its transaction, or a commit held whole: every job, on that document
// or another, ends within the lock limit and 2 s more, with a status that names the database's
// lock (and the delete, when a reader can still see its records), and no box on standard error;
// the database is named there once.
TEST(HeldDatabase, JobsEndAtTheLockLimitNamingTheDatabaseLock)
{
    JobSite site;
    QString maildir;
    if (!UseMailSink(site, &maildir))
        GTEST_SKIP() << "no SMTP sink: start it with tools/services (QUORVA_TEST_SMTP)";
    site.setIni("Info", "ServerPrinter", qEnvironmentVariable("QUORVA_TEST_PRINTER"));
    const int limitMs = 2000;
    QProcessEnvironment env;
    env.insert("QUORVA_LOCK_WAIT_MS", QString::number(limitMs));
    const struct {
        const char* program;
        const char* command;
    } jobs[] = {
        {"jobs/qvaipf", "\"XY\"JEMAIL\"I8\"Abuyer@example.test"},
        {"interface/rorizu", "\"XY\"JEMAIL\"I9\"Abuyer@example.test"},
        {"jobs/qvaipf", "\"XY\"JPRINT\"I9"},
        {"interface/rorizu", "\"XY\"JDELETE\"I9"},
    };
    enum Held { AfterSetAside, InTransaction, InCommit };
    for (const Held held : {AfterSetAside, InTransaction, InCommit}) {
        SCOPED_TRACE(held == AfterSetAside ? "a delete held after setting its files aside"
                     : held == InTransaction ? "a delete held in its transaction" : "a commit held");
        // Each round's DELETE of 9 (and the last round's of 8) has its document to delete.
        for (const int n : {8, 9})
            if (site.rows(QString("SELECT [Image #] FROM [Images] WHERE [Image #] = %1").arg(n)).isEmpty())
                site.addPages(n, "H" + QString::number(n), 1);
        std::unique_ptr<HeldDelete> deletion;
        std::unique_ptr<HeldCommit> commit;
        if (held == InCommit) {
            commit = std::make_unique<HeldCommit>();
            ASSERT_TRUE(commit->held());
        } else {
            deletion = std::make_unique<HeldDelete>(8, held == InTransaction);
            ASSERT_TRUE(deletion->held());
        }
        for (const auto& job : jobs) {
            SCOPED_TRACE(std::string(job.program) + " " + job.command);
            const bool ofTheDeleted = QString(job.command).contains("I8");
            site.setIni("Interface", "Job", "from an earlier run");
            QElapsedTimer timer;
            timer.start();
            const ProgramRun run = RunProgram(job.program, site, {job.command}, {}, env);
            const qint64 took = timer.elapsed();
            const QString status = site.ini("Interface", "Job");
            EXPECT_LT(took, limitMs + 2000) << all(run);
            EXPECT_FALSE(run.crashed) << all(run);
            EXPECT_TRUE(run.boxes.isEmpty()) << all(run);
            if (held == AfterSetAside && !ofTheDeleted) {
                // The delete holds its document's lock, not the database.
                EXPECT_EQ(status, "OK") << all(run);
                continue;
            }
            if (!status.startsWith("Error - ")) {
                // Only a reader of another document may go beside a delete that has not begun its
                // commit: a writer waits for it.
                EXPECT_TRUE(held == InTransaction && !ofTheDeleted && !QString(job.command).contains("DELETE"))
                    << status.toStdString();
                continue;
            }
            EXPECT_EQ(run.exitCode, 1) << all(run);
            // The delete holding the document, or the database's lock, said once.
            if (!status.contains("being deleted")) {
                EXPECT_TRUE(status.contains("The database ") && status.contains("is locked")) << status.toStdString();
                EXPECT_EQ(run.err.count("did not let go"), 1) << all(run);
                if (held == InTransaction)
                    EXPECT_TRUE(status.contains("a delete of image 8 (")) << status.toStdString();
            }
        }
        if (deletion) {
            EXPECT_TRUE(deletion->commit());
            EXPECT_TRUE(site.rows("SELECT [Image #] FROM [Images] WHERE [Image #] = 8").isEmpty()) << "the held delete went on";
        }
    }
}

// A delete that has set its files aside and not begun its transaction holds its document, not the
// database: a job that gives up on the database, held by another commit or by another delete in its
// transaction, names that one only (or none it can tell), never the delete that waits beside it.
// A record naming a document outside the site's folders leads to no lock there.
TEST(HeldDatabase, TheDeleteNamedIsTheOneThatHoldsTheDatabase)
{
    JobSite site;
    const int limitMs = 1500;
    QProcessEnvironment env;
    env.insert("QUORVA_LOCK_WAIT_MS", QString::number(limitMs));
    const QString elsewhere = QFileInfo(site.data).absolutePath() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString freeLock = sys::DocumentLock::lockPath(elsewhere + "/TR000011.TIF");
    ASSERT_TRUE(QFile(freeLock).open(QIODevice::WriteOnly));
    site.exec("INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, 11, ?, ?, ?)",
              {"FORGED0ELSEWHERE", elsewhere + "/TR000011.TIF",
               mdlDataAccess::detail::SetAsidePath(elsewhere + "/TR000011.TIF", "FORGED0ELSEWHERE"), false});
    for (const char* holder : {"BEGIN EXCLUSIVE", "BEGIN IMMEDIATE", "a delete"}) {
        SCOPED_TRACE(holder);
        const bool otherDeleteHolds = QString(holder) == "a delete";
        for (const int n : {8, 9, 10})
            if (site.rows(QString("SELECT [Image #] FROM [Images] WHERE [Image #] = %1").arg(n)).isEmpty())
                site.addPages(n, "H" + QString::number(n), 1);
        // Set aside first: its records are written before the database is held.
        HeldDelete waiting(9);
        ASSERT_TRUE(waiting.held());
        std::unique_ptr<HeldDelete> holding;
        std::unique_ptr<HeldCommit> commit;
        if (otherDeleteHolds) {
            holding = std::make_unique<HeldDelete>(8, true);
            ASSERT_TRUE(holding->held());
        } else {
            commit = std::make_unique<HeldCommit>(holder);
            ASSERT_TRUE(commit->held());
        }
        site.setIni("Interface", "Job", "from an earlier run");
        QElapsedTimer timer;
        timer.start();
        const ProgramRun run = RunRorizu(site, {"\"XY\"JDELETE\"I10"}, {}, env);
        EXPECT_LT(timer.elapsed(), limitMs + 2000) << all(run);
        const QString status = site.ini("Interface", "Job");
        EXPECT_TRUE(status.startsWith("Error - ") && status.contains("is locked")) << status.toStdString();
        EXPECT_FALSE(status.contains("a delete of image 9")) << status.toStdString();
        EXPECT_EQ(status.contains("a delete of image 8 ("), otherDeleteHolds) << status.toStdString();
        EXPECT_TRUE(QFile::exists(freeLock)) << "a lock file outside the site's folders was taken";
        commit.reset();
        if (holding)
            EXPECT_TRUE(holding->commit());
        EXPECT_TRUE(waiting.commit());
    }
}

// On PostgreSQL the lock a job meets is another connection's row: a DELETE of a document whose row
// another workstation holds in its transaction ends at the lock limit, not the server's timeout,
// and keeps the document.
TEST(HeldDatabase, APostgreSQLRowHeldEndsTheJobAtTheLockLimit)
{
    JobSite site(true);
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server (QUORVA_TEST_PG)";
    site.addPages(8, "H8", 1);
    ASSERT_TRUE(mdlDataAccess::OpenSideConnection("held row", false));
    {
        QSqlDatabase holder = QSqlDatabase::database("held row", false);
        ASSERT_TRUE(holder.transaction());
        QSqlQuery q(holder);
        ASSERT_TRUE(q.exec(mdlDataAccess::RenderSql("UPDATE [Images] SET [Path] = [Path] WHERE [Image #] = 8"))) << q.lastError().text().toStdString();
        const int limitMs = 1500;
        QProcessEnvironment env;
        env.insert("QUORVA_LOCK_WAIT_MS", QString::number(limitMs));
        QElapsedTimer timer;
        timer.start();
        const ProgramRun run = RunRorizu(site, {"\"XY\"JDELETE\"I8"}, {}, env);
        // Far short of the server's 30 s, with room for a start on a busy machine.
        EXPECT_LT(timer.elapsed(), limitMs + 10000) << all(run);
        EXPECT_TRUE(site.ini("Interface", "Job").startsWith("Error - ")) << site.ini("Interface", "Job").toStdString();
        EXPECT_EQ(run.exitCode, 1) << all(run);
        holder.rollback();
    }
    mdlDataAccess::CloseSideConnection("held row");
    EXPECT_FALSE(site.rows("SELECT [Image #] FROM [Images] WHERE [Image #] = 8").isEmpty());
    EXPECT_TRUE(QFile::exists(site.data + "TR000008.TIF"));
}

namespace {

// Another workstation's transaction on PostgreSQL that holds a table whole (no reader may read it
// meanwhile), stopped there.
class HeldTable {
public:
    explicit HeldTable(const QString& table)
    {
        mdlDataAccess::EndConnection();
        m_child = std::make_unique<ChildProcess>([table](ChildProcess&) {
            if (!mdlDataAccess::OpenSideConnection("held table", false))
                return 1;
            QSqlQuery q(QSqlDatabase::database("held table"));
            if (!q.exec("BEGIN") || !q.exec(mdlDataAccess::RenderSql("LOCK TABLE [" + table + "] IN ACCESS EXCLUSIVE MODE")))
                return 1;
            ::raise(SIGSTOP);
            return 0;
        });
    }
    bool held() const { return m_child->stopped(); }

private:
    std::unique_ptr<ChildProcess> m_child;
};

} // namespace

// A table another workstation holds on PostgreSQL, the one read at the start or the one a job reads
// its document's row from: every job is waited for once, ends within the lock limit and 2 s more
// with a status naming the database's lock and no box, and sends, prints or deletes nothing. A row
// that could not be read is no document that is missing: no report of one goes out, and no OK.
TEST(HeldDatabase, APostgreSQLTableHeldEndsEveryJobAtTheLockLimitNamingTheDatabase)
{
    JobSite site(true);
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server (QUORVA_TEST_PG)";
    QString maildir;
    if (!UseMailSink(site, &maildir))
        GTEST_SKIP() << "no SMTP sink: start it with tools/services (QUORVA_TEST_SMTP)";
    site.addPages(9, "H9", 1);
    const int limitMs = 2000;
    QProcessEnvironment env;
    env.insert("QUORVA_LOCK_WAIT_MS", QString::number(limitMs));
    const struct {
        const char* program;
        const char* job;
    } jobs[] = {
        {"jobs/qvaipf", "EMAIL"},
        {"interface/rorizu", "EMAIL"},
        {"interface/rorizu", "PRINT"},
        {"interface/rorizu", "DELETE"},
    };
    for (const char* table : {"Options", "Images"}) {
        SCOPED_TRACE(table);
        HeldTable held(table);
        ASSERT_TRUE(held.held());
        for (const auto& job : jobs) {
            SCOPED_TRACE(std::string(job.program) + " " + job.job);
            site.setIni("Interface", "Job", "from an earlier run");
            const QString subject = uniqueSubject("Held");
            const QString command = site.commandFile("held.cmd", {"Job=" + QString(job.job), "ImgNum=9", "Message=" + subject,
                                                                  "EmailToAddress=buyer@example.test"});
            QElapsedTimer timer;
            timer.start();
            const ProgramRun run = RunProgram(job.program, site, {command}, {}, env);
            EXPECT_LT(timer.elapsed(), limitMs + 2000) << all(run);
            const QString status = site.ini("Interface", "Job");
            EXPECT_EQ(run.exitCode, 1) << all(run);
            EXPECT_TRUE(status.startsWith("Error - ") && status.contains("The database ") && status.contains("is locked"))
                << status.toStdString();
            EXPECT_TRUE(run.boxes.isEmpty()) << all(run);
            EXPECT_EQ(run.err.count("did not let go"), 1) << all(run);
            EXPECT_TRUE(receivedWith(maildir, subject).isEmpty());
        }
    }
    EXPECT_FALSE(site.rows("SELECT [Image #] FROM [Images] WHERE [Image #] = 9").isEmpty());
    EXPECT_TRUE(QFile::exists(site.data + "TR000009.TIF"));
}

namespace {

class DeleteStatus : public ::testing::TestWithParam<bool> {};

} // namespace

// 100,000 records of earlier deletes that no delete of Quorva wrote, beside a document: its DELETE
// deletes it, writes a status that names ten of them and counts the rest, and ends OK; standard
// error too names a few and counts the rest.
TEST_P(DeleteStatus, ADeleteBesideAHundredThousandRefusedRecordsWritesItsStatus)
{
    JobSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server (QUORVA_TEST_PG)";
    site.addPages(8, "H8", 1);
    const int records = 100000;
    // Each names the document by a relative path, which no delete of Quorva writes.
    const QString rows = GetParam() ? "SELECT CAST(g AS VARCHAR) AS g FROM generate_series(1, ?) AS g"
                                    : "WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM n WHERE g < ?) SELECT CAST(g AS VARCHAR) AS g FROM n";
    site.exec("INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) SELECT ?, 8, ?, ? || t.g, ? FROM (" + rows
                  + ") AS t",
              {"FORGED0RECORDS00", "DATA/TR000008.TIF", mdlDataAccess::detail::SetAsidePath(site.data + "TR000008.TIF", "FORGED0RECORDS00"),
               false, records});
    ASSERT_EQ(site.rows("SELECT COUNT(*) FROM [Set Aside]").value(0).value(0).toInt(), records);
    const ProgramRun run = RunRorizu(site, {"\"XY\"JDELETE\"I8"});
    const QString status = site.ini("Interface", "Job");
    EXPECT_EQ(run.exitCode, 0) << run.err.left(2000).toStdString();
    EXPECT_TRUE(status.startsWith("OK - ")) << status.left(2000).toStdString();
    EXPECT_TRUE(status.contains(QString(" and %1 more").arg(records - 10))) << status.left(2000).toStdString();
    EXPECT_EQ(status.count(" set aside as "), 10);
    // Standard error names as many, and counts the rest in a line of its own.
    EXPECT_LE(run.err.count('\n'), 40) << run.err.left(4000).toStdString();
    EXPECT_TRUE(run.err.contains(QString("%1 more records of deletes are left as they are").arg(records - 10)))
        << run.err.left(2000).toStdString();
    EXPECT_TRUE(site.rows("SELECT [Image #] FROM [Images] WHERE [Image #] = 8").isEmpty());
    EXPECT_FALSE(QFile::exists(site.data + "TR000008.TIF"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DeleteStatus, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PostgreSQL" : "SQLite"; });
