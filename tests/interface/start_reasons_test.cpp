// What the installed programs say when they cannot do what they were started for: what is wrong,
// with the file, folder or database named, and the way on; never that a server is offline when
// it answered, nor a Retry that cannot help.

#include "common/settings_file.h"
#include "platform/door/document_lock.h"
#include "tests/interface/interface_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// An installation whose server settings file holds `serverData`, with a PATH command for the
// interface programs.
struct Start {
    Installation inst;
    QString server, command;
    explicit Start(const QByteArray& serverData)
    {
        server = inst.path("server/Quorva.ini");
        inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + server.toUtf8() + "\r\nDataDir=" + inst.path("DATA").toUtf8()
                                         + "\r\nTempDir=" + inst.path("TEMP").toUtf8() + "\r\n");
        inst.writeFile("server/Quorva.ini", serverData);
        command = inst.writeFile("order.cmd", "[Command]\r\nJob=PATH\r\nImgNum=5\r\n");
    }
};

// Runs the statements on a new SQLite database file.
void makeSqlite(const QString& path, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "made");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        for (const QString& statement : statements)
            EXPECT_TRUE(QSqlQuery(db).exec(statement)) << statement.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase("made");
}

// What a program said that no longer fits: the database answered, and what it found is told.
void expectNoMisleadingReason(const ProgramRun& run)
{
    for (const char* misleading : {"is not responding", "server machine being offline", "Options table cannot be read"})
        EXPECT_FALSE(run.err.contains(misleading)) << run.err.toStdString();
}

// The test PostgreSQL server's admin connection ("host=... port=...") and the programs' login.
struct TestServer {
    QString admin, login, password, host, port;
    TestServer()
        : admin(qEnvironmentVariable("QUORVA_TEST_PG")), login(qEnvironmentVariable("QUORVA_TEST_PG_LOGIN")),
          password(qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD"))
    {
        for (const QString& part : admin.split(' ', Qt::SkipEmptyParts)) {
            if (part.startsWith("host="))
                host = part.mid(5);
            if (part.startsWith("port="))
                port = part.mid(5);
        }
    }
    bool there() const { return !admin.isEmpty() && !login.isEmpty(); }
    QString psql(const QString& database, const QString& statement) const
    {
        QProcess p;
        p.start("psql", {admin + " dbname=" + database, "-Atc", statement});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

const char* const kPrograms[] = {"interface/rorizu", "jobs/qvaipf", "main/quorva"};

} // namespace

// An SQLite database file that is missing, empty, or another program's: each program names the
// file and says what it found. rorizu and qvaipf end with a failing status and point to the
// main program's set-up; the main program offers the set-up (declined here) where there is
// something to set up.
TEST(StartReasons, ADatabaseFileMissingEmptyOrOfAnotherProgramIsNamed)
{
    struct {
        const char* what;
        QStringList statements;   // the file is made only when given (an empty one: "")
        QString said;             // %1: the database file
        QString wayOn;
        bool offered;             // the main program offers to set it up
    } cases[] = {
        {"missing", {}, "The database file %1 does not exist.", "Start Quorva to set it up.", true},
        {"empty", {""}, "The database %1 is empty.", "Start Quorva to set it up.", true},
        {"another program's", {"CREATE TABLE customers (id INTEGER)", "CREATE TABLE invoices (id INTEGER)"},
         "The database %1 holds no Quorva tables: its tables (customers, invoices) are another program's.",
         "Name Quorva's database in the server settings file", false},
    };
    for (const auto& c : cases) {
        for (const char* program : kPrograms) {
            SCOPED_TRACE(std::string(program) + ", " + c.what);
            const bool main = QString(program) == "main/quorva";
            Installation scratch;
            const QString db = scratch.path("shared/Quorva.mdb");
            Start start("[Data]\r\nDatabaseType=Access\r\nDataBase=" + db.toUtf8() + "\r\n");
            QDir().mkpath(scratch.path("shared"));
            if (c.statements == QStringList{""})
                scratch.writeFile("shared/Quorva.mdb", "");
            else if (!c.statements.isEmpty())
                makeSqlite(db, c.statements);
            const ProgramRun run = RunInstalled(program, start.inst, {start.command}, main ? QStringList{"No"} : QStringList{});
            EXPECT_FALSE(run.crashed);
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.said.arg(db))) << run.err.toStdString();
            if (!main || !c.offered)
                EXPECT_TRUE(run.err.contains(c.wayOn)) << run.err.toStdString();
            EXPECT_EQ(run.err.contains("Do you want to set it up"), main && c.offered) << run.err.toStdString();
            EXPECT_FALSE(run.err.contains("(Retry Cancel)")) << run.err.toStdString();
            expectNoMisleadingReason(run);
            // nothing was made in its place
            EXPECT_EQ(QFile::exists(db), !c.statements.isEmpty());
        }
    }
}

// The same on the database server: a login whose password the server refuses, and a database of
// another program. rorizu and qvaipf say so and end; the main program says which login the server
// settings file gives and offers to retry once the login there is corrected.
TEST(StartReasons, ARefusedLoginOrAnotherProgramsDatabaseOnTheServerIsNamed)
{
    const TestServer pg;
    if (!pg.there())
        GTEST_SKIP() << "QUORVA_TEST_PG(_LOGIN) is not set: start the PostgreSQL test server with tools/services";
    const QString name = "quorva_other_" + QString::number(QCoreApplication::applicationPid());
    pg.psql("postgres", "CREATE DATABASE " + name + " OWNER " + pg.login);
    const auto drop = qScopeGuard([&] { pg.psql("postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"); });
    pg.psql(name, "CREATE TABLE customers (id integer); ALTER TABLE customers OWNER TO " + pg.login);
    const QString server = pg.host + ":" + pg.port;
    struct {
        const char* what;
        QByteArray serverData;
        QString said;
        QStringList mainAnswers;
    } cases[] = {
        {"a refused password",
         ("[Data]\r\nDatabaseType=SQL\r\nServer=" + server + "\r\nUserID=" + pg.login + "\r\nPassword=not-" + pg.password + "\r\n")
             .toUtf8(),
         "The database server " + server + " refused the login '" + pg.login + "' for the database Quorva: the password is "
             "wrong or missing.",
         {"Cancel"}},
        {"another program's database",
         ("[Data]\r\nDatabaseType=SQL\r\nOverrideConnection=host=" + pg.host + " port=" + pg.port + " user=" + pg.login
          + " password=" + pg.password + " dbname=" + name + "\r\n")
             .toUtf8(),
         "The database " + name + " holds no Quorva tables: its tables (customers) are another program's.",
         {}},
    };
    for (const auto& c : cases) {
        for (const char* program : kPrograms) {
            SCOPED_TRACE(std::string(program) + ", " + c.what);
            const bool main = QString(program) == "main/quorva";
            Start start(c.serverData);
            const ProgramRun run = RunInstalled(program, start.inst, {start.command}, main ? c.mainAnswers : QStringList{});
            EXPECT_FALSE(run.crashed);
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(start.server)) << "the file that holds the settings is named: " << run.err.toStdString();
            EXPECT_EQ(run.err.contains("To retry, correct the login there"), main && !c.mainAnswers.isEmpty())
                << run.err.toStdString();
            expectNoMisleadingReason(run);
            EXPECT_EQ(pg.psql(name, "SELECT string_agg(tablename, ',') FROM pg_tables WHERE schemaname = 'public'"), "customers");
        }
    }
}

// A first start in a folder that takes no new file names that folder, writes nothing and ends
// with a failing status; the set-up is offered again at the next start.
TEST(StartReasons, AFirstStartInAFolderThatTakesNoNewFileNamesIt)
{
    Installation inst;
    InstallProgram(inst, "main/quorva");
    inst.writeFile("answers.txt", "");   // written in place at the run
    if (::geteuid() == 0 ? QProcess::execute("chattr", {"+i", inst.root()}) != 0
                         : !QFile::setPermissions(inst.root(), QFile::ReadOwner | QFile::ExeOwner))
        GTEST_SKIP() << "no way to take new files away from a folder here";
    const auto unlock = qScopeGuard([&] {
        if (::geteuid() == 0)
            QProcess::execute("chattr", {"-i", inst.root()});
        else
            QFile::setPermissions(inst.root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    const ProgramRun run = RunInstalled("main/quorva", inst, {}, {"OK"});
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("The Quorva settings were not initialized: the folder " + inst.path("DATA")
                                 + " could not be made in " + inst.root()))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("the set-up is offered again at the next start")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("Quorva.ini file could not be found")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("Error Number:")) << "a bare system error: " << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(inst.path("Quorva.ini")));
}

// A DELETE of a document that another writer holds deletes nothing and says why on standard
// error, naming the document's lock file and its holder; the status keeps the job's words and
// says why after them.
TEST(StartReasons, ADeleteThatDeletesNothingSaysWhy)
{
    Site site;
    site.addDocument(8, "H1", "P1");
    const QString file = site.data + "TR000008.TIF";
    const sys::DocumentLock held(file);
    ASSERT_TRUE(held.locked()) << held.error().toStdString();
    const ProgramRun run = RunRorizu(site, {"\"XY\"JDELETE\"I8"});
    const QString why = "The image file '" + file + "' cannot be deleted now: it is being changed by another user or window ("
                        + sys::DocumentLock::lockPath(file) + " is locked: the lock file names process " + QString::number(QCoreApplication::applicationPid());
    EXPECT_TRUE(site.ini("Interface", "Job").startsWith("Error - Can't Delete: " + why)) << site.ini("Interface", "Job").toStdString();
    EXPECT_TRUE(run.err.contains(why)) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(file));
}
