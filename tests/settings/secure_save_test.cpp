// Checking and saving: Update, the server settings file box and the save question.

#include "tests/settings/secure_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/trace.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/users.h"

#include <QDate>
#include <QTabBar>
#include <QDir>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>

#include <sys/stat.h>

using namespace mdlDataAccess;

namespace {

// The keys that PutIni wrote, in order, from the trace ("section/key").
QStringList writtenKeys(const QString& trace)
{
    QStringList keys;
    for (const QString& line : trace.split("\r\n")) {
        const QStringList items = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (items.size() >= 4 && items[0] == "PutIni")
            keys << items[2] + "/" + items[3];
    }
    return keys;
}

} // namespace

// The passwords go to the workstation's own file, the database server's with the server beside it.
TEST_F(SecureTest, UpdateWritesServerIniAndTheSevenDataKeysInOrderThenReloadsAndCloses)
{
    const QString tracePath = m_inst.path("trace.txt");
    ASSERT_TRUE(mdlCommon::OpenTrace(tracePath));
    g.TraceOn = true;
    frmSecure* f = open();
    f->txtName->setText("Bo");
    f->txtDatabasePassword->setText("s3cret");
    f->txtConnectionTimeout->setText("7.5");
    f->cmdUpdate->click();
    mdlCommon::CloseTrace();
    g.TraceOn = false;

    EXPECT_EQ(writtenKeys(fileText(tracePath)),
              (QStringList{"Info/ServerIni", "Data/DatabaseType", "Data/ConnectionTimeout", "Data/Server", "Data/UserID",
                           "Data/Password", "Data/PasswordServer", "Data/DatabasePassword", "Data/DataBase"}));
    EXPECT_FALSE(fileText(tracePath).contains("s3cret"));
    EXPECT_EQ(mdlCommon::GetIni(m_serverIni, "Data", "ConnectionTimeout"), "8");   // rounded half to even
    EXPECT_FALSE(fileText(m_serverIni).contains("s3cret")) << fileText(m_serverIni).toStdString();
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Data", "DatabasePassword"), "s3cret");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ServerIni"), m_serverIni);
    EXPECT_EQ(m_reloads, 1);
    EXPECT_EQ(f->result(), QDialog::Accepted);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(m_frame.unloads, QStringList{"frmSecure"});
    // the new workstation's row, made today
    ASSERT_TRUE(ReadUser(QString(), false));
    EXPECT_EQ(dtvUser.UserName, "Bo");
    EXPECT_EQ(dtvUser.CreateDate.date(), QDate::currentDate());
}

// An older configuration keeps the login's password in the local file only: the boxes show it, and
// Update leaves it there, out of the server file every user of the share reads, with the server
// it is for beside it.
TEST_F(SecureTest, UpdateKeepsAPasswordOfTheLocalFileOutOfTheServerFile)
{
    mdlCommon::PutIni(g.IniFile, "Data", "Password", "localpw");
    reload();
    frmSecure* f = open();
    EXPECT_EQ(f->txtPassword->text(), "localpw");
    f->txtName->setText("Bo");
    f->txtServer->setText("DB2.example.test:6543");
    f->cmdUpdate->click();
    EXPECT_FALSE(fileText(m_serverIni).contains("localpw")) << fileText(m_serverIni).toStdString();
    EXPECT_FALSE(fileText(m_serverIni).contains("PasswordServer")) << fileText(m_serverIni).toStdString();
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Data", "Password"), "localpw");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Data", "PasswordServer"), "db2.example.test:6543/Quorva");
    EXPECT_EQ(g.SqlPassword, "localpw");
}

// Whoever may write the server file may put a password there: a password this workstation keeps
// in its own file still goes nowhere else, whether the other one came while the window was open
// (the box still shows the local password) or before it (the user types the password again).
TEST_F(SecureTest, APasswordPutInTheServerFileDrawsNoLocalPasswordIntoIt)
{
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "put there before the window opened" : "put there while the window was open");
        mdlCommon::PutIni(g.IniFile, "Data", "Password", "localpw");
        mdlCommon::PutIni(m_serverIni, "Data", "Password", before ? "planted" : "");
        reload();
        frmSecure* f = open();
        mdlCommon::PutIni(m_serverIni, "Data", "Password", "planted");
        const QString typed = before ? "typed-again" : "localpw";
        f->txtPassword->setText(typed);
        f->txtName->setText("Bo");
        f->cmdUpdate->click();
        EXPECT_FALSE(fileText(m_serverIni).contains(typed)) << fileText(m_serverIni).toStdString();
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Data", "Password").toStdString(), typed.toStdString());
        if (m_dialog)
            m_dialog->close();
    }
}

TEST_F(SecureTest, AServerFileThatDoesNotExistIsMadeWithTheDataKeysOrUpdateRefusesIt)
{
    frmSecure* f = open();
    f->txtName->setText("Bo");
    ScriptedPrompter boxes;

    // a folder that does not exist: Update asks as leaving the box does, then refuses; nothing changes
    f->txtServerIni->setText(m_inst.path("nowhere/Shared.ini"));
    boxes.queue(ui::vbYes);
    boxes.queue(ui::vbOK);
    f->cmdUpdate->click();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[0].text, m_inst.path("nowhere/Shared.ini") + " does not exist! Do you want to create it?");
    EXPECT_EQ(boxes.seen()[1].text, "The " + m_inst.path("nowhere/Shared.ini") + " file can't be written. Nothing was saved.");
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ServerIni"), m_serverIni);

    // an emptied box: refused
    boxes.clear();
    f->txtServerIni->setText("");
    boxes.queue(ui::vbNo);
    f->txtServerIni_Validate();
    EXPECT_EQ(boxes.seen()[0].text, " does not exist! Do you want to create it?");
    EXPECT_EQ(boxes.seen()[0].title, "File doesn't exist!");
    boxes.queue(ui::vbOK);
    f->cmdUpdate->click();
    EXPECT_EQ(boxes.seen()[1].text, "The Server Configuration File must be filled in!");
    EXPECT_TRUE(f->isVisible());

    // a new file: the answer Yes keeps the name, Update makes the file
    boxes.clear();
    const QString shared = m_inst.path("Shared.ini");
    f->txtServerIni->setText(shared);
    boxes.queue(ui::vbYes);
    f->txtServerIni_Validate();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, shared + " does not exist! Do you want to create it?");
    EXPECT_EQ(f->txtServerIni->text(), shared);
    f->cmdUpdate->click();
    EXPECT_EQ(boxes.seen().size(), 1);
    // (the passwords are the workstation's, in its own file)
    EXPECT_EQ(fileText(shared), "[Data]\r\nDatabaseType=Access\r\nConnectionTimeout=0\r\nServer=\r\nUserID=\r\nDataBase="
                                    + g.DatabasePath + "\r\n");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ServerIni"), shared);
    EXPECT_EQ(g.ServerIniFile, shared);
    EXPECT_EQ(m_reloads, 1);
    EXPECT_FALSE(f->isVisible());
}

TEST_F(SecureTest, ALockedServerFileRefusesUpdateAndTheDialogStaysOpen)
{
    frmSecure* f = open();
    f->txtName->setText("Bo");
    const QByteArray before = Installation::readFile(m_serverIni);
    ASSERT_EQ(::chmod(QFile::encodeName(m_serverIni).constData(), 0444), 0);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f->cmdUpdate->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "File Locked");
    EXPECT_EQ(boxes.seen()[0].text, "The " + m_serverIni + " file is locked against changes. Nothing was saved.\r"
                                    "Choose 'Allow Editing' on the Server tab to unlock it.");
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(Installation::readFile(m_serverIni), before);
    EXPECT_FALSE(ReadUser(QString(), false));
    EXPECT_EQ(m_reloads, 0);
    EXPECT_TRUE(m_frame.unloads.isEmpty());
}

// The box about the user name brings the User tab to the front; that is no leaving of the
// server fields by the user, so nothing about the database is asked, and the keys typed next
// land in the name. Leaving the Server tab with a click asks to save, once the entries pass.
TEST_F(SecureTest, AnEmptyUserNameStopsUpdateAndOnlyTheUserLeavingTheServerTabOffersToSaveItsChanges)
{
    frmSecure* f = open();
    QApplication::setActiveWindow(f);
    QTest::mouseClick(f->tabMain->tabBar(), Qt::LeftButton, {}, f->tabMain->tabBar()->tabRect(0).center());
    f->txtDatabase->setFocus();
    f->txtDatabase->selectAll();
    QTest::keyClicks(f->txtDatabase, m_inst.path("new/Quorva.mdb"));
    QDir().mkpath(m_inst.path("new"));
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // "User Name must be filled in!"
        QTest::mouseClick(f->cmdUpdate, Qt::LeftButton);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, "User Name must be filled in!");
        EXPECT_EQ(boxes.seen()[0].title, "No Name");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbOKOnly);
    }
    EXPECT_EQ(f->tabMain->currentIndex(), 1);
    QTest::keyClicks(f->txtName, "Anna");
    EXPECT_EQ(f->txtName->text(), "Anna");
    EXPECT_TRUE(f->cmdUpdate->isEnabled());
    EXPECT_FALSE(QFile::exists(m_inst.path("new/Quorva.mdb")));

    // the user's own click on another tab leaves the server fields: the entries are checked and
    // the save question comes; Cancel to it closes the dialog as Cancel does
    QTest::mouseClick(f->tabMain->tabBar(), Qt::LeftButton, {}, f->tabMain->tabBar()->tabRect(0).center());
    f->txtDatabase->setText(g.DatabasePath);
    f->txtConnectionTimeout->setText("11");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbCancel);
    QTest::mouseClick(f->tabMain->tabBar(), Qt::LeftButton, {}, f->tabMain->tabBar()->tabRect(2).center());
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, "Do you want to save your changes?");
    EXPECT_EQ(boxes.seen()[0].title, "Save changes");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbOKCancel);
    EXPECT_FALSE(f->isVisible());
    EXPECT_NE(mdlCommon::GetIni(m_serverIni, "Data", "ConnectionTimeout"), "11");
    EXPECT_FALSE(ReadUser(QString(), false));
}

TEST_F(SecureTest, AWorkstationRowThatCannotBeWrittenStopsUpdateWithAMessage)
{
    frmSecure* f = open();
    f->txtName->setText("Bo");
    {
        ASSERT_TRUE(OpenSideConnection("quorva-test-drop", false));
        QSqlQuery q(QSqlDatabase::database("quorva-test-drop", false));
        ASSERT_TRUE(q.exec("DROP TABLE QuorvaUsers"));
    }
    CloseSideConnection("quorva-test-drop");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f->cmdUpdate->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Can't Save");
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("The user name could not be saved for this workstation."));
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(m_reloads, 0);
}

TEST_F(SecureTest, AServerFileIsAdoptedOnlyWhenItsKeysAreCompleteAndOfAKnownType)
{
    frmSecure* f = open();
    const struct {
        const char* name;
        QByteArray text;
    } refused[] = {
        {"unknown type", "[Data]\r\nDatabaseType=Oracle\r\nDataBase=x\r\nServer=db\r\nUserID=u\r\nPassword=p\r\n"},
        {"no user id", "[Data]\r\nDatabaseType=SQL\r\nServer=db1\r\nPassword=p\r\n"},
        {"no database", "[Data]\r\nDatabaseType=Access\r\n"},
        {"no type", "[Data]\r\nDataBase=x\r\n"},
    };
    ScriptedPrompter boxes;
    for (const auto& c : refused) {
        boxes.clear();
        const QString other = m_inst.writeFile("Other.ini", c.text);
        f->txtServerIni->setText(other);
        boxes.queue(ui::vbOK);
        f->txtServerIni_Validate();
        ASSERT_EQ(boxes.seen().size(), 1) << c.name;
        EXPECT_EQ(boxes.seen()[0].text, "Invalid Server Configuration File!") << c.name;
        EXPECT_EQ(boxes.seen()[0].title, "Invalid File");
        EXPECT_EQ(f->txtServerIni->text(), m_serverIni) << c.name;   // reloaded from what is in force
        EXPECT_EQ(g.ServerIniFile, m_serverIni);
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ServerIni"), m_serverIni);
    }

    // a complete file is adopted at once, and Cancel keeps it
    boxes.clear();
    const QString other = m_inst.writeFile("Other.ini", ("[Data]\r\nDatabaseType=Access\r\nDataBase=" + g.DatabasePath
                                                         + "\r\nConnectionTimeout=15\r\n").toLatin1());
    f->txtServerIni->setText(other);
    f->txtServerIni_Validate();
    EXPECT_TRUE(boxes.seen().isEmpty());
    EXPECT_EQ(g.ServerIniFile, other);
    EXPECT_EQ(g.ConnectionTimeout, 15);
    EXPECT_EQ(f->txtConnectionTimeout->text(), "15");
    f->cmdCancel->click();
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ServerIni"), other);
    EXPECT_EQ(g.ServerIniFile, other);
}

TEST_F(SecureTest, EnterInTheServerFileBoxChecksTheTypedFileBeforeAnythingIsWritten)
{
    const QByteArray theirs = ("[Data]\r\nDatabaseType=Access\r\nDataBase=" + g.DatabasePath
                               + "\r\nDatabasePassword=theirs\r\nConnectionTimeout=15\r\n").toLatin1();
    const struct {
        const char* what;
        QByteArray text;     // the other workstation's server settings file
        bool adopted;
    } cases[] = {
        {"a file the check refuses", "[Data]\r\nDatabaseType=SQL\r\nServer=db1\r\nPassword=theirs\r\n", false},
        {"a file the check adopts", theirs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        frmSecure* f = open();
        const QString other = m_inst.writeFile("Other.ini", c.text);
        f->txtName->setText("Bo");
        f->tabMain->setCurrentIndex(0);
        f->txtServerIni->setFocus();
        f->txtServerIni->setText(other);
        ScriptedPrompter boxes;
        if (!c.adopted)
            boxes.queue(ui::vbOK);
        QTest::keyClick(f->txtServerIni, Qt::Key_Return);   // the default button, Update
        if (c.adopted) {
            // adopted and in force: Update then saves the file's own values back and closes
            EXPECT_TRUE(boxes.seen().isEmpty());
            EXPECT_EQ(g.ServerIniFile, other);
            EXPECT_EQ(mdlCommon::GetIni(other, "Data", "DatabasePassword"), "theirs");
            EXPECT_EQ(mdlCommon::GetIni(other, "Data", "ConnectionTimeout"), "15");
            EXPECT_FALSE(f->isVisible());
            delete f;
            continue;
        }
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, "Invalid Server Configuration File!");
        EXPECT_EQ(Installation::readFile(other), c.text) << "nothing written to an unchecked file";
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ServerIni"), m_serverIni);
        EXPECT_EQ(g.ServerIniFile, m_serverIni);
        EXPECT_TRUE(f->isVisible()) << "Update stops";
        EXPECT_FALSE(ReadUser(QString(), false));
        f->reject();
        delete f;
    }
}

TEST_F(SecureTest, TheSaveQuestionOfTheServerTabChecksTheTypedFileFirst)
{
    frmSecure* f = open();
    f->tabMain->setCurrentIndex(0);
    f->txtName->setText("Bo");
    const QByteArray text = "[Data]\r\nDatabaseType=SQL\r\nServer=db1\r\nPassword=theirs\r\n";
    const QByteArray inForce = Installation::readFile(m_serverIni);
    const QString other = m_inst.writeFile("Other.ini", text);
    f->txtServerIni->setText(other);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // "Invalid Server Configuration File!"
    f->tabMain->setCurrentIndex(1);
    ASSERT_EQ(boxes.seen().size(), 1) << "the refusal reloads the file in force: nothing left to ask about";
    EXPECT_EQ(boxes.seen()[0].text, "Invalid Server Configuration File!");
    EXPECT_EQ(Installation::readFile(other), text);
    EXPECT_EQ(Installation::readFile(m_serverIni), inForce);
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ServerIni"), m_serverIni);
    QCoreApplication::processEvents();   // the box's own check, queued when it lost the focus
}
