// What the server settings dialog finds in the database its entries name, besides Quorva's own:
// another program's database (refused, never filled), tables the login may not read (said as a
// permission problem), a database of another letter case or none at all (named exactly, and made
// when the login may), and an Options table that cannot be read.

#include "tests/settings/secure_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/sqlite_rows.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/catalog.h"
#include "database/connection.h"
#include "database/options.h"
#include "database/records.h"
#include "database/schema.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>

#include <unistd.h>

using namespace mdlDataAccess;

namespace {

// Runs statements on the server's database Quorva as the server's superuser, the settings in
// force put back afterwards.
void onServerDatabase(const std::function<void(Catalog&)>& work)
{
    const QString type = g.DatabaseType, override = g.OverrideConnection;
    g.DatabaseType = "SQL";
    g.OverrideConnection = qEnvironmentVariable("QUORVA_TEST_PG") + " dbname=Quorva";
    SetConnection();
    {
        Catalog catalog;
        work(catalog);
    }
    g.DatabaseType = type;
    g.OverrideConnection = override;
    SetConnection();
}

QStringList serverTables()
{
    QStringList tables;
    onServerDatabase([&](Catalog& c) { tables = c.allTables(); });
    return tables;
}

// A login of the test server (trusted on loopback, no password) that may not make databases and
// holds no right on any table, dropped again with the object.
class PlainLogin {
public:
    PlainLogin() : name("quorva_plain_" + QString::number(::getpid()))
    {
        adminExec("DROP ROLE IF EXISTS " + name);
        EXPECT_TRUE(adminExec("CREATE ROLE " + name + " LOGIN NOCREATEDB"));
    }
    ~PlainLogin() { adminExec("DROP ROLE IF EXISTS " + name); }
    const QString name;
};

} // namespace

// The embedded database: a file of another program is left as it was, and nothing is switched.
TEST_F(SecureTest, AnotherProgramsDatabaseFileIsRefusedAndLeftAsItWas)
{
    const QString other = m_inst.path("orders.db");
    sqliteRows(other, "CREATE TABLE orders (id INTEGER, customer TEXT)");
    const QString inForce = g.DatabasePath;
    frmSecure* f = open();
    f->optAccess->setChecked(true);
    f->txtDatabase->setText(other);
    f->txtName->setText("Bo");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f->cmdUpdate->click();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, "The database " + other + " holds tables of another program (orders).\r\r"
                                        "Quorva sets up its tables only in an empty database. Choose an empty database "
                                        "or one that Quorva set up.");
        EXPECT_EQ(boxes.seen()[0].title, "Invalid Server Information");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbOKOnly);
    }
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(sqliteRows(other, "SELECT name FROM sqlite_master WHERE type = 'table'"), (QList<QVariantList>{{"orders"}}));
    EXPECT_EQ(g.DatabasePath, inForce);
    EXPECT_EQ(mdlCommon::GetIni(m_serverIni, "Data", "DataBase"), inForce);
    EXPECT_EQ(m_reloads, 0);
}

// Options are added only to a table that has none: a table that cannot be read is said, and the
// dialog does not open.
TEST_F(SecureTest, AnOptionsTableThatCannotBeReadIsSaidAndGetsNoRow)
{
    CloseConnection();
    EndConnection();
    for (const char* sql : {"ALTER TABLE Options RENAME TO OptionsKept", "CREATE TABLE Gone (x INTEGER)",
                            "CREATE VIEW Options AS SELECT x FROM Gone", "DROP TABLE Gone"})
        sqliteRows(g.DatabasePath, sql);
    frmSecure f(&m_frame, [] {});
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(f.Form_Load());
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("Options table cannot be read!\rThe error reported was - "))
        << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(boxes.seen()[0].text.contains("Gone")) << boxes.seen()[0].text.toStdString();
    EXPECT_EQ(sqliteRows(g.DatabasePath, "SELECT count(*) FROM OptionsKept"), (QList<QVariantList>{{1}}));
}

// The labels name the server as the entries take it, not another product.
TEST_F(SecureTest, TheServerEntriesAreLabelledForThePostgreSQLServer)
{
    frmSecure* f = open();
    EXPECT_EQ(f->optSQL->text(), "PostgreSQL Server:");
    EXPECT_EQ(f->lblServer->text(), "Server (host[:port]):");
    for (QWidget* w : f->findChildren<QWidget*>()) {
        EXPECT_FALSE(w->toolTip().contains("MSDE")) << w->objectName().toStdString();
        EXPECT_FALSE(w->property("text").toString().contains("MSDE")) << w->objectName().toStdString();
    }
}

class SecureServerDatabaseTest : public ServerDatabaseTest {
protected:
    // The dialog with the server entries typed and Update pressed; the boxes answered in order.
    QList<ui::Box> update(const QString& login, const QString& password, QList<int> answers)
    {
        frmSecure* f = open();
        enter(f, m_server, password);
        f->txtUserID->setText(login);
        f->txtName->setText("Bo");
        ScriptedPrompter boxes;
        for (int a : answers)
            boxes.queue(a);
        f->cmdUpdate->click();
        return boxes.seen();
    }
    // The site's login, which must give its password and may make databases.
    QString login() const { return qEnvironmentVariable("QUORVA_TEST_PG_LOGIN"); }
    QString password() const { return qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD"); }
};

TEST_F(SecureServerDatabaseTest, AnotherProgramsServerDatabaseIsRefusedAndLeftAsItWas)
{
    onServerDatabase([](Catalog& c) { c.exec("CREATE TABLE orders (id integer)"); });
    const QList<ui::Box> seen = update(login(), password(), {ui::vbOK});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].text.startsWith("The database Quorva on the server " + m_server
                                        + " holds tables of another program (orders)."))
        << seen[0].text.toStdString();
    EXPECT_EQ(serverTables(), QStringList{"orders"});
    EXPECT_EQ(g.DatabaseType, "Access");
    EXPECT_EQ(m_reloads, 0);
}

// Quorva's tables that the login may not read are a permission problem: said as such, and the
// database is not taken for an empty one (its tables are not made again).
TEST_F(SecureServerDatabaseTest, TablesTheLoginMayNotReadAreAPermissionProblem)
{
    PlainLogin plain;
    onServerDatabase([](Catalog&) {
        ASSERT_TRUE(CreateSchema());
        dtvOptions.NextName = 1;
        dtvOptions.Version = g.ProgramVersion;
        ASSERT_TRUE(AddOptions(false, false));
    });
    const QList<ui::Box> seen = update(plain.name, QString(), {ui::vbCancel});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].title, "Invalid Server Information");
    EXPECT_EQ(seen[0].style, ui::vbCritical | ui::vbRetryCancel);
    EXPECT_TRUE(seen[0].text.startsWith("The login " + plain.name + " may not read the tables of the database Quorva on "
                                        "the server " + m_server + ":\r"))
        << seen[0].text.toStdString();
    EXPECT_TRUE(seen[0].text.contains("permission denied")) << seen[0].text.toStdString();
    EXPECT_TRUE(seen[0].text.endsWith("have the database's owner grant this login the use of Quorva's tables, then hit 'Retry'."));
    EXPECT_EQ(g.DatabaseType, "Access");
}

// The server has the database under another letter case only: the box names the exact name, and
// the login that may make databases gets it made and set up; one that may not is told to have it
// made.
TEST_F(SecureServerDatabaseTest, AMissingDatabaseIsNamedExactlyAndMadeWhenTheLoginMay)
{
    PlainLogin plain;
    ASSERT_TRUE(adminExec("DROP DATABASE \"Quorva\" WITH (FORCE)"));
    adminExec("DROP DATABASE IF EXISTS quorva WITH (FORCE)");
    ASSERT_TRUE(adminExec("CREATE DATABASE quorva"));
    const QString named = "The database Quorva does not exist on the server " + m_server
                          + ".\r\rQuorva uses the database named exactly \"Quorva\", letter case included; the server "
                            "has quorva, which is not that name.";

    QList<ui::Box> seen = update(plain.name, QString(), {ui::vbCancel});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].title, "Invalid Server Information");
    EXPECT_EQ(seen[0].text, named + "\r\r  To go back to the settings, hit 'Cancel'.\r\r"
                                    "  To retry, have the database made (empty) on the server, then hit 'Retry'.");
    delete m_dialog.data();

    seen = update(login(), password(), {ui::vbYes});
    ASSERT_EQ(seen.size(), 1) << ui::describe(seen.value(1)).toStdString();
    EXPECT_EQ(seen[0].title, "Set Up Database");
    EXPECT_EQ(seen[0].style, ui::vbQuestion | ui::vbYesNo);
    EXPECT_TRUE(seen[0].text.startsWith(named + "\r\rDo you want to make it now and set it up for Quorva?"))
        << seen[0].text.toStdString();
    EXPECT_EQ(m_reloads, 1);
    EXPECT_EQ(g.DatabaseType, "SQL");
    QStringList tables = serverTables();
    tables.sort();
    EXPECT_EQ(tables, (QStringList{"Contacts", "Images", "Info", "Options", "QuorvaUsers", "Set Aside"}));
    adminExec("DROP DATABASE IF EXISTS quorva WITH (FORCE)");
}
