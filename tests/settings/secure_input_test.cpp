// What an administrator types into the server settings dialog stays as typed until it is saved:
// naming another server settings file does not put that file's settings over the entries, and a
// refused Update leaves every box as it was.

#include "tests/settings/secure_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Clicks a control as a user does, so that the focus moves to it first.
void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton);
    QApplication::processEvents();
}

// Clicks into a box, selects what it holds and types `text` over it.
void typeInto(QLineEdit* box, const QString& text)
{
    click(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}

} // namespace

// The steps of a workstation moved onto the database server, the share's settings file named on
// the way: PostgreSQL chosen, server and login typed, the settings file box changed to the file
// on the share (which still holds the embedded database), Update. The user name of the User tab
// is still empty, so Update stops there; the boxes keep what was typed, and once the name is
// typed the share's file holds the server entries.
TEST_F(ServerDatabaseTest, ServerEntriesTypedBeforeNamingTheSharesFileAreWhatUpdateSavesThere)
{
    QDir().mkpath(m_inst.path("share"));
    const QString share = m_inst.writeFile("share/Server.ini", ("[Data]\r\nDatabaseType=Access\r\nDataBase="
                                                                 + g.DatabasePath + "\r\n").toLatin1());
    const QString login = qEnvironmentVariable("QUORVA_TEST_PG_LOGIN");
    const QString password = qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD");
    frmSecure* f = open();
    QApplication::setActiveWindow(f);
    QTest::mouseClick(f->tabMain->tabBar(), Qt::LeftButton, {}, f->tabMain->tabBar()->tabRect(0).center());
    click(f->optSQL);
    ASSERT_TRUE(f->optSQL->isChecked());
    typeInto(f->txtServer, m_server);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->txtUserID);
    QTest::keyClicks(f->txtUserID, login);
    QTest::keyClick(f->txtUserID, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->txtPassword);
    QTest::keyClicks(f->txtPassword, password);
    typeInto(f->txtServerIni, share);
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // "User Name must be filled in!"
        click(f->cmdUpdate);
        ASSERT_EQ(boxes.seen().size(), 1) << ui::describe(boxes.seen().value(1)).toStdString();
        EXPECT_EQ(boxes.seen()[0].text, "User Name must be filled in!");
    }
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->tabMain->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), f->txtName);
    // every box as typed
    EXPECT_TRUE(f->optSQL->isChecked());
    EXPECT_EQ(f->txtServer->text(), m_server);
    EXPECT_EQ(f->txtUserID->text(), login);
    EXPECT_EQ(f->txtPassword->text(), password);
    EXPECT_EQ(f->txtServerIni->text(), share);
    // nothing saved yet
    EXPECT_EQ(mdlCommon::GetIni(share, "Data", "DatabaseType"), "Access");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ServerIni"), m_serverIni);

    QTest::keyClicks(QApplication::focusWidget(), "Bo");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);   // the empty server database is set up
        click(f->cmdUpdate);
        ASSERT_EQ(boxes.seen().size(), 1) << ui::describe(boxes.seen().value(1)).toStdString();
        EXPECT_EQ(boxes.seen()[0].title, "Set Up Database");
    }
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(m_reloads, 1);
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ServerIni"), share);
    EXPECT_EQ(mdlCommon::GetIni(share, "Data", "DatabaseType"), "SQL");
    EXPECT_EQ(mdlCommon::GetIni(share, "Data", "Server"), m_server);
    EXPECT_EQ(mdlCommon::GetIni(share, "Data", "UserID"), login);
    EXPECT_EQ(g.DatabaseType, "SQL");
    EXPECT_EQ(g.SqlServer, m_server);
}

// A save the file named cannot take (a folder of that name) says so and leaves every box as
// typed, whether Update or the save question of the Server tab asked for it.
TEST_F(SecureTest, ASaveTheNamedFileRefusesKeepsTheEntriesAsTyped)
{
    const QString folder = m_inst.path("share");
    QDir().mkpath(folder);
    const QByteArray inForce = Installation::readFile(m_serverIni);
    for (const bool byUpdate : {true, false}) {
        SCOPED_TRACE(byUpdate ? "Update" : "leaving the Server tab");
        reload();
        frmSecure* f = open();
        QApplication::setActiveWindow(f);
        f->txtName->setText("Bo");
        QTest::mouseClick(f->tabMain->tabBar(), Qt::LeftButton, {}, f->tabMain->tabBar()->tabRect(0).center());
        typeInto(f->txtConnectionTimeout, "25");
        typeInto(f->txtServerIni, folder);
        ScriptedPrompter boxes;
        if (!byUpdate)
            boxes.queue(ui::vbOK);   // "Do you want to save your changes?"
        boxes.queue(ui::vbOK);       // the refusal
        if (byUpdate)
            click(f->cmdUpdate);
        else
            QTest::mouseClick(f->tabMain->tabBar(), Qt::LeftButton, {}, f->tabMain->tabBar()->tabRect(1).center());
        QApplication::processEvents();
        ASSERT_FALSE(boxes.seen().isEmpty());
        EXPECT_TRUE(boxes.seen().last().text.contains("Nothing was saved")) << boxes.seen().last().text.toStdString();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->txtConnectionTimeout->text(), "25");
        EXPECT_EQ(f->txtServerIni->text(), folder);
        EXPECT_TRUE(f->cmdUpdate->isEnabled());
        EXPECT_EQ(Installation::readFile(m_serverIni), inForce);
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ServerIni"), m_serverIni);
        f->reject();
        delete f;
    }
}
