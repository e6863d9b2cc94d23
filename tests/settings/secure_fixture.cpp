/*
 * Runs the settings dialog's test cases, each in its own temporary installation, optionally with a
 * PostgreSQL database made for the case. Set-up writes the settings files and loads them into the
 * shared globals; opening the dialog hands it a callback that counts and repeats that loading.
 * Server cases add a lock, then drop and recreate Quorva through short administrative connections
 * that borrow those same globals and put them back.
 */
#include "tests/settings/secure_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/users.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QDir>
#include <QSqlQuery>
#include <QTableWidget>

using namespace mdlDataAccess;

void RecordingFrame::ChildUnload(QWidget* frmChild) { unloads << frmChild->objectName(); }

QString fileText(const QString& path) { return QString::fromLatin1(Installation::readFile(path)); }

void SecureTest::SetUp()
{
    {
        // the first run makes the local settings file and the database
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        ASSERT_TRUE(mdlCommon::GetIniInfo(true));
        CloseConnection();
    }
    m_serverIni = m_inst.writeFile("Server.ini", ("[Data]\r\nDatabaseType=Access\r\nDataBase=" + g.DatabasePath
                                                  + "\r\n").toLatin1());
    mdlCommon::PutIni(g.IniFile, "Info", "ServerIni", m_serverIni);
    reload();
    ASSERT_EQ(g.ServerIniFile, m_serverIni);
}

void SecureTest::TearDown()
{
    delete m_dialog.data();
    CloseConnection();
}

void SecureTest::reload()
{
    mdlCommon::GetIniInfo(false);
    CloseConnection();
}

frmSecure* SecureTest::open()
{
    // The pointer follows only the latest dialog, so a case that opens another deletes the earlier
    // one itself.
    m_dialog = new frmSecure(&m_frame, [this] {
        ++m_reloads;
        reload();
    });
    EXPECT_TRUE(m_dialog->Form_Load());
    m_dialog->show();
    return m_dialog;
}

void SecureTest::addStation(const QString& machine, const QString& user)
{
    // AddUser takes its row from the global dtvUser, so the workstation's own record is kept aside
    // and restored.
    const UserRec own = dtvUser;
    dtvUser.MachineName = machine;
    dtvUser.UserName = user;
    dtvUser.Scanner = false;
    EXPECT_TRUE(AddUser(false, false));
    dtvUser = own;
}

QStringList SecureTest::listedMachines() const
{
    QStringList machines;
    for (int row = 0; row < m_dialog->grdUsers->rowCount(); ++row)
        machines << m_dialog->grdUsers->item(row, 0)->text();
    return machines;
}

QString pgParameter(const QString& name)
{
    // With "host=localhost port=5433", asking for "port" skips five characters and gives "5433";
    // an absent name gives a null string.
    for (const QString& pair : qEnvironmentVariable("QUORVA_TEST_PG").split(' ', Qt::SkipEmptyParts))
        if (pair.startsWith(name + "="))
            return pair.mid(name.size() + 1);
    return {};
}

bool adminExec(const QString& statement)
{
    // PostgreSQL cannot drop the database a session is connected to, hence dbname=postgres. The
    // query lives inside the if block so that it is gone before its connection closes.
    const QString type = g.DatabaseType, override = g.OverrideConnection;
    g.DatabaseType = "SQL";
    g.OverrideConnection = qEnvironmentVariable("QUORVA_TEST_PG") + " dbname=postgres";
    SetConnection();
    bool ok = OpenSideConnection("quorva-test-admin", false);
    if (ok) {
        QSqlQuery q(QSqlDatabase::database("quorva-test-admin", false));
        ok = q.exec(statement);
    }
    CloseSideConnection("quorva-test-admin");
    g.DatabaseType = type;
    g.OverrideConnection = override;
    SetConnection();
    return ok;
}

QuorvaDatabaseLock::QuorvaDatabaseLock()
    : m_file(QDir::temp().filePath("quorva-test-pg-" + pgParameter("port") + "-Quorva.lock"))
{
    // Zero keeps a long case's lock from going stale by age; waiting ends after 600,000 ms,
    // leaving locked() false.
    m_file.setStaleLockTime(0);
    m_locked = m_file.tryLock(10 * 60 * 1000);
}

void ServerDatabaseTest::SetUp()
{
    if (qEnvironmentVariableIsEmpty("QUORVA_TEST_PG") || qEnvironmentVariableIsEmpty("QUORVA_TEST_PG_LOGIN"))
        GTEST_SKIP() << "QUORVA_TEST_PG(_LOGIN) is not set: start the PostgreSQL test server with tools/services";
    ASSERT_TRUE(m_lock.locked());
    SecureTest::SetUp();
    m_server = pgParameter("host") + ":" + pgParameter("port");
    // Clears what an interrupted run left behind; FORCE ends sessions still connected to it.
    adminExec("DROP DATABASE IF EXISTS \"Quorva\" WITH (FORCE)");
    ASSERT_TRUE(adminExec("CREATE DATABASE \"Quorva\" OWNER " + qEnvironmentVariable("QUORVA_TEST_PG_LOGIN")));
}

void ServerDatabaseTest::TearDown()
{
    // GoogleTest calls TearDown even after a skip in SetUp, when there is nothing to undo.
    if (IsSkipped())
        return;
    SecureTest::TearDown();
    ResetDataAccess();
    adminExec("DROP DATABASE IF EXISTS \"Quorva\" WITH (FORCE)");
}

void ServerDatabaseTest::enter(frmSecure* f, const QString& server, const QString& password)
{
    f->optSQL->setChecked(true);
    f->txtServer->setText(server);
    // A case wanting another login overwrites this box after the call.
    f->txtUserID->setText(qEnvironmentVariable("QUORVA_TEST_PG_LOGIN"));
    f->txtPassword->setText(password);
}
