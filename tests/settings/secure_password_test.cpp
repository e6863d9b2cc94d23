// The database password typed in Change Server Information stays on the workstation: in its own
// settings file (its user's alone), beside the server it was saved for, never in the server
// settings file every user of the share reads; a server settings file that holds one is named.

#include "tests/settings/secure_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/sql.h"
#include "common/run_error.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>

#include <sys/stat.h>

using namespace mdlDataAccess;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// The password typed on one workstation is kept in its own file only, and a second workstation
// of the same server settings file, which keeps a password of its own saved for no server yet,
// connects once its user confirmed the server.
TEST_F(ServerDatabaseTest, ATypedPasswordStaysOnTheWorkstationAndASecondOneConnectsAfterConfirming)
{
    const QString password = qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD");
    frmSecure* f = open();
    enter(f, m_server, password);
    f->txtDatabasePassword->setText("file-secret");
    f->txtName->setText("Bo");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);   // the empty server database is set up
        f->cmdUpdate->click();
        ASSERT_EQ(boxes.seen().size(), 1) << ui::describe(boxes.seen().value(1)).toStdString();
    }
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(mdlCommon::GetIni(m_serverIni, "Data", "Server"), m_server);
    EXPECT_FALSE(fileText(m_serverIni).contains(password)) << fileText(m_serverIni).toStdString();
    EXPECT_FALSE(fileText(m_serverIni).contains("file-secret")) << fileText(m_serverIni).toStdString();
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Data", "Password"), password);
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Data", "DatabasePassword"), "file-secret");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Data", "PasswordServer"), PasswordServerName(m_server));
    EXPECT_EQ(modeOf(g.IniFile) & 077, 0u) << "the workstation's settings are its user's alone";
    EXPECT_EQ(g.SqlPassword, password);
    EXPECT_TRUE(mdlCommon::SharedPasswordWarning().isEmpty());

    // The second workstation: its own settings naming the same server settings file.
    const QString first = g.IniFile, firstApp = g.AppPath;
    QDir().mkpath(m_inst.path("second"));
    const QString second = m_inst.writeFile("second/Quorva.ini", ("[Info]\r\nServerIni=" + m_serverIni + "\r\n[Data]\r\nPassword="
                                                                  + password + "\r\n").toLatin1());
    g.IniFile = second;
    g.AppPath = m_inst.path("second/");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);   // Confirm Database Server
        boxes.allowDefaults();
        EXPECT_TRUE(mdlCommon::GetIniInfo(true));
        ASSERT_FALSE(boxes.seen().isEmpty());
        EXPECT_EQ(boxes.seen()[0].title, "Confirm Database Server");
    }
    EXPECT_EQ(g.SqlPassword, password);
    try {
        OpenConnection();
        EXPECT_TRUE(RunQuery("SELECT COUNT(*) FROM [Images]").next());
    } catch (const RunError& e) {
        ADD_FAILURE() << "the second workstation is not connected: " << e.description.toStdString();
    }
    CloseConnection();
    EXPECT_EQ(mdlCommon::GetIni(second, "Data", "PasswordServer"), PasswordServerName(m_server));
    EXPECT_FALSE(fileText(m_serverIni).contains(password));
    g.IniFile = first;
    g.AppPath = firstApp;
}

// A server settings file that holds a password (an older site's) is named at the start, with the
// key; the workstation's own password is the one used where it was saved for that server.
TEST_F(SecureTest, AServerFileHoldingAPasswordIsNamedAndTheWorkstationsOwnComesFirst)
{
    EXPECT_TRUE(mdlCommon::SharedPasswordWarning().isEmpty());
    mdlCommon::PutIni(m_serverIni, "Data", "Password", "planted");
    mdlCommon::PutIni(m_serverIni, "Data", "DatabaseType", "SQL");
    mdlCommon::PutIni(m_serverIni, "Data", "Server", "db1.example.test");
    ScriptedPrompter boxes;   // the server named cannot be reached: its box
    boxes.allowDefaults();
    reload();
    const QString warning = mdlCommon::SharedPasswordWarning();
    EXPECT_TRUE(warning.contains("The server settings file " + m_serverIni + " holds a database password ([Data] Password)"))
        << warning.toStdString();
    EXPECT_FALSE(warning.contains("planted"));
    EXPECT_EQ(g.SqlPassword, "planted") << "an older site's password is used where the workstation keeps none";
    mdlCommon::PutIni(g.IniFile, "Data", "Password", "mine");
    mdlCommon::PutIni(g.IniFile, "Data", "PasswordServer", PasswordServerName("db1.example.test"));
    reload();
    EXPECT_EQ(g.SqlPassword, "mine");
    mdlCommon::PutIni(m_serverIni, "Data", "Password", "");
    EXPECT_TRUE(mdlCommon::SharedPasswordWarning().isEmpty());
}
