// Connection strings, the shared connection, statements and the database error box.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/catalog.h"
#include "database/data_access.h"
#include "common/process_state.h"
#include "common/trace.h"

#include <QDir>
#include <QFile>
#include <QListWidget>

using namespace mdlDataAccess;

TEST(SetConnection, BuildsTheStringsOfEachEngineWithPasswordsMasked)
{
    struct Case {
        const char* type;
        const char* path;
        const char* server;
        const char* user;
        const char* password;
        const char* override_;
        const char* connection;
        const char* display;
    } cases[] = {
        {"Access", "/srv/q/Quorva.mdb", "", "", "", "", "Provider=SQLite;Data Source=/srv/q/Quorva.mdb",
         "Provider=SQLite;Data Source=/srv/q/Quorva.mdb"},
        {"SQL", "", "db1:5433", "qv", "s3cret", "",
         "Provider=PostgreSQL;Data Source=db1:5433;Initial Catalog=Quorva;User Id=qv;Password=s3cret",
         "Provider=PostgreSQL;Data Source=db1:5433;Initial Catalog=Quorva;User Id=qv;Password=******"},
        {"SQL", "", "db1", "qv", "", "",
         "Provider=PostgreSQL;Data Source=db1;Initial Catalog=Quorva;User Id=qv;Password=",
         "Provider=PostgreSQL;Data Source=db1;Initial Catalog=Quorva;User Id=qv;Password=******"},
        {"SQL", "", "db1", "qv", "s3cret", "host=db2 password='s3 cr\\'et' dbname=Quorva",
         "host=db2 password='s3 cr\\'et' dbname=Quorva", "host=db2 password=****** dbname=Quorva"},
        {"SQL", "", "", "", "", "postgresql://qv:s3cret@db2:5433/Quorva?sslmode=require",
         "postgresql://qv:s3cret@db2:5433/Quorva?sslmode=require",
         "postgresql://qv:******@db2:5433/Quorva?sslmode=require"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection);
        resetProcessState();
        g.DatabaseType = c.type;
        g.DatabasePath = c.path;
        g.SqlServer = c.server;
        g.SqlUserId = c.user;
        g.SqlPassword = c.password;
        g.OverrideConnection = c.override_;
        EXPECT_TRUE(SetConnection());
        EXPECT_EQ(g.ConnectionString, c.connection);
        EXPECT_EQ(g.DisplayConnectionString, c.display);
    }
}

TEST(SetConnection, AnyOtherTypeLeavesTheStringsAndSettingsAsTheyWere)
{
    g.DatabaseType = "Access";
    g.DatabasePath = "/a.mdb";
    ASSERT_TRUE(SetConnection());
    for (const char* type : {"access", "sql", ""}) {
        g.DatabaseType = type;
        g.DatabasePath = "/b.mdb";
        EXPECT_FALSE(SetConnection()) << type;
        EXPECT_EQ(g.ConnectionString, "Provider=SQLite;Data Source=/a.mdb");
        EXPECT_EQ(g.DisplayConnectionString, "Provider=SQLite;Data Source=/a.mdb");
        EXPECT_EQ(ConnectionEngine(), Engine::SQLite);
    }
}

TEST(FixField, CutsTheCallersTextAndQuotesNothing)
{
    struct Case { const char* text; qint16 size; const char* result; } cases[] = {
        {"O'Brien", 0, "O'Brien"}, {"O'Brien", 3, "O'B"}, {"abc", 3, "abc"}, {"abc", -1, "abc"}, {"", 5, ""},
    };
    for (const Case& c : cases) {
        QString text = c.text;
        EXPECT_EQ(FixField(text, c.size), c.result);
        EXPECT_EQ(text, c.result);
    }
}

TEST(FixBoolean, WritesTruthAsTheDatabaseTypeDoes)
{
    g.DatabaseType = "Access";
    EXPECT_EQ(FixBoolean(true), "-1");
    EXPECT_EQ(FixBoolean(false), "0");
    g.DatabaseType = "SQL";
    EXPECT_EQ(FixBoolean(true), "1");
    EXPECT_EQ(FixBoolean(false), "0");
}

TEST(Statements, RenderNamesPerEngineAndShowValuesOnlyForReading)
{
    const QString sql = "SELECT Info.[Heat #] FROM [Info] WHERE [Mfg Name] = ? AND [Part #] <> '[x]' AND [Image #] = ?";
    g.DatabaseType = "Access";
    g.DatabasePath = "/q.mdb";
    SetConnection();
    EXPECT_EQ(RenderSql(sql), sql);
    EXPECT_EQ(QuoteName("P/O #"), "[P/O #]");
    EXPECT_EQ(Readable(sql, {QString("O'Brien\"; DROP TABLE Contacts; --"), 7}),
              "SELECT Info.[Heat #] FROM [Info] WHERE [Mfg Name] = 'O''Brien\"; DROP TABLE Contacts; --' "
              "AND [Part #] <> '[x]' AND [Image #] = 7");

    g.DatabaseType = "SQL";
    g.SqlServer = "db1";
    SetConnection();
    EXPECT_EQ(RenderSql(sql), "SELECT \"Info\".\"Heat #\" FROM \"Info\" WHERE \"Mfg Name\" = ? AND \"Part #\" <> '[x]' "
                              "AND \"Image #\" = ?");
    // bare names of the layout in any case, as the original database took them
    EXPECT_EQ(RenderSql("Select * From quorvausers Where Machinename = ? Order By QuorvaUsers.MachineName, min(x)"),
              "Select * From \"QuorvaUsers\" Where \"MachineName\" = ? Order By \"QuorvaUsers\".\"MachineName\", min(x)");
    EXPECT_EQ(QuoteName("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(Readable("SELECT ? , ?, ?", {QVariant(true), QVariant(QMetaType::fromType<QString>()),
                                            QDateTime(QDate(2014, 5, 1), QTime(10, 32, 15))}),
              "SELECT TRUE , NULL, '2014-05-01 10:32:15'");
}

// The shared connection, its box and the statement frame, on both engines.
class Connection : public DatabaseTest {};
QUORVA_BOTH_ENGINES(Connection);

TEST_P(Connection, OpensOnceClosesOnceAndTriesAgainAfterAFailedOpen)
{
    createSchema();
    EXPECT_FALSE(ConnectionOpen());
    OpenConnection();
    ASSERT_TRUE(ConnectionOpen());
    OpenConnection();   // nothing happens
    EXPECT_TRUE(ConnectionOpen());
    CloseConnection();
    CloseConnection();
    EXPECT_FALSE(ConnectionOpen());

    // A failed open leaves the connection closed; once the database is reachable again the next
    // OpenConnection opens it.
    const QString good = postgres() ? g.OverrideConnection : g.DatabasePath;
    if (postgres())
        g.OverrideConnection = "host=127.0.0.1 port=1 user=postgres dbname=none";
    else
        g.DatabasePath = m_inst.path("gone/Quorva.mdb");
    SetConnection();
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        OpenConnection();
        EXPECT_FALSE(ConnectionOpen());
        EXPECT_TRUE(boxes.onlyText().startsWith("An error has occured.\r\n\tProcedure: OpenConnection\r\n"
                                                "\tExtra Info: \r\n\tError Number: -2147467259\r\n"));
    }
    (postgres() ? g.OverrideConnection : g.DatabasePath) = good;
    SetConnection();
    OpenConnection();
    EXPECT_TRUE(ConnectionOpen());
}

TEST_P(Connection, AFailingStatementShowsTheDatabaseBoxAndLeavesTheConnectionOpen)
{
    createSchema();
    exec("DROP TABLE [Contacts]");
    QListWidget list;
    list.setObjectName("lstContacts");
    list.addItem("kept");

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    LoadContacts(&list, false, false);

    const QString text = boxes.onlyText();
    EXPECT_TRUE(text.startsWith("An error has occured.\r\n\tProcedure: LoadContacts\r\n\tExtra Info: \r\n"
                                "\tConnection String: " + g.DisplayConnectionString + "\r\n"
                                "\tSQL Command: SELECT " + QuoteName("First Name") + ", "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\r\n\tError Number: -2147217900\r\n\tError Description: ")) << text.toStdString();
    EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbOKOnly);
    EXPECT_EQ(list.count(), 1);       // the list is not touched
    EXPECT_TRUE(ConnectionOpen());    // whatever keepOpen said
}

TEST_P(Connection, LikeAndEqualityTakeValuesThatNeverBecomeSql)
{
    createSchema();
    const QString hostile = "O'Brien\"; DROP TABLE Contacts; --";
    addEntry(hostile, "Part-7", " ", " ", " ", "2014-05-01 10:32:15", 1234);
    OpenConnection();
    struct Case { QString condition; QVariant value; int found; } cases[] = {
        {"[Heat # Folded] = ?", "o'brien\"; drop table contacts; --", 1},
        {"[Part #] = ?", "PART-7", 1},
        {LikeCondition("[Part # Folded]"), "part-%", 1},
        {LikeCondition("[Part # Folded]"), "p_rt-7", 1},
        {LikeCondition("[Part # Folded]"), "art%", 0},
        {LikeCondition("Info.[Image #]", true), "12%", 1},
        {LikeCondition("[Heat # Folded]"), "%\"; drop%", 1},
    };
    for (const Case& c : cases) {
        QSqlQuery q = RunQuery("SELECT [Image #] FROM [Info] WHERE " + c.condition, {c.value});
        int n = 0;
        while (q.next())
            ++n;
        EXPECT_EQ(n, c.found) << c.condition.toStdString() << " " << c.value.toString().toStdString();
    }
    CloseConnection();
    EXPECT_EQ(rows("SELECT count(*) FROM [Contacts]")[0][0].toInt(), 0);   // still there
}

// The sizes are read once for a connection: a search or an insert after the first costs no
// catalog query. Another connection, or other settings, read them again.
TEST_P(Connection, InfoFieldLengthsComeFromTheDatabaseOnceForEachConnection)
{
    EXPECT_EQ(InfoFieldLengths(), (std::array<qint16, 5>{0, 0, 0, 0, 0}));
    createSchema();
    GetInfoFieldLengths();
    EXPECT_EQ(InfoFieldLengths(), (std::array<qint16, 5>{50, 50, 50, 50, 50}));

    // Info made again with other sizes from outside: the connection keeps what it read.
    exec("DROP TABLE [Info]");
    exec("CREATE TABLE [Info] (" + TextColumn("Heat #", 20) + ", " + TextColumn("Part #", 21) + ", " + TextColumn("P/O #", 22)
         + ", " + TextColumn("Vend Name", 23) + ", " + TextColumn("Mfg Name", 24) + ")");
    OpenConnection();
    GetInfoFieldLengths();
    EXPECT_TRUE(ReadInfoFieldLengths());
    CloseConnection();
    EXPECT_EQ(InfoFieldLengths(), (std::array<qint16, 5>{50, 50, 50, 50, 50}));
    EndConnection();
    GetInfoFieldLengths();
    EXPECT_EQ(InfoFieldLengths(), (std::array<qint16, 5>{20, 21, 22, 23, 24}));

    // Other settings read them again, from their own database.
    g.ConnectionTimeout = 0;
    if (postgres()) {
        g.OverrideConnection = g.OverrideConnection + " application_name=other";
    } else {
        const QString other = m_inst.path("other.mdb");
        ASSERT_TRUE(QFile::copy(g.DatabasePath, other));
        g.DatabasePath = other;
    }
    ASSERT_TRUE(SetConnection());
    exec("DROP TABLE [Info]");
    exec("CREATE TABLE [Info] (" + TextColumn("Heat #", 30) + ", " + TextColumn("Part #", 31) + ", " + TextColumn("P/O #", 32)
         + ", " + TextColumn("Vend Name", 33) + ", " + TextColumn("Mfg Name", 34) + ")");
    GetInfoFieldLengths();
    EXPECT_EQ(InfoFieldLengths(), (std::array<qint16, 5>{30, 31, 32, 33, 34}));

    // Without an Info table: the box names the connection but no statement.
    exec("DROP TABLE [Info]");
    EndConnection();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    GetInfoFieldLengths();
    const QString text = boxes.onlyText();
    EXPECT_TRUE(text.contains("\tConnection String: " + g.DisplayConnectionString + "\r\n\tError Number: 3265\r\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("SQL Command"));
}

TEST_P(Connection, AResetOfTheProcessStateClosesTheConnectionAndClearsTheRecords)
{
    createSchema();
    OpenConnection();
    dtvUser.UserName = "Pat";
    dtvOptions.NextName = 9;
    InfoFieldLengths()[0] = 5;
    resetProcessState();
    EXPECT_FALSE(ConnectionOpen());
    EXPECT_EQ(dtvUser.UserName, "");
    EXPECT_EQ(dtvOptions.NextName, 0);
    EXPECT_EQ(InfoFieldLengths()[0], 0);
    EXPECT_EQ(LastSql(), "");
}

// An unreachable database: the connection's box, then the procedure's own, and nothing written.
// These cases need no server.
TEST(Unreachable, TheBoxesTellItAndNothingIsWritten)
{
    Installation inst;
    struct Case { const char* type; bool sql; } cases[] = {{"Access", false}, {"SQL", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        resetProcessState();
        const QString missing = inst.path("gone/Quorva.mdb");
        g.DatabaseType = c.type;
        g.DatabasePath = missing;
        g.SqlServer = "127.0.0.1:1";
        g.SqlUserId = "qv";
        g.SqlPassword = "s3cret";
        g.ConnectionTimeout = 2;
        g.TraceOn = true;
        ASSERT_TRUE(mdlCommon::OpenTrace(inst.path("trace.log")));
        ASSERT_TRUE(SetConnection());
        dtvContact.LastName = "Smith";

        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(AddContact(false, false));
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_TRUE(boxes.seen()[0].text.contains("\tProcedure: OpenConnection\r\n\tExtra Info: \r\n\tError Number: "));
        const QString second = boxes.seen()[1].text;
        EXPECT_TRUE(second.contains("\tProcedure: AddContact\r\n\tExtra Info: \r\n\tConnection String: " +
                                    g.DisplayConnectionString + "\r\n\tSQL Command: INSERT INTO "))
            << second.toStdString();
        for (const ui::Box& box : boxes.seen())
            EXPECT_FALSE(box.text.contains("s3cret"));
        mdlCommon::CloseTrace();
        EXPECT_FALSE(Installation::readFile(inst.path("trace.log")).contains("s3cret"));
        EXPECT_FALSE(QFile::exists(missing));
        EXPECT_FALSE(ConnectionOpen());
    }
}

TEST(Unreachable, AnEmptyDatabasePathIsRefusedAndNoFileIsMade)
{
    Installation inst;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(inst.path("")));
    const QStringList there = QDir(inst.path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // No connection settings yet (a bad ConnectionTimeout ends GetServerInfo before them), and
    // settings whose path is empty.
    for (bool set : {false, true}) {
        SCOPED_TRACE(set);
        ResetDataAccess();
        resetProcessState();
        if (set) {
            g.DatabaseType = "Access";
            g.DatabasePath = "";
            ASSERT_TRUE(SetConnection());
        }
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        OpenConnection();
        EXPECT_FALSE(ConnectionOpen());
        EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: OpenConnection\r\n")) << boxes.onlyText().toStdString();
        EXPECT_TRUE(boxes.onlyText().endsWith("\tError Description: No database file is set."));

        boxes.queue(ui::vbOK);
        EXPECT_FALSE(CreateSchema());
    }
    EXPECT_EQ(QDir(inst.path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), there);
    QDir::setCurrent(before);
}

TEST(Statements, AFailedStatementIsShownAtAReadableLength)
{
    g.DatabaseType = "Access";
    g.DatabasePath = "/q.mdb";
    SetConnection();
    const QString big(1 << 20, QChar('x'));
    const QString shown = Readable("SELECT [Image #] FROM [Info] WHERE [Heat #] = ? AND [Image #] = ?", {big, 7});
    EXPECT_EQ(shown, "SELECT [Image #] FROM [Info] WHERE [Heat #] = '" + big.left(200) +
                         "... (1048576 characters)' AND [Image #] = 7");
    EXPECT_EQ(ShownSql(shown.left(2000)), shown.left(2000));
    EXPECT_EQ(ShownSql(big), big.left(2000) + "... (1048576 characters)");
}

TEST_P(Connection, TheBoxOfAFailedSearchStaysReadable)
{
    createSchema();
    exec("DROP TABLE [Images]");
    g.IniFile = m_inst.path("Quorva.ini");
    mdlCommon::Criteria criteria;
    QString column = "Info.Heat #", typed = QString(1 << 20, QChar('H'));
    mdlCommon::AddToQry(criteria, column, typed, false);
    QList<InfoRec> list(2);
    qint32 matches = 0;
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_EQ(LoadInfo(criteria, list, matches, false), -1);
    const QString text = boxes.onlyText();
    EXPECT_LT(text.size(), 3000);
    EXPECT_TRUE(text.contains("\tSQL Command: Select Info.[Heat #]")) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(" characters)\r\n\tError Number: ")) << text.toStdString();
}
