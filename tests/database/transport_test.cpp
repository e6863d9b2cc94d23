// How statements reach the engine: values bound exactly whatever they hold, and one connection
// per process that outlives each operation and recovers when the server drops it.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/data_access.h"
#include "database/state.h"
#include "database/transaction.h"
#include "common/process_state.h"

#include <QThread>

using namespace mdlDataAccess;

class Transport : public SchemaTest {
protected:
    void prepare() override { g.ServerIniFile = m_inst.path("Server.ini"); }
    // The server process behind the shared connection (PostgreSQL).
    qint64 backend()
    {
        QSqlQuery q = RunQuery("SELECT pg_backend_pid()");
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    // The server ends that session, as an administrator or a restart would.
    void dropSession(qint64 pid)
    {
        exec("SELECT pg_terminate_backend(?)", {pid});
        for (int i = 0; i < 500 && rows("SELECT 1 FROM pg_stat_activity WHERE pid = ?", {pid}).size() > 0; ++i)
            QThread::msleep(10);
    }
    int contacts(const QString& last)
    {
        return rows("SELECT count(*) FROM [Contacts] WHERE [Last Name] = ?", {last})[0][0].toInt();
    }
};
QUORVA_BOTH_ENGINES(Transport);

TEST_P(Transport, ValuesOfAnyContentArriveExactly)
{
    QString huge = QString("O'Brien\\\"$1?:name;").repeated(5 * 1024 * 1024 / 19);
    const QString cases[] = {
        "",
        "x'); DROP TABLE [Contacts]; --",
        "? $1 :a ' '' \" \\ \\' %_",
        QString::fromUtf8("Grüße ŞİŞLİ 東京 \xF0\x9F\x93\x84"),
        huge,
    };
    OpenConnection();
    for (const QString& value : cases) {
        // A "?" inside a literal or a comment is no placeholder.
        QSqlQuery q = RunQuery("SELECT '?' AS mark, ? AS value -- ?\n", {value});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "?");
        EXPECT_TRUE(q.value(1).toString() == value) << value.left(40).toStdString();
    }
    CloseConnection();
    EXPECT_EQ(rows("SELECT count(*) FROM [Contacts]")[0][0].toInt(), 0);   // still there
}

TEST_P(Transport, ANulInAValueNeverCutsTheStatement)
{
    exec("INSERT INTO [Contacts] ([First Name], [Last Name], [Company Name], [Email], [Fax #]) "
         "VALUES ('A', 'Smith', ' ', ' ', ' ')");
    const QString nul = QString("Smith") + QChar(0) + "' OR 1=1 --";
    OpenConnection();
    if (postgres()) {
        // PostgreSQL text cannot hold the character: the statement is refused whole.
        try {
            RunChange("DELETE FROM [Contacts] WHERE [Last Name] = ?", {nul});
            FAIL() << "a NUL was sent";
        } catch (const RunError& e) {
            EXPECT_EQ(e.number, dberr::ErrorsInCommand);
            EXPECT_TRUE(e.description.contains("NUL character")) << e.description.toStdString();
        }
    } else {
        EXPECT_EQ(RunChange("DELETE FROM [Contacts] WHERE [Last Name] = ?", {nul}), 0);
    }
    // The connection goes on working.
    EXPECT_EQ(RunChange("UPDATE [Contacts] SET [First Name] = ? WHERE [Last Name] = ?", {"B", "Smith"}), 1);
    CloseConnection();
    EXPECT_EQ(contacts("Smith"), 1);
}

TEST_P(Transport, TheConnectionOutlivesEachOperationAndARelease)
{
    OpenConnection();
    const qint64 first = postgres() ? backend() : 0;
    // A caller that leaves a transaction open: the release ends it.
    QSqlQuery(SharedConnection()).exec("BEGIN");
    RunChange("INSERT INTO [Contacts] ([First Name], [Last Name], [Company Name], [Email], [Fax #]) "
              "VALUES ('A', 'Left', ' ', ' ', ' ')");
    CloseConnection();
    EXPECT_FALSE(ConnectionOpen());
    EXPECT_TRUE(SharedConnection().isOpen());   // the connection itself stays
    OpenConnection();
    {
        QSqlQuery q = RunQuery("SELECT count(*) FROM [Contacts]");   // its own insert would show
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    CloseConnection();

    ScriptedPrompter noBoxes;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ReadOptions(false) || dtvOptions.ErrNumber == 1);
    OpenConnection();
    if (postgres()) {
        EXPECT_EQ(backend(), first);
    }
    CloseConnection();

    // Other settings close it for good; the next operation opens one of the new settings.
    const QString good = postgres() ? g.OverrideConnection : g.DatabasePath;
    (postgres() ? g.OverrideConnection : g.DatabasePath) = good + (postgres() ? " application_name=other" : "");
    if (!postgres())
        g.DatabasePath = m_inst.path("./Quorva.mdb");
    ASSERT_TRUE(SetConnection());
    EXPECT_FALSE(SharedConnection().isOpen());
    OpenConnection();
    EXPECT_TRUE(ConnectionOpen());
    EndConnection();
    EXPECT_FALSE(SharedConnection().isOpen());
    EXPECT_FALSE(ConnectionOpen());
}

TEST_P(Transport, ADroppedConnectionIsOpenedAgainButNeverInsideATransaction)
{
    if (!postgres())
        GTEST_SKIP() << "only a server drops connections";
    ScriptedPrompter noBoxes;
    OpenConnection();
    const qint64 first = backend();
    CloseConnection();

    // Between operations: the next one runs on a new connection, without any message.
    dropSession(first);
    ASSERT_TRUE(ReadOptions(false) || dtvOptions.ErrNumber == 1);
    OpenConnection();
    const qint64 second = backend();
    EXPECT_NE(second, first);

    // Inside a transaction: what follows the loss fails instead of running on its own, and the
    // transaction's earlier work is gone with the session.
    const QString insert = "INSERT INTO [Contacts] ([First Name], [Last Name], [Company Name], [Email], [Fax #]) "
                           "VALUES ('A', ?, ' ', ' ', ' ')";
    {
        detail::WriteTransaction t;
        t.change(insert, {"Before"});
        dropSession(second);
        EXPECT_THROW(t.change(insert, {"After"}), RunError);
        EXPECT_THROW(t.commit(), RunError);
    }
    EXPECT_EQ(contacts("Before"), 0);
    EXPECT_EQ(contacts("After"), 0);
    {
        detail::WriteTransaction t;
        t.change(insert, {"Again"});
        dropSession(backend());
        EXPECT_THROW(t.change(insert, {"After"}), RunError);
    }   // rolled back: the next statement may reconnect
    EXPECT_EQ(RunChange(insert, {"Later"}), 1);
    CloseConnection();
    EXPECT_EQ(contacts("Again") + contacts("After"), 0);
    EXPECT_EQ(contacts("Later"), 1);
}

TEST_P(Transport, ColumnsComeBackAsTheLayerReadsThem)
{
    if (!postgres())
        GTEST_SKIP() << "the SQLite driver's values are checked by the SqliteDriver tests";
    OpenConnection();
    QSqlQuery q = RunQuery("SELECT true, 7, 5000000000::bigint, NULL::integer, '2014-05-01 10:32:15'::timestamp, "
                           "NULL::timestamp, NULL::text, 'x'::varchar(5), 2.5::float8, '\\x00ff'::bytea");
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(BoolOf(q.value(0)));
    EXPECT_EQ(q.value(1), QVariant(7));
    EXPECT_EQ(q.value(2).toLongLong(), 5000000000LL);
    EXPECT_THROW(IntOf(q.value(2)), RunError);   // outside 32 bits
    EXPECT_TRUE(q.value(3).isNull());
    EXPECT_EQ(IntOf(q.value(3)), 0);
    EXPECT_EQ(DateOf(q.value(4)), QDateTime(QDate(2014, 5, 1), QTime(10, 32, 15)));
    EXPECT_FALSE(DateOf(q.value(5)).isValid());
    EXPECT_TRUE(q.value(6).isNull());
    EXPECT_EQ(TextOf(q.value(6)), "");
    EXPECT_EQ(q.value(7).toString(), "x");
    EXPECT_DOUBLE_EQ(q.value(8).toDouble(), 2.5);
    EXPECT_EQ(q.value(9).toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_FALSE(q.next());
    EXPECT_EQ(RunChange("UPDATE [Options] SET [NextName] = 1 WHERE [OptionsID] = 99"), 0);
    CloseConnection();
}
