// The connection test of the connection entries against the PostgreSQL server of the test
// services: a good login, a wrong password, a server that is down, and a password left to the
// pgpass file. The settings in force never change by a check.

#include "tests/settings/secure_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/options.h"
#include "database/records.h"
#include "database/schema.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mdlDataAccess;

namespace {

// A port on which nothing listens.
int closedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), size);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(s);
    return ntohs(a.sin_port);
}

const QString kNotResponding = " - is not responding!\r"
                               "This may be the result of the Quorva server machine being offline.\r\r"
                               "  To go back to the settings, hit 'Cancel'.\r\r"
                               "  To retry, make sure the server is running  then hit 'Retry'.";

} // namespace

// The database the server entries name, with the layout and its Options row.
class SecureConnectionTest : public ServerDatabaseTest {
protected:
    void SetUp() override
    {
        ServerDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString type = g.DatabaseType;
        g.DatabaseType = "SQL";
        g.OverrideConnection = qEnvironmentVariable("QUORVA_TEST_PG") + " dbname=Quorva";
        SetConnection();
        ASSERT_TRUE(CreateSchema());
        dtvOptions.NextName = 1;
        dtvOptions.Version = "4.03.0000";
        ASSERT_TRUE(AddOptions(false, false));
        g.DatabaseType = type;
        g.OverrideConnection.clear();
        SetConnection();
    }
};

TEST_F(SecureConnectionTest, TheEntriesAreTriedOnAConnectionOfTheirOwnAFailureAsksRetryOrCancelAndAPgpassPasswordServes)
{
    frmSecure* f = open();
    const QString password = qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD");
    const QString user = qEnvironmentVariable("QUORVA_TEST_PG_LOGIN");
    const QString inForce = g.ConnectionString;
    const QString pathInForce = g.DatabasePath;
    const QString down = "127.0.0.1:" + QString::number(closedPort());
    const struct {
        const char* name;
        QString server;
        QString password;
        bool passes;
        QString questionEnd;   // what the question says after the connection string ("" for no question)
    } cases[] = {
        {"good", m_server, password, true, {}},
        // the server refused the password: one box that says so, no question to retry the same
        {"wrong password", m_server, password + "x", false, {}},
        {"server down", down, password, false, kNotResponding},
    };
    for (const auto& c : cases) {
        enter(f, c.server, c.password);
        ScriptedPrompter boxes;
        const bool asks = !c.passes && !c.questionEnd.isEmpty();
        if (asks) {
            // the connection's error box, the question; Retry tries again, Cancel fails the check
            boxes.queue(ui::vbOK);
            boxes.queue(ui::vbRetry);
            boxes.queue(ui::vbOK);
            boxes.queue(ui::vbCancel);
        } else if (!c.passes) {
            boxes.queue(ui::vbOK);
        }
        EXPECT_EQ(f->CheckServerEntries(), c.passes) << c.name;
        EXPECT_EQ(boxes.seen().size(), c.passes ? 0 : asks ? 4 : 1) << c.name;
        if (asks && boxes.seen().size() == 4) {
            const ui::Box& error = boxes.seen()[0];
            EXPECT_EQ(error.style, ui::vbCritical | ui::vbOKOnly) << c.name;
            EXPECT_TRUE(error.text.contains("\tProcedure: OpenConnection")) << c.name;
            const ui::Box& question = boxes.seen()[1];
            EXPECT_TRUE(question.text.startsWith("The assigned database - Connection String = 'Provider=PostgreSQL;Data Source="
                                                 + c.server + ";Initial Catalog=Quorva;User Id=" + user
                                                 + ";Password=******" + c.questionEnd))
                << c.name << ": " << question.text.toStdString();
            EXPECT_FALSE(question.text.contains("end Quorva")) << c.name;   // Cancel goes back to the dialog
            EXPECT_EQ(question.title, "Invalid Server Information");
            EXPECT_EQ(question.style, ui::vbCritical | ui::vbRetryCancel);
            EXPECT_EQ(boxes.seen()[3].text, question.text);
        }
        if (QString(c.name) == "wrong password" && boxes.seen().size() == 1) {
            const ui::Box& told = boxes.seen()[0];
            EXPECT_EQ(told.text, "The server " + m_server + " refused the password of the login " + user
                                     + " (the password is wrong).\r\rCorrect the password in the settings, then try again.");
            EXPECT_EQ(told.title, "Invalid Server Information");
            EXPECT_EQ(told.style, ui::vbCritical | ui::vbOKOnly);
        }
        for (const ui::Box& b : boxes.seen())
            EXPECT_FALSE(b.text.contains(c.password)) << c.name;
        // the settings in force are those of the file, whatever the check found
        EXPECT_EQ(g.DatabaseType, "Access") << c.name;
        EXPECT_EQ(g.DatabasePath, pathInForce);
        EXPECT_EQ(g.SqlServer, "");
        EXPECT_EQ(g.ConnectionString, inForce);
        EXPECT_FALSE(ConnectionOpen());
    }

    // a password left empty is taken from the user's pgpass file; Update saves the entries
    // and they are in force afterwards
    QTemporaryDir home;
    const QString pgpass = home.filePath("pgpass");
    {
        QFile file(pgpass);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("*:*:*:" + qEnvironmentVariable("QUORVA_TEST_PG_LOGIN") + ":"
                 + qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD") + "\n").toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    qputenv("PGPASSFILE", QFile::encodeName(pgpass));
    enter(f, m_server, "");
    f->txtName->setText("Bo");
    f->cmdUpdate->click();
    qunsetenv("PGPASSFILE");

    EXPECT_EQ(m_reloads, 1);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(mdlCommon::GetIni(m_serverIni, "Data", "DatabaseType"), "SQL");
    EXPECT_EQ(mdlCommon::GetIni(m_serverIni, "Data", "Server"), m_server);
    EXPECT_EQ(mdlCommon::GetIni(m_serverIni, "Data", "Password"), "");
    EXPECT_EQ(g.DatabaseType, "SQL");
    EXPECT_EQ(g.SqlServer, m_server);
}
