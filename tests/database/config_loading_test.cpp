/*
 * Runs the program's start, GetIniInfo, against test installations and checks what it leaves in g,
 * dtvOptions, the settings files and the message boxes. The usual path is a local Quorva.ini that
 * names a server settings file, which names the database; the start follows that chain and asks
 * the user where it breaks. Answers are queued before the call, because the boxes come up inside
 * it. A test that starts the program twice in one installation calls resetProcessState in between,
 * so that the second start has to read its values from the files.
 */
#include "common/process_state.h"
#include "common/run_error.h"
#include "common/settings_file.h"
#include "common/version.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/schema.h"
#include "tests/database/database_fixture.h"
#include "tests/support/installation.h"
#include "tests/support/password_catcher.h"
#include "tests/support/scripted_prompter.h"

#include <QDate>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace mdlCommon;
using mdlDataAccess::dtvOptions;

namespace {

// An installation whose local settings file names a server settings file and an SQLite database.
struct Configured {
    Installation inst;
    // Full path of the server settings file, kept so that a test can move the file away.
    QString server;
    // extraInfo lands at the end of the [Info] section, so it must be whole "Key=value" lines that
    // end in CR LF. Empty serverData stands for a server file that names the SQLite database q.db;
    // other text replaces that file's whole content.
    explicit Configured(const QByteArray& extraInfo = {}, const QByteArray& serverData = {})
    {
        g.AppPath = inst.root();
        server = inst.path("server/Quorva.ini");
        inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + server.toUtf8() + "\r\nDataDir=" + inst.path("docs/").toUtf8()
                                         + "\r\n" + extraInfo);
        QDir().mkpath(inst.path("docs"));
        inst.writeFile("server/Quorva.ini", serverData.isEmpty()
                                                ? "[Data]\r\nDatabaseType=Access\r\nDataBase=" + inst.path("q.db").toUtf8() + "\r\n"
                                                : serverData);
        // The schema is made through g directly, because no start has read the settings files yet.
        // "Access" is the database type under which the SQLite file is opened.
        g.DatabaseType = "Access";
        g.DatabasePath = inst.path("q.db");
        mdlDataAccess::SetConnection();
        EXPECT_TRUE(mdlDataAccess::CreateSchema());
        mdlDataAccess::CloseConnection();
        // No settings path is left over from this set-up when the test makes its own start.
        g.IniFile.clear();
    }
};

} // namespace

TEST(ConfigLoading, FirstRunMakesTheInstallation)
{
    Installation inst;
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    // With true, a start without a settings file offers to make one; with false it only reports
    // the file missing, as NoSettingsFile shows.
    ASSERT_TRUE(GetIniInfo(true));
    mdlDataAccess::CloseConnection();
    ASSERT_GE(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Initialize Quorva Settings");
    EXPECT_EQ(boxes.seen()[0].text, "Select 'OK' to initialize your Quorva setings, 'Cancel' to end");
    // The second button, Cancel, is the default, so a careless Return does not create an
    // installation.
    EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbOKCancel | ui::vbDefaultButton2);

    const QString root = inst.root();
    EXPECT_EQ(g.AppPath, root);
    // The whole file is compared, so the order of keys and sections and the CR LF line ends count
    // too. ServerIni names this same file: a first installation is its own server, which is why
    // [Data] stands here as well.
    EXPECT_EQ(Installation::readFile(inst.path("Quorva.ini")),
              ("[Info]\r\nNextName=1\r\nDataDir=" + root + "DATA\r\nVersion=" + ProgramVersionText() + "\r\nServerIni=" + root
               + "Quorva.ini\r\nTempDir=" + root + "DATA\r\n[Data]\r\nDataBase=" + root + "Quorva.mdb\r\nDatabaseType=Access\r\n")
                  .toUtf8());
    EXPECT_TRUE(QFileInfo(inst.path("DATA")).isDir());
    EXPECT_EQ(g.TempDir, root + "DATA");
    EXPECT_EQ(dtvOptions.Version, ProgramVersionText());   // a new database is of this program's layout

    // the database has the layout: a second program start loads it without a question
    resetProcessState();
    // The one queued answer was used up by the first start, so a question now would find none.
    ASSERT_TRUE(GetIniInfo(true));
    mdlDataAccess::CloseConnection();
    EXPECT_EQ(g.DatabasePath, root + "Quorva.mdb");
}

// A database of Quorva's at the place of the first run's database is kept as it is; a file of
// another program there is refused and left as it was.
TEST(ConfigLoading, FirstRunKeepsAnExistingDatabaseOfQuorvasAndRefusesAnotherProgramsFile)
{
    // Changes a database file from outside, over a connection of its own. The inner block matters:
    // Qt wants each QSqlDatabase and QSqlQuery of a connection gone before removeDatabase, or it
    // warns that the connection is still in use.
    const auto exec = [](const QString& file, const QString& sql) {
        {
            auto db = QSqlDatabase::addDatabase("QSQLITE", "seed");
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open());
            EXPECT_TRUE(QSqlQuery(db).exec(sql)) << sql.toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase("seed");
    };
    // Lists the tables of a file the same way, sorted so that the order in which the driver
    // returns them does not matter.
    const auto tables = [](const QString& file) {
        QStringList names;
        {
            auto db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open());
            names = db.tables();
            db.close();
        }
        QSqlDatabase::removeDatabase("check");
        names.sort();
        return names;
    };
    {
        Installation inst;
        {
            ScriptedPrompter boxes;
            boxes.queue(ui::vbOK);
            ASSERT_TRUE(GetIniInfo(true));
            mdlDataAccess::CloseConnection();
            // The program's own connection is ended before exec opens the same file beside it.
            mdlDataAccess::EndConnection();
        }
        // 77 marks this very database: had the next start made a new one in its place, NextName
        // would not come back as 77.
        exec(inst.path("Quorva.mdb"), "UPDATE Options SET NextName = 77");
        // Without the settings file the next start is a first run again, but now it finds a
        // database in the place where it would create one.
        QFile::remove(inst.path("Quorva.ini"));
        resetProcessState();
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        ASSERT_TRUE(GetIniInfo(true));
        mdlDataAccess::CloseConnection();
        EXPECT_EQ(dtvOptions.NextName, 77);
    }
    // The connection and g outlive the block above, so both are put back before the next
    // installation is used.
    mdlDataAccess::EndConnection();
    resetProcessState();
    {
        Installation inst;
        exec(inst.path("Quorva.mdb"), "CREATE TABLE Keep (x INTEGER)");
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        // Answers the boxes after the first, whose number is not what this test is about.
        boxes.allowDefaults();
        EXPECT_FALSE(GetIniInfo(true));
        mdlDataAccess::CloseConnection();
        // Box 0 is the question whether to initialize, box 1 the refusal.
        ASSERT_GE(boxes.seen().size(), 2);
        EXPECT_TRUE(boxes.seen()[1].text.contains("The database holds tables of another program (Keep)."))
            << boxes.seen()[1].text.toStdString();
        // Keep has to be the only table: the refusal must come before any table of the schema is
        // added.
        EXPECT_EQ(tables(inst.path("Quorva.mdb")), QStringList{"Keep"});
    }
}

TEST(ConfigLoading, NoSettingsFile)
{
    // 0 stands for a start that may not initialize, so no question comes and only the closing box
    // needs an answer. vbCancel is the answer to the question when it does come. Both ways must
    // end in the same message.
    for (const int answer : {0, int(ui::vbCancel)}) {
        Installation inst;
        ScriptedPrompter boxes;
        if (answer)
            boxes.queue(answer);
        boxes.queue(ui::vbOK);
        // A made-up title shows that the box takes its title from g.App.Title and not from a fixed
        // text.
        g.App.Title = "Rorizu";
        EXPECT_FALSE(GetIniInfo(answer != 0));
        EXPECT_EQ(boxes.seen().back().text, "The Quorva.ini file could not be found!");
        EXPECT_EQ(boxes.seen().back().title, "Rorizu");
        EXPECT_FALSE(QFileInfo::exists(inst.path("Quorva.ini")));
    }
}

TEST(ConfigLoading, ServerFileRetryAndCancel)
{
    Configured c;
    // Renamed and not deleted, so that the second half of the test can bring the same file back.
    QFile::rename(c.server, c.server + ".away");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbCancel);
    EXPECT_FALSE(GetIniInfo(false));
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Invalid Server Information File");
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("The assigned Server Information File - " + c.server + " - is not found!\r"));

    // Retry goes on once the file is back
    resetProcessState();
    g.AppPath = c.inst.root();
    // the file comes back while the box is up
    struct Restore : ui::AnsweringPrompter {
        QString from, to;
        int message(const ui::Box& b) override
        {
            // The file is put back before the answer is returned, so it is there when the start
            // acts on Retry. At a second box the rename would simply fail, as the source is gone
            // by then.
            QFile::rename(from, to);
            return AnsweringPrompter::message(b);
        }
    } restore;
    restore.from = c.server + ".away";
    restore.to = c.server;
    restore.queue(ui::vbRetry);
    // setPrompter hands back the prompter that was in use. It must be set again before restore
    // goes out of scope, or a pointer to a dead object would stay installed.
    ui::Prompter* before = ui::setPrompter(&restore);
    // The result is only stored here, since an ASSERT would leave the test before the old prompter
    // is back.
    const bool loaded = GetIniInfo(false);
    ui::setPrompter(before);
    mdlDataAccess::CloseConnection();
    EXPECT_TRUE(loaded);
    // One box means that Retry read the file again and went on without a second question.
    EXPECT_EQ(restore.seen().size(), 1);
}

TEST(ConfigLoading, YearAndMonthFolders)
{
    const QDate today = QDate::currentDate();
    const QString year = QString::number(today.year());
    // Two digits, so March gives "03".
    const QString month = QString::number(today.month()).rightJustified(2, '0');
    // For March 2031 the first case makes docs/2031 and, beside it and not inside it,
    // docs/2031_03. The month alone gives docs/_03. In the last case the lower-case "true" does
    // not count as True, so DataDir stays docs/ and no folder is expected.
    struct {
        QByteArray keys;
        QString dataDir;   // relative to the installation
        QStringList made;
    } cases[] = {
        {"AddYear=True\r\nAddMonth=True\r\n", "docs/" + year + "_" + month, {"docs/" + year, "docs/" + year + "_" + month}},
        {"AddMonth=True\r\n", "docs/_" + month, {"docs/_" + month}},
        {"AddYear=true\r\n", "docs/", {}},
    };
    for (const auto& c : cases) {
        // A new installation for each case, so a folder made by an earlier case cannot satisfy a
        // later one.
        Configured conf(c.keys);
        ASSERT_TRUE(GetIniInfo(false));
        mdlDataAccess::CloseConnection();
        EXPECT_EQ(g.DataDir, conf.inst.path(c.dataDir));
        for (const QString& folder : c.made)
            EXPECT_TRUE(QFileInfo(conf.inst.path(folder)).isDir()) << folder.toStdString();
    }
}

namespace {

// Takes new entries away from a folder (for the superuser too, where the file system allows it)
// for the object's lifetime. False from locked() when that cannot be done here.
class LockedFolder {
public:
    explicit LockedFolder(const QString& folder) : m_folder(folder)
    {
        // For an ordinary user it is enough to take the write permission away. The superuser is
        // not held by permission bits, so there the folder gets the immutable attribute, which not
        // every file system supports; the exit code of chattr tells whether it worked.
        if (::geteuid() != 0)
            m_locked = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        else
            m_locked = QProcess::execute("chattr", {"+i", folder}) == 0;
    }
    // Undoes the lock, because entries of a locked folder cannot be removed either, and that would
    // stop a later clean-up of the installation. The superuser's branch clears the attribute only
    // if the constructor managed to set it.
    ~LockedFolder()
    {
        if (::geteuid() != 0)
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else if (m_locked)
            QProcess::execute("chattr", {"-i", m_folder});
    }
    bool locked() const { return m_locked; }

private:
    QString m_folder;
    bool m_locked = false;
};

} // namespace

TEST(ConfigLoading, ADataFolderThatTakesNoNewFolderIsReportedAsSuch)
{
    const QString year = QString::number(QDate::currentDate().year());
    {
        Configured conf("AddYear=True\r\n");
        // Declared after conf and therefore destroyed before it, so the folder is unlocked again
        // while the installation still exists.
        LockedFolder locked(conf.inst.path("docs"));
        if (!locked.locked())
            GTEST_SKIP() << "no way to lock a folder here";
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(GetIniInfo(false));
        // The folder is there but takes no entry, which is error 70; the missing parent further
        // down is error 76. The two must stay apart, since the user has to mend different things.
        EXPECT_TRUE(boxes.onlyText().contains("\tExtra Info: Can't make new data directory: " + conf.inst.path("docs/" + year)
                                              + "\r\n\tError Number: 70\r\n"))
            << boxes.onlyText().toStdString();
    }
    // a folder above that is missing is a missing path
    Configured conf("AddYear=True\r\n");
    // Overwrites the DataDir that Configured wrote. The folder "gone" is never made, so the year
    // folder has no parent to go into.
    PutIni(conf.inst.path("Quorva.ini"), "Info", "DataDir", conf.inst.path("gone/docs/"));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(GetIniInfo(false));
    EXPECT_TRUE(boxes.onlyText().contains("\r\n\tError Number: 76\r\n")) << boxes.onlyText().toStdString();
}

TEST(ConfigLoading, OlderConfigurationsMoveTheirDataKeysToTheServerFile)
{
    Installation inst;
    g.AppPath = inst.root();
    const QString db = inst.path("share/Quorva.mdb");
    QDir().mkpath(inst.path("share"));
    // The older layout: DataBase stands under [Info], the other data keys and both passwords are
    // in the local file, and there is no ServerIni key.
    inst.writeFile("Quorva.ini", "[Info]\r\nDataBase=" + db.toUtf8() + "\r\nTempDir=" + inst.path("tmp/").toUtf8()
                                     + "\r\n[Data]\r\nConnectionTimeout=30\r\nServer=\r\nUserID=sa\r\nPassword=pw1\r\n"
                                       "DatabasePassword=pw2\r\n");
    // Empty, so whatever is found in it after the start was moved there by the start.
    inst.writeFile("share/Quorva.ini", "");
    g.DatabaseType = "Access";
    g.DatabasePath = db;
    mdlDataAccess::SetConnection();
    ASSERT_TRUE(mdlDataAccess::CreateSchema());
    mdlDataAccess::CloseConnection();
    // The values set by hand to create the schema are dropped, so the start can find the database
    // only through the local file.
    resetProcessState();
    g.AppPath = inst.root();

    ASSERT_TRUE(GetIniInfo(false));
    mdlDataAccess::CloseConnection();
    // The server file is found from the database's folder: share/Quorva.mdb leads to
    // share/Quorva.ini. The path is then saved as ServerIni, so later starts need not work it out.
    EXPECT_EQ(g.ServerIniFile, inst.path("share/Quorva.ini"));
    EXPECT_EQ(GetIni(g.IniFile, "Info", "ServerIni"), g.ServerIniFile);
    // The exact text proves that neither password was copied into the shared file. The empty
    // Server key is carried over as it is, and DatabaseType is added although the old file had
    // none.
    EXPECT_EQ(Installation::readFile(g.ServerIniFile),
              "[Data]\r\nDataBase=" + db.toUtf8()
                  + "\r\nDatabaseType=Access\r\nConnectionTimeout=30\r\nServer=\r\nUserID=sa\r\n");
    EXPECT_EQ(g.ConnectionTimeout, 30);
    // the passwords stay in the local file, and are used from there
    EXPECT_EQ(g.SqlPassword, "pw1");
    EXPECT_EQ(g.DatabasePassword, "pw2");
    // The slash at the end of the configured folder is dropped.
    EXPECT_EQ(g.TempDir, inst.path("tmp"));
}

TEST(ConfigLoading, PrintersThatAreNotInstalledAreCleared)
{
    Configured c("Printer=NoSuchQueue\r\nPrinterBin=2\r\nServerPrinter=AlsoMissing\r\nServerPrinterBin=99999\r\n");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // the server bin does not fit 16 bits
    // The overflow of the bin number is reported, but it does not stop the start.
    ASSERT_TRUE(GetIniInfo(false));
    mdlDataAccess::CloseConnection();
    EXPECT_EQ(g.ClientPrinter, "");
    // The bin goes with its printer: 2 was configured, but it means nothing without the queue.
    EXPECT_EQ(g.ClientPrinterBin, 0);
    EXPECT_EQ(g.ServerPrinter, "");
    EXPECT_TRUE(boxes.onlyText().contains("\tExtra Info: Getting Server Printer Info - ServerPrinterBin\r\n\tError Number: 6"));
    // Only the value in memory is cleared. The file keeps the name, so the setting is not lost
    // while the printer is missing.
    EXPECT_EQ(GetIni(g.IniFile, "Info", "Printer"), "NoSuchQueue");
}

// A database path that names a folder is said to be one, not left to the driver's "unable to open".
TEST(ConfigLoading, ADatabasePathThatIsAFolderIsNamedAsOne)
{
    Installation inst;
    // Makes a folder that bears the name of the database file.
    QDir().mkpath(inst.path("share/Quorva.db"));
    inst.writeFile("server.ini", "[Data]\r\nDatabaseType=Access\r\nDataBase=" + inst.path("share/Quorva.db").toUtf8() + "\r\n");
    inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + inst.path("server.ini").toUtf8() + "\r\n");
    resetProcessState();
    g.AppPath = inst.root();
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    EXPECT_FALSE(GetIniInfo(false));
    mdlDataAccess::CloseConnection();
    ASSERT_FALSE(boxes.seen().isEmpty());
    // Only the first box is compared, as the start may show more after it.
    EXPECT_TRUE(boxes.seen().first().text.startsWith("The database file " + inst.path("share/Quorva.db") + " is a folder"))
        << boxes.seen().first().text.toStdString();
}

TEST(ConfigLoading, VersionNumbers)
{
    // The parts are joined as digits: 3 * 1000000 + 2 * 10000 + 15 = 3020015. The fixed widths of
    // two and four digits make the numbers sort like the versions, so 3.03.0000, which is 3030000,
    // comes out higher.
    EXPECT_EQ(VersionToNumber("3.02.0015"), 3020015);
    EXPECT_LT(VersionToNumber("3.02.0015"), VersionToNumber("3.03.0000"));
    EXPECT_EQ(VersionToNumber(""), 0);
    EXPECT_EQ(VersionToNumber("1.00.0000"), 1000000);
    EXPECT_EQ(VersionText(3, 2, 15), "3.02.0015");
    // Too large for the number, so it is an error and not a wrapped value that would compare
    // wrongly.
    EXPECT_THROW(VersionToNumber("99.99.999999999"), RunError);
}

// The tests of this fixture run once for each engine, as set up by QUORVA_BOTH_ENGINES below.
class ConfigOnBothEngines : public DatabaseTest {};

TEST_P(ConfigOnBothEngines, LoadsTheOptionsRowOrRetriesTheDatabase)
{
    createSchema();
    // Taken from g while it still holds the fixture's connection values; after resetProcessState
    // they could no longer be relied on.
    const QByteArray data = "[Data]\r\nDatabaseType=" + g.DatabaseType.toUtf8() + "\r\nDataBase=" + g.DatabasePath.toUtf8()
                            + "\r\nServer=" + g.SqlServer.toUtf8() + "\r\nUserID=" + g.SqlUserId.toUtf8()
                            + "\r\nOverrideConnection=" + g.OverrideConnection.toUtf8() + "\r\n";
    exec("INSERT INTO Options (OptionsID, NextName, Version) VALUES (1, 50, '4.02.0007')");
    m_inst.writeFile("server.ini", data);
    m_inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + m_inst.path("server.ini").toUtf8() + "\r\n");
    resetProcessState();
    g.AppPath = m_inst.root();
    ASSERT_TRUE(GetIniInfo(false));
    mdlDataAccess::CloseConnection();
    EXPECT_EQ(dtvOptions.Version, "4.02.0007");

    // a database file that is not there is named, once: no retry brings it
    if (!postgres()) {
        m_inst.writeFile("server.ini", "[Data]\r\nDatabaseType=Access\r\nDataBase=" + m_inst.path("no/such.db").toUtf8() + "\r\n");
        resetProcessState();
        g.AppPath = m_inst.root();
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(GetIniInfo(false));
        mdlDataAccess::CloseConnection();
        // onlyText and the comparison of the whole text show that the one box is the plain
        // message, with no Retry question after it.
        EXPECT_EQ(boxes.onlyText(), "The database file " + m_inst.path("no/such.db") + " does not exist.\r\rStart Quorva to set it up.");
        // What follows needs a server engine; a database file has no server that could fail to
        // answer.
        return;
    }
    // a server that does not answer: Retry and Cancel
    m_inst.writeFile("server.ini", "[Data]\r\nDatabaseType=SQL\r\nServer=127.0.0.1:1\r\nUserID=nobody\r\n");
    resetProcessState();
    g.AppPath = m_inst.root();
    ScriptedPrompter boxes;
    // each attempt: the connection's own error box, then the question
    for (int answer : {ui::vbOK, ui::vbRetry, ui::vbOK, ui::vbCancel})
        boxes.queue(answer);
    // The four answers make two attempts: OK to the error and Retry to the question, then OK and
    // Cancel, which ends the start.
    EXPECT_FALSE(GetIniInfo(false));
    mdlDataAccess::CloseConnection();
    // Counts the questions only; the connection's own error boxes do not have this title.
    int retryBoxes = 0;
    for (const ui::Box& b : boxes.seen())
        if (b.title == "Invalid Server Information File") {
            ++retryBoxes;
            EXPECT_TRUE(b.text.startsWith("The assigned database - Connection String = '" + g.DisplayConnectionString + " - is not responding!\r"));
        }
    EXPECT_EQ(retryBoxes, 2);
}

// The server refuses the login's password: the start names the database and where the login is
// set, and once the server settings file holds the right password, Retry goes on with it.
TEST_P(ConfigOnBothEngines, ARefusedLoginIsNamedAndRetriedWithTheCorrectedServerSettings)
{
    // The login comes from the environment, so this test runs only where a server with a password
    // login has been set up for it.
    const QString login = qEnvironmentVariable("QUORVA_TEST_PG_LOGIN");
    const QString password = qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD");
    if (!postgres() || login.isEmpty())
        GTEST_SKIP() << "a login of the PostgreSQL test server (QUORVA_TEST_PG_LOGIN)";
    createSchema();
    exec("INSERT INTO Options (OptionsID, NextName, Version) VALUES (1, 50, '4.02.0007')");
    // The tables were made by the fixture's user, so the login needs rights on them before it can
    // read the Options row.
    exec("GRANT ALL ON ALL TABLES IN SCHEMA public TO " + login);
    QString server;
    // Keeps only where the server is: "host=a port=5 user=b" becomes "host=a port=5 ". User,
    // password and database are added by writeLogin, so the fixture's own login cannot slip in.
    for (const QString& part : qEnvironmentVariable("QUORVA_TEST_PG").split(' ', Qt::SkipEmptyParts))
        if (part.startsWith("host=") || part.startsWith("port="))
            server += part + " ";
    const QString serverIni = m_inst.path("server.ini");
    const auto writeLogin = [&](const QString& withPassword) {
        m_inst.writeFile("server.ini", ("[Data]\r\nDatabaseType=SQL\r\nOverrideConnection=" + server + "user=" + login
                                        + " password=" + withPassword + " dbname=" + postgresDatabase() + "\r\n")
                                           .toUtf8());
    };
    // With the prefix the password is wrong whatever the real one is.
    writeLogin("not-" + password);
    m_inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + serverIni.toUtf8() + "\r\n");
    resetProcessState();
    g.AppPath = m_inst.root();

    // the box is up while the login is corrected, then Retry
    class CorrectedMeanwhile : public ScriptedPrompter {
    public:
        std::function<void()> meanwhile;
        int message(const ui::Box& box) override
        {
            // exchange empties the function before it is called, so the file is corrected at the
            // first box only. This happens before the answer is returned, and Retry therefore
            // reads the new password.
            if (meanwhile)
                std::exchange(meanwhile, nullptr)();
            return ScriptedPrompter::message(box);
        }
    } boxes;
    boxes.meanwhile = [&] { writeLogin(password); };
    boxes.queue(ui::vbRetry);
    ASSERT_TRUE(GetIniInfo(true));
    mdlDataAccess::CloseConnection();
    EXPECT_EQ(dtvOptions.Version, "4.02.0007");
    // A single box: the corrected login was accepted at the first Retry.
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbRetryCancel);
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("The database server refused the login for the database " + postgresDatabase()
                                                + ": the password is wrong or missing.\r\rThe login is OverrideConnection in "
                                                  "section [Data] of the server settings file " + serverIni))
        << boxes.seen()[0].text.toStdString();
    // The wrong password contains the right one, so this one check covers both.
    EXPECT_FALSE(boxes.seen()[0].text.contains(password)) << "the password is never shown";
}

QUORVA_BOTH_ENGINES(ConfigOnBothEngines);

// The server settings file names a server that the password of the local file was not saved for:
// the main program asks whether to trust it before anything is sent there. No ends the start
// without a connection; Yes saves the server beside the password and the start goes on with it.
TEST(ConfigLoading, TheMainProgramAsksBeforeTheLocalPasswordGoesToAnotherServer)
{
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "Yes" : "No");
        // Plays the database server and records the connections made to it and the passwords it
        // receives.
        PasswordCatcher standIn;
        Installation inst;
        g.AppPath = inst.root();
        const QString local = inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + inst.path("server.ini").toUtf8()
                                                               + "\r\n[Data]\r\nPassword=secret-one\r\n"
                                                                 "PasswordServer=db1/Quorva\r\n");
        inst.writeFile("server.ini", "[Data]\r\nDatabaseType=SQL\r\nServer=" + standIn.server().toUtf8() + "\r\nUserID=sa\r\n");
        // The form in which a server is saved and shown, with the database after a slash as in
        // db1/Quorva. The settings file itself holds only the plain server.
        const QString server = mdlDataAccess::PasswordServerName(standIn.server());
        // the stand-in then refuses to serve: the start is ended at its question
        class Answers : public ScriptedPrompter {
        public:
            int message(const ui::Box& box) override
            {
                // The base class is called first, so that the box is recorded and the queued
                // answer is used up even where the result is replaced below.
                const int answer = ScriptedPrompter::message(box);
                return (box.style & 7) == ui::vbRetryCancel ? int(ui::vbCancel) : answer;
            }
        } boxes;
        boxes.queue(trusted ? ui::vbYes : ui::vbNo);
        boxes.allowDefaults();
        EXPECT_FALSE(GetIniInfo(true));
        mdlDataAccess::CloseConnection();
        ASSERT_FALSE(boxes.seen().isEmpty());
        EXPECT_EQ(boxes.seen()[0].title, "Confirm Database Server");
        // No is the default, so Return alone never sends the password.
        EXPECT_EQ(boxes.seen()[0].style, ui::vbExclamation | ui::vbYesNo | ui::vbDefaultButton2);
        EXPECT_EQ(boxes.seen()[0].text.toStdString(),
                  ("The server settings file " + inst.path("server.ini") + " names the database server " + server
                   + ", which the password in this workstation's settings file " + local
                   + " was not saved for: it was saved for the database server db1/Quorva.\r\rAnyone who may change the server settings file can name a server there. Send "
                     "the password only to your site's own database server.\r\r  To trust " + server
                   + " and save it beside the password, hit 'Yes'.\r\r  To end Quorva without connecting, hit 'No'.")
                      .toStdString());
        if (!trusted) {
            // After No there is no further box, no connection is even opened, and the saved server
            // stays as it was.
            EXPECT_EQ(boxes.seen().size(), 1);
            EXPECT_EQ(standIn.connections(), 0);
            EXPECT_EQ(GetIni(local, "Data", "PasswordServer"), "db1/Quorva");
            continue;
        }
        EXPECT_EQ(GetIni(local, "Data", "PasswordServer"), server);
        ASSERT_FALSE(standIn.passwords().isEmpty());
        EXPECT_EQ(standIn.passwords().first(), "secret-one");
    }
}

// The first start under the usual umask: the settings file (its password) and the database are
// its user's alone, and no lock file in that folder is another user's to hold.
TEST(ConfigLoading, FirstRunMakesPrivateFilesUnderAnOpenUmask)
{
    // umask 022 takes only the write permission from group and others, so a file made without a
    // mode of its own would be readable by all. Under a stricter umask the test would prove
    // nothing.
    const mode_t before = ::umask(022);
    Installation inst;
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    const bool made = GetIniInfo(true);
    mdlDataAccess::CloseConnection();
    // Done while the open umask still holds, since a write that replaced the file could bring the
    // wider mode back.
    PutIni(g.IniFile, "Interface", "Job", "OK");   // a status written later keeps the mode
    ::umask(before);
    // Checked only now: the umask belongs to the whole process, and a failed ASSERT before the
    // line above would leave it changed for later tests.
    ASSERT_TRUE(made);
    for (const char* name : {"Quorva.ini", "Quorva.mdb"}) {
        SCOPED_TRACE(name);
        // Qt keeps these permissions as hexadecimal digits, 0x0070 for the group and 0x0007 for
        // others, so the mask picks both and must leave nothing.
        EXPECT_EQ(QFileInfo(inst.path(name)).permissions() & 0x0077, QFileDevice::Permissions());
    }
    // The names begin with a dot, so they are listed only with QDir::Hidden. An empty list passes,
    // as the rule is only about lock files that exist.
    const QStringList locks = QDir(inst.root()).entryList({".quorva~*~lock"}, QDir::Files | QDir::Hidden);
    for (const QString& lock : locks) {
        SCOPED_TRACE(lock.toStdString());
        EXPECT_FALSE(QFileInfo(inst.path(lock)).permissions() & (QFileDevice::WriteOther | QFileDevice::WriteGroup));
    }
}

// The name of a server's local socket folder keeps its case: another folder whose name differs only
// in case is another server, which any user may start where the folder above lets them.
TEST(ConfigLoading, ASocketFolderWhoseNameDiffersOnlyInCaseIsAnotherServer)
{
    Installation inst;
    g.AppPath = inst.root();
    // Only the upper-case folder is made; pgsock exists just as a name in the local settings file.
    QDir().mkpath(inst.path("PGSOCK"));
    PasswordCatcher standIn(inst.path("PGSOCK"));
    // The saved name goes through PasswordServerName like the one it is compared with. If that
    // function lowered the case of a folder, the two would be equal and the password would go out
    // unasked.
    const QString local = inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + inst.path("server.ini").toUtf8()
                                                           + "\r\n[Data]\r\nPassword=secret-one\r\nPasswordServer="
                                                           + mdlDataAccess::PasswordServerName(inst.path("pgsock")).toUtf8()
                                                           + "\r\n");
    inst.writeFile("server.ini", "[Data]\r\nDatabaseType=SQL\r\nServer=" + standIn.server().toUtf8() + "\r\nUserID=sa\r\n");
    class Answers : public ScriptedPrompter {
    public:
        int message(const ui::Box& box) override
        {
            // Answers No to everything but a Retry/Cancel box, without the base class, so nothing
            // has to be queued.
            return (box.style & 7) == ui::vbRetryCancel ? int(ui::vbCancel) : int(ui::vbNo);
        }
    } boxes;
    EXPECT_FALSE(GetIniInfo(true));
    mdlDataAccess::CloseConnection();
    EXPECT_EQ(standIn.connections(), 0) << standIn.passwords().join(", ").toStdString();
    EXPECT_EQ(GetIni(local, "Data", "PasswordServer"), mdlDataAccess::PasswordServerName(inst.path("pgsock")));
}

// The server the user trusts is the one the question named: a server settings file changed while
// the question was open names a server nobody confirmed, which gets no password.
TEST(ConfigLoading, AServerNamedWhileTheQuestionWasOpenIsNotTheOneTrusted)
{
    PasswordCatcher standIn;
    Installation inst;
    g.AppPath = inst.root();
    const QString local = inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + inst.path("server.ini").toUtf8()
                                                           + "\r\n[Data]\r\nPassword=secret-one\r\nPasswordServer=db1/Quorva\r\n");
    const QString serverFile = inst.writeFile("server.ini", "[Data]\r\nDatabaseType=SQL\r\nServer=db2.invalid\r\nUserID=sa\r\n");
    class Answers : public ScriptedPrompter {
    public:
        // The server settings file to change, and the server to write into it; empty once that is
        // done.
        QString serverFile, otherServer;
        int message(const ui::Box& box) override
        {
            // Called for its record only; its answer is not used.
            ScriptedPrompter::message(box);
            if (box.title != "Confirm Database Server")
                return (box.style & 7) == ui::vbRetryCancel ? int(ui::vbCancel) : int(ui::vbOK);
            if (!otherServer.isEmpty())
                PutIni(serverFile, "Data", "Server", std::exchange(otherServer, QString()));
            // the question names the server the password would go to first, then the one it was saved for
            return box.text.contains("names the database server db2.invalid/Quorva,") ? int(ui::vbYes) : int(ui::vbNo);
        }
    } boxes;
    boxes.serverFile = serverFile;
    boxes.otherServer = standIn.server();
    boxes.allowDefaults();
    EXPECT_FALSE(GetIniInfo(true));
    mdlDataAccess::CloseConnection();
    EXPECT_EQ(standIn.connections(), 0) << standIn.passwords().join(", ").toStdString();
}
