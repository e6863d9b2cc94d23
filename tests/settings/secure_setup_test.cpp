// Moving an installation onto a database through the server settings dialog: an empty database is
// set up as the first run sets up the local one, a database that does not exist is named, and the
// program then scans and finds there.

#include "tests/settings/secure_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "capture/frm_scan.h"
#include "capture/frm_scan_chk.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/program_defaults.h"
#include "common/settings_file.h"
#include "database/catalog.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/records.h"
#include "find/frm_find.h"
#include "platform/scan/scripted_source.h"
#include "platform/ui/prompter.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>

using namespace mdlDataAccess;

namespace {

// What the database of the settings given holds: each table with its columns and indexes, and
// the Options row.
struct Layout {
    QStringList tables;
    QMap<QString, QStringList> columns, indexes;
    QString options;
};

Layout layoutOf(const QString& type, const QString& path, const QString& override)
{
    const QString savedType = g.DatabaseType, savedPath = g.DatabasePath, savedOverride = g.OverrideConnection;
    g.DatabaseType = type;
    g.DatabasePath = path;
    g.OverrideConnection = override;
    SetConnection();
    Layout layout;
    {
        Catalog catalog;
        layout.tables = catalog.tables();
        layout.tables.sort();
        for (const QString& table : layout.tables) {
            for (const ColumnInfo& c : catalog.columns(table))
                layout.columns[table] << QString("%1(%2)").arg(c.name).arg(c.size);
            layout.indexes[table] = catalog.indexes(table);
            layout.indexes[table].sort();
        }
        QSqlQuery q;
        if (layout.tables.contains("Options"))
            q = catalog.run("SELECT [OptionsID], [NextName], [Version] FROM [Options]");
        while (q.isActive() && q.next())
            layout.options += QString("%1 %2 %3;").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toString());
    }
    g.DatabaseType = savedType;
    g.DatabasePath = savedPath;
    g.OverrideConnection = savedOverride;
    SetConnection();
    return layout;
}

// Answers the Scan Next Page question with No whenever it shows.
class NoMorePages {
public:
    NoMorePages()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<mdlViewScan::frmScanChk*>(QApplication::activeModalWidget());
            if (d && d->isVisible() && !d->property("answered").toBool()) {
                d->setProperty("answered", true);
                ++asked;
                d->cmdNo->click();
            }
        });
        m_timer.start();
    }
    int asked = 0;

private:
    QTimer m_timer;
};

const QString kLeftBehind = "\r\rThe documents indexed so far stay in the database now in use and Find will not "
                            "show them. To bring them over, answer No, find them and Export them (Find window) while "
                            "the old database is in use; then, after the change, read the export file in with Import Data.";

// Whether the server has the database Quorva.
bool quorvaDatabaseExists()
{
    return adminExec("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = 'Quorva') THEN "
                     "RAISE EXCEPTION 'no database Quorva'; END IF; END $$");
}

} // namespace

class SecureSetupTest : public ServerDatabaseTest {
protected:
    void TearDown() override
    {
        delete m_scan.data();
        delete m_find.data();
        scan::setScannerFactory({});
        ServerDatabaseTest::TearDown();
    }

    void enter(frmSecure* f) { ServerDatabaseTest::enter(f, m_server, qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD")); }
    // The Quorva database as a connection string, for reading it straight from the server.
    QString pgOverride() const
    {
        return "host=" + pgParameter("host") + " port=" + pgParameter("port") + " user="
               + qEnvironmentVariable("QUORVA_TEST_PG_LOGIN") + " password="
               + qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD") + " dbname=Quorva";
    }

    QPointer<capture::frmScan> m_scan;
    QPointer<frmFind> m_find;
};

TEST_F(SecureSetupTest, UpdateSetsUpAnEmptyServerDatabaseWhereTheProgramThenScansAndFinds)
{
    const QString localDatabase = g.DatabasePath;
    frmSecure* f = open();
    enter(f);
    f->txtName->setText("Bo");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);
        f->cmdUpdate->click();
        ASSERT_EQ(boxes.seen().size(), 1) << ui::describe(boxes.seen().value(1)).toStdString();
        EXPECT_EQ(boxes.seen()[0].title, "Set Up Database");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbQuestion | ui::vbYesNo);
        EXPECT_TRUE(boxes.seen()[0].text.startsWith("The database Quorva on the server " + m_server + " is empty."))
            << boxes.seen()[0].text.toStdString();
        // the documents of the database in use stay there: the question says so, and how to bring them
        EXPECT_TRUE(boxes.seen()[0].text.endsWith(kLeftBehind)) << boxes.seen()[0].text.toStdString();
    }
    EXPECT_EQ(m_reloads, 1);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(mdlCommon::GetIni(m_serverIni, "Data", "DatabaseType"), "SQL");
    EXPECT_EQ(g.DatabaseType, "SQL");
    EXPECT_EQ(g.SqlServer, m_server);

    // The tables, their columns and indexes, and the first Options row are those the first run
    // made for the local database.
    const Layout local = layoutOf("Access", localDatabase, QString());
    const Layout server = layoutOf("SQL", QString(), pgOverride());
    EXPECT_EQ(server.tables, local.tables);
    EXPECT_EQ(server.columns, local.columns);
    EXPECT_EQ(server.indexes, local.indexes);
    EXPECT_EQ(server.options, "1 1 " + g.ProgramVersion + ";");
    EXPECT_EQ(local.options, server.options);

    // Scanning stores the document in the server database ...
    mdlCommon::GetDefaultsFromQuorvaINI();
    g.TempDir = m_inst.path("work");
    QDir().mkpath(g.TempDir);
    g.FrameHeightAllowance = 600;
    mdlCommon::PutIni(g.IniFile, "Info", "IgnoreSize", "True");
    scan::ScriptedSource* source = nullptr;
    scan::setScannerFactory([&source] {
        auto s = std::make_unique<scan::ScriptedSource>();
        source = s.get();
        return s;
    });
    m_scan = new capture::frmScan(m_frame);
    m_scan->show();
    m_scan->txtHeat->setPlainText("H100");
    m_scan->txtPart->setPlainText("P7");
    m_scan->txtPO->setPlainText("PO55");
    m_scan->txtVend->setText("Acme Steel");
    m_scan->txtMfg->setText("Mill 7");
    ASSERT_NE(source, nullptr);
    QImage page(1700, 2200, QImage::Format_Mono);   // a white Letter page at 200 dpi with a black bar
    page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    page.fill(1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 850; ++x)
            page.setPixel(x, y, 0);
    page.setDotsPerMeterX(7874);
    page.setDotsPerMeterY(7874);
    source->queuePass({scan::ScriptedSource::Item::page(page)});
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // Prepare to Scan
        NoMorePages answerer;
        m_scan->cmdScan->click();
        EXPECT_EQ(answerer.asked, 1);
    }
    const qint32 number = g.CurImageNum;
    EXPECT_EQ(number, 1);
    EXPECT_TRUE(QFileInfo::exists(QDir(g.DataDir).filePath(mdlCommon::GetImageName(number))));
    {
        g.OverrideConnection = pgOverride();   // the rows are read straight from the server
        SetConnection();
        Catalog catalog;
        QSqlQuery q = catalog.run("SELECT [Heat #], [Part #], [P/O #] FROM [Info] WHERE [Image #] = ?", {number});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "H100");
        EXPECT_EQ(q.value(2).toString(), "PO55");
        q = catalog.run("SELECT [NextName] FROM [Options]");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 2);
    }
    g.OverrideConnection.clear();
    SetConnection();

    // ... and the Find window finds it there.
    m_find = new frmFind(m_frame);
    m_find->show();
    m_find->txtHeat->setText("h100");
    {
        ScriptedPrompter boxes;
        m_find->cmdFind->click();
    }
    EXPECT_EQ(m_find->txtCurHeat->text(), "H100");
    EXPECT_EQ(m_find->txtCurPO->text(), "PO55");
    EXPECT_EQ(m_find->txtCurImgNum->text().toInt(), number);
}

// A database the server does not have is named in the question; declining the set-up of an empty
// one changes nothing; the settings in force stay those of the file.
TEST_F(SecureSetupTest, AMissingDatabaseIsNamedAndADeclinedSetUpChangesNothing)
{
    const QString inForce = g.ConnectionString;
    frmSecure* f = open();
    enter(f);
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbNo);
        EXPECT_FALSE(f->CheckServerEntries());
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "Set Up Database");
    }
    EXPECT_TRUE(layoutOf("SQL", QString(), pgOverride()).tables.isEmpty());

    // a database the server does not have is named exactly; a login that may make databases is
    // offered to make it (declined here)
    ASSERT_TRUE(adminExec("DROP DATABASE \"Quorva\" WITH (FORCE)"));
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbNo);
        EXPECT_FALSE(f->CheckServerEntries());
        ASSERT_EQ(boxes.seen().size(), 1);   // no connection error box before the question
        const ui::Box& question = boxes.seen()[0];
        EXPECT_EQ(question.title, "Set Up Database");
        EXPECT_EQ(question.style, ui::vbQuestion | ui::vbYesNo);
        EXPECT_TRUE(question.text.startsWith("The database Quorva does not exist on the server " + m_server
                                             + ".\r\rQuorva uses the database named exactly \"Quorva\", letter case "
                                               "included.\r\rDo you want to make it now and set it up for Quorva?"))
            << question.text.toStdString();
        EXPECT_FALSE(question.text.contains("offline"));
    }
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(g.DatabaseType, "Access");
    EXPECT_EQ(g.ConnectionString, inForce);
}

// The embedded database the same way: a database file that is not there, or one that holds
// nothing, is set up when the user agrees, and Update then puts the installation on it.
TEST_F(SecureTest, UpdateSetsUpANewOrEmptyDatabaseFile)
{
    const QString localDatabase = g.DatabasePath;
    const QString emptyFile = m_inst.writeFile("empty.mdb", QByteArray());
    for (const QString& file : {m_inst.path("Site/Quorva.mdb"), emptyFile}) {
        QDir().mkpath(m_inst.path("Site"));
        frmSecure* f = open();
        f->optAccess->setChecked(true);
        f->txtDatabase->setText(file);
        f->txtName->setText("Bo");
        {
            ScriptedPrompter boxes;
            boxes.queue(ui::vbYes);
            f->cmdUpdate->click();
            ASSERT_EQ(boxes.seen().size(), 1) << file.toStdString();
            EXPECT_EQ(boxes.seen()[0].title, "Set Up Database");
            EXPECT_TRUE(boxes.seen()[0].text.startsWith(file == emptyFile ? "The database " + file + " is empty."
                                                                          : "The database file " + file + " does not exist."))
                << boxes.seen()[0].text.toStdString();
            EXPECT_TRUE(boxes.seen()[0].text.endsWith(kLeftBehind)) << boxes.seen()[0].text.toStdString();
        }
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(g.DatabasePath, file);
        const Layout made = layoutOf("Access", file, QString());
        const Layout firstRun = layoutOf("Access", localDatabase, QString());
        EXPECT_EQ(made.columns, firstRun.columns);
        EXPECT_EQ(made.indexes, firstRun.indexes);
        EXPECT_EQ(made.options, "1 1 " + g.ProgramVersion + ";");
    }
}

// A program start on a server database that is empty offers the set-up the settings dialog
// offers, and goes on with the database it made; declined, the start ends.
TEST_F(SecureSetupTest, AStartOnAnEmptyOrMissingServerDatabaseOffersToSetItUp)
{
    for (const auto& [key, value] :
         {std::pair<QString, QString>{"DatabaseType", "SQL"}, {"Server", m_server},
          {"UserID", qEnvironmentVariable("QUORVA_TEST_PG_LOGIN")}, {"Password", qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD")}})
        mdlCommon::PutIni(m_serverIni, "Data", key, value);
    struct Case {
        const char* drop;
        const char* question;
        int answer;
        bool started;
    } cases[] = {
        {nullptr, "The database Quorva on the server %1 is empty.", ui::vbNo, false},
        {nullptr, "The database Quorva on the server %1 is empty.", ui::vbYes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        if (c.drop)
            ASSERT_TRUE(adminExec(c.drop));
        mdlDataAccess::ResetDataAccess();
        // the set-up question answered as the case says; any other box (the connection's own
        // error before it) with OK
        struct ByTitle : ScriptedPrompter {
            int answer = 0;
            QStringList asked, others;
            int message(const ui::Box& b) override
            {
                (b.title == "Set Up Database" ? asked : others) << b.text;
                return b.title == "Set Up Database" ? answer : int(ui::vbCancel);
            }
        } boxes;
        boxes.answer = c.answer;
        const bool started = mdlCommon::GetIniInfo(true);
        mdlDataAccess::CloseConnection();
        EXPECT_EQ(started, c.started);
        ASSERT_EQ(boxes.asked.size(), 1) << boxes.others.join("\n").toStdString();
        EXPECT_TRUE(boxes.asked[0].startsWith(QString(c.question).arg(m_server))) << boxes.asked[0].toStdString();
        for (const QString& other : boxes.others)
            EXPECT_FALSE(other.contains("Options table cannot be read")) << other.toStdString();
        EXPECT_EQ(layoutOf("SQL", QString(), pgOverride()).tables.isEmpty(), !c.started);
    }
}

// A program start on a server that answers but has no database of the name Quorva uses offers to
// make it and set it up, in shown boxes answered by their keys: No ends the start and makes
// nothing, Yes goes on with the database it made. A login that may not make databases is told
// so; a server that cannot be reached keeps its "not responding" box with Retry.
TEST_F(SecureSetupTest, AStartOnAServerWithoutItsDatabaseOffersToMakeIt)
{
    const QString login = qEnvironmentVariable("QUORVA_TEST_PG_LOGIN");
    const QString password = qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD");
    adminExec("DROP ROLE IF EXISTS quorva_nocreate");
    ASSERT_TRUE(adminExec("CREATE ROLE quorva_nocreate LOGIN NOCREATEDB NOSUPERUSER PASSWORD 'nocreate'"));
    struct Case {
        const char* what;
        QString server, user, password;
        char key;                 // the answer to the set-up question
        bool started;
        QStringList otherBoxes;   // the start of every other box, in order (each answered Cancel or OK)
    };
    const QString unreachable = pgParameter("host") + ":1";
    const Case cases[] = {
        {"declined", m_server, login, password, 'n', false, {}},
        {"made", m_server, login, password, 'y', true, {}},
        {"login may not make it", m_server, "quorva_nocreate", "nocreate", 0, false,
         {"The database Quorva does not exist on the server " + m_server}},
        {"server not reached", unreachable, login, password, 0, false,
         {"An error has occured.", "The assigned database - Connection String"}},
    };
    ui::Prompter* previous = ui::setPrompter(&ui::dialogPrompter());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [key, value] : {std::pair<QString, QString>{"DatabaseType", "SQL"},
                                         {"Server", c.server}, {"UserID", c.user}, {"Password", c.password}})
            mdlCommon::PutIni(m_serverIni, "Data", key, value);
        ASSERT_TRUE(adminExec("DROP DATABASE IF EXISTS \"Quorva\" WITH (FORCE)"));
        mdlDataAccess::ResetDataAccess();
        QStringList asked, others;
        QList<bool> othersRetry;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            if (box->windowTitle() == "Set Up Database" && box->text().contains("Do you want")) {
                asked << box->text();
                QTest::keyClick(box, c.key);
            } else {
                others << box->text();
                othersRetry << (box->button(QMessageBox::Retry) != nullptr);
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        poll.start(10);
        const bool started = mdlCommon::GetIniInfo(true);
        poll.stop();
        mdlDataAccess::CloseConnection();
        EXPECT_EQ(started, c.started);
        if (c.key) {
            ASSERT_EQ(asked.size(), 1) << others.join("\n").toStdString();
            EXPECT_TRUE(asked[0].startsWith("The database Quorva does not exist on the server " + m_server + "."))
                << asked[0].toStdString();
            EXPECT_TRUE(others.isEmpty()) << others.join("\n").toStdString();
        } else {
            EXPECT_TRUE(asked.isEmpty()) << asked.join("\n").toStdString();
            ASSERT_EQ(others.size(), c.otherBoxes.size()) << others.join("\n---\n").toStdString();
            for (qsizetype i = 0; i < others.size(); ++i)
                EXPECT_TRUE(others[i].startsWith(c.otherBoxes[i])) << others[i].toStdString();
            // the last box ends the start or tries again
            EXPECT_TRUE(othersRetry.last()) << others.last().toStdString();
        }
        if (c.user == "quorva_nocreate")
            EXPECT_TRUE(others.value(0).contains("may not make databases")) << others.value(0).toStdString();
        EXPECT_EQ(quorvaDatabaseExists(), c.started);
        if (c.started)
            EXPECT_TRUE(layoutOf("SQL", QString(), pgOverride()).tables.contains("Options"));
    }
    ui::setPrompter(previous);
    adminExec("DROP ROLE IF EXISTS quorva_nocreate");
}

// Two workstations start at once on a server without the database: both are asked, and the other
// one makes the database while this one's question is open. Answered Yes, this start finds the
// database there: it goes on with it (setting it up, as it is still empty) rather than ending on
// a box that says the database could not be made.
TEST_F(SecureSetupTest, AStartWhoseDatabaseAnotherWorkstationMadeMeanwhileGoesOnWithIt)
{
    const QString login = qEnvironmentVariable("QUORVA_TEST_PG_LOGIN");
    for (const auto& [key, value] : {std::pair<QString, QString>{"DatabaseType", "SQL"}, {"Server", m_server},
                                     {"UserID", login}, {"Password", qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD")}})
        mdlCommon::PutIni(m_serverIni, "Data", key, value);
    ASSERT_TRUE(adminExec("DROP DATABASE IF EXISTS \"Quorva\" WITH (FORCE)"));
    mdlDataAccess::ResetDataAccess();
    ui::Prompter* previous = ui::setPrompter(&ui::dialogPrompter());
    QStringList asked, others;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        if (box->windowTitle() == "Set Up Database" && box->text().contains("Do you want")) {
            asked << box->text();
            if (asked.size() == 1)   // the other workstation is quicker
                adminExec("CREATE DATABASE \"Quorva\" OWNER \"" + login + "\"");
            QTest::keyClick(box, 'y');
        } else {
            others << box->text();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    poll.start(10);
    const bool started = mdlCommon::GetIniInfo(true);
    poll.stop();
    mdlDataAccess::CloseConnection();
    ui::setPrompter(previous);
    EXPECT_TRUE(started) << others.join("\n---\n").toStdString();
    EXPECT_TRUE(others.isEmpty()) << others.join("\n---\n").toStdString();
    EXPECT_TRUE(quorvaDatabaseExists());
    EXPECT_TRUE(layoutOf("SQL", QString(), pgOverride()).tables.contains("Options"));
}

// The database Quorva uses is named by the connection string, in any letters the server allows
// (a double quote among them): a start on a server without it makes the same offer as for the
// plain name, and Yes makes that database and goes on with it.
TEST_F(SecureSetupTest, AStartOffersToMakeADatabaseWhoseNameHasAQuote)
{
    const QString name = "Quo\"rva's db";
    const QString quoted = "\"" + QString(name).replace('"', "\"\"") + "\"";
    adminExec("DROP DATABASE IF EXISTS " + quoted + " WITH (FORCE)");
    QString literal = name;
    literal.replace('\\', "\\\\").replace('\'', "\\'");
    const QString override = "host=" + pgParameter("host") + " port=" + pgParameter("port") + " user="
                             + qEnvironmentVariable("QUORVA_TEST_PG_LOGIN") + " password="
                             + qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD") + " dbname='" + literal + "'";
    mdlCommon::PutIni(m_serverIni, "Data", "DatabaseType", "SQL");
    mdlCommon::PutIni(m_serverIni, "Data", "OverrideConnection", override);
    mdlDataAccess::ResetDataAccess();
    ui::Prompter* previous = ui::setPrompter(&ui::dialogPrompter());
    QStringList asked, others;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        if (box->windowTitle() == "Set Up Database" && box->text().contains("Do you want")) {
            asked << box->text();
            QTest::keyClick(box, 'y');
        } else {
            others << box->text();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    poll.start(10);
    const bool started = mdlCommon::GetIniInfo(true);
    poll.stop();
    mdlDataAccess::CloseConnection();
    mdlDataAccess::EndConnection();
    ui::setPrompter(previous);
    mdlCommon::PutIni(m_serverIni, "Data", "OverrideConnection", "");
    EXPECT_EQ(asked.size(), 1) << others.join("\n---\n").toStdString();
    EXPECT_TRUE(started) << others.join("\n---\n").toStdString();
    adminExec("DROP DATABASE IF EXISTS " + quoted + " WITH (FORCE)");
}
