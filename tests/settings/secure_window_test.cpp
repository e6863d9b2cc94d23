// The dialog's window: loading, change tracking, the timeout rule, the edit lock, the users list,
// Cancel and the close box.

#include "tests/settings/secure_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/files.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/records.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>

using namespace mdlDataAccess;

// The other workstation's row goes in before open(), so the list the dialog fills while loading
// already holds it. This workstation has no row of its own, which is why NewUser is true, the name
// is empty and just OTHER1 is listed.
TEST_F(SecureTest, ANewWorkstationOpensOnTheUserTabWithTheSettingsInForceAndUpdateOff)
{
    addStation("OTHER1", "Ann");
    frmSecure* f = open();
    EXPECT_EQ(f->tabMain->currentIndex(), 1);
    EXPECT_TRUE(f->cmdEdit->isHidden());
    EXPECT_EQ(f->txtServerIni->text(), m_serverIni);
    EXPECT_EQ(f->txtDatabase->text(), g.DatabasePath);
    EXPECT_TRUE(f->optAccess->isChecked());
    EXPECT_EQ(f->txtConnectionTimeout->text(), "0");
    EXPECT_TRUE(f->NewUser);
    EXPECT_EQ(f->txtName->text(), "");
    EXPECT_FALSE(f->cmdUpdate->isEnabled());
    EXPECT_EQ(listedMachines(), QStringList{"OTHER1"});
    EXPECT_EQ(f->txtPassword->echoMode(), QLineEdit::Password);
    // The name is typed key by key, as a user would enter it, and on its own it is enough to turn
    // Update on.
    QTest::keyClicks(f->txtName, "Bo");
    EXPECT_TRUE(f->cmdUpdate->isEnabled());
}

// The cases share one dialog. Each makes a single change, sees Update go on, then reloads and sees
// it go off, so a change that outlived its reload would show up in its own case and not hide a
// failure in the next.
TEST_F(SecureTest, UpdateIsOnExactlyWhileAnEntryDiffersFromWhatIsInForce)
{
    frmSecure* f = open();
    struct Case {
        const char* what;
        // Each change captures the dialog pointer by value, so the list must be used while that
        // dialog is alive.
        std::function<void()> change;
    };
    const QList<Case> cases{
        {"database", [f] { f->txtDatabase->setText(g.DatabasePath + "x"); }},
        {"database in other letters", [f] { f->txtDatabase->setText(g.DatabasePath.toUpper()); }},
        // the settings-file box is looked at when it is left (and then checked)
        {"server file", [f] { f->txtServerIni->setText("other.ini"); f->CheckChange(); }},
        {"database type", [f] { f->optSQL->setChecked(true); }},
        {"timeout 12.4 against 0", [f] { f->txtConnectionTimeout->setText("12.4"); }},
        {"server", [f] { f->txtServer->setText("db1"); }},
        {"user id", [f] { f->txtUserID->setText("qv"); emit f->txtUserID->editingFinished(); }},
        {"password", [f] { f->txtPassword->setText("pw"); }},
        {"database password", [f] { f->txtDatabasePassword->setText("pw"); }},
        {"user name", [f] { f->txtName->setText("Bo"); }},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_TRUE(f->cmdUpdate->isEnabled()) << c.what;
        ASSERT_TRUE(f->LoadValues());   // back to what is in force
        EXPECT_FALSE(f->cmdUpdate->isEnabled()) << c.what;
    }
    // a timeout box that reads as the timeout in force is no change
    f->txtName->clear();   // a new workstation keeps the typed name through a reload
    // Changing the value in force does not reach the dialog by itself. The setText that follows
    // makes it compare again, "12" against 12.
    g.ConnectionTimeout = 12;
    f->txtConnectionTimeout->setText("12");
    EXPECT_FALSE(f->cmdUpdate->isEnabled());
    // 12.4 would be rounded to 12 on leaving the box, yet as typed it counts as a change from 12,
    // so the comparison is not made on the rounded number.
    f->txtConnectionTimeout->setText("12.4");
    EXPECT_TRUE(f->cmdUpdate->isEnabled());
}

// The type in force is Access, so choosing SQL is itself a change. Going back to Access removes
// the difference, and Update goes off without a reload.
TEST_F(SecureTest, SwitchingTheDatabaseTypeSwapsTheFramesAndSwitchingBackTurnsUpdateOff)
{
    frmSecure* f = open();
    EXPECT_TRUE(f->fraAccess->isEnabled());
    EXPECT_FALSE(f->fraSQL->isEnabled());
    EXPECT_FALSE(f->txtServer->isEnabled());
    f->optSQL->click();
    EXPECT_FALSE(f->fraAccess->isEnabled());
    EXPECT_FALSE(f->txtDatabase->isEnabled());
    EXPECT_TRUE(f->fraSQL->isEnabled());
    EXPECT_TRUE(f->txtServer->isEnabled());
    EXPECT_TRUE(f->cmdUpdate->isEnabled());
    f->optAccess->click();
    EXPECT_TRUE(f->fraAccess->isEnabled());
    EXPECT_FALSE(f->cmdUpdate->isEnabled());
}

TEST_F(SecureTest, TheTimeoutBoxIsRoundedAndKeptWithinNoughtToOneHundredTwentyWhenLeft)
{
    frmSecure* f = open();
    // The rounding hangs on the box losing focus. Focus moves only in an active window and between
    // controls on the page that is showing, hence this call and the switch to tab 0.
    QApplication::setActiveWindow(f);
    f->tabMain->setCurrentIndex(0);
    // Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14. "1e9" is read as a whole
    // number with exponent and then capped at 120, "abc" counts as 0, and " 7x" keeps its leading
    // number, 7.
    const QList<QPair<QString, QString>> cases{{"-5", "0"},    {"300", "120"},  {"abc", "0"},  {"12.6", "13"},
                                               {"12.5", "12"}, {"13.5", "14"}, {"1e9", "120"}, {" 7x", "7"}};
    for (const auto& [typed, shown] : cases) {
        f->txtConnectionTimeout->setFocus();
        f->txtConnectionTimeout->setText(typed);
        // Taking the focus away is what rewrites the box; it must have had the focus first, or
        // nothing would be left.
        f->txtServerIni->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(f->txtConnectionTimeout->text(), shown) << typed.toStdString();
        // The static function must give the same seconds from the raw text as the box shows after
        // it is left.
        EXPECT_EQ(frmSecure::TimeoutSeconds(typed), shown.toInt()) << typed.toStdString();
    }
}

TEST_F(SecureTest, TheEditLockDisablesTheConnectionEntriesAndItsButtonTogglesItForGood)
{
    // The lock is the write permission of the settings file itself, so the file is made read-only
    // before the dialog opens and looks at it.
    ASSERT_EQ(::chmod(QFile::encodeName(m_serverIni).constData(), 0444), 0);
    frmSecure* f = open();
    EXPECT_FALSE(f->fraServer->isEnabled());
    EXPECT_FALSE(f->fraAccess->isEnabled());
    EXPECT_FALSE(f->fraSQL->isEnabled());
    EXPECT_FALSE(f->txtServerIni->isEnabled());
    EXPECT_FALSE(f->cmdServerIni->isEnabled());
    // The user's name lies outside the lock and stays open for entry.
    EXPECT_TRUE(f->txtName->isEnabled());
    EXPECT_TRUE(f->cmdEdit->isHidden());
    f->tabMain->setCurrentIndex(0);
    // The button belongs to tab 0 alone: it is hidden on tabs 1 and 2 even while the lock is on.
    EXPECT_FALSE(f->cmdEdit->isHidden());
    EXPECT_EQ(f->cmdEdit->text(), "Allow Editing");

    f->cmdEdit->click();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_serverIni).constData(), &st), 0);
    // Unlocking must give the owner write permission back.
    EXPECT_NE(st.st_mode & 0200, 0u);
    EXPECT_EQ(st.st_mode & 0444, 0444u);   // the other bits as they were
    EXPECT_TRUE(f->fraServer->isEnabled());
    EXPECT_TRUE(f->txtServerIni->isEnabled());
    EXPECT_TRUE(f->fraAccess->isEnabled());
    // Lifting the lock does not open both frames: the database type still decides, and with Access
    // in force the SQL frame stays off.
    EXPECT_FALSE(f->fraSQL->isEnabled());
    EXPECT_EQ(f->cmdEdit->text(), "Disable Editing");

    f->cmdEdit->click();
    ASSERT_EQ(::stat(QFile::encodeName(m_serverIni).constData(), &st), 0);
    // Locking takes the write bit from owner, group and others, not from the owner alone.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(f->cmdEdit->text(), "Allow Editing");
    f->tabMain->setCurrentIndex(2);
    EXPECT_TRUE(f->cmdEdit->isHidden());
    f->cmdCancel->click();   // Cancel leaves the lock as it is
    ASSERT_EQ(::stat(QFile::encodeName(m_serverIni).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
}

TEST_F(SecureTest, TheLockButtonOfAServerFileThatVanishedSaysSoAndTheDialogGoesOn)
{
    frmSecure* f = open();
    f->tabMain->setCurrentIndex(0);
    // The file goes after the dialog has loaded, so it is the click that finds it missing.
    ASSERT_TRUE(QFile::remove(m_serverIni));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f->cmdEdit->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, "The " + m_serverIni + " file could not be found.");
    // A failed toggle leaves caption and frames in the unlocked state they had before the click.
    EXPECT_EQ(f->cmdEdit->text(), "Disable Editing");
    EXPECT_TRUE(f->fraServer->isEnabled());
}

TEST_F(SecureTest, RemovingAWorkstationAsksAndTheOwnRowIsNeverRemoved)
{
    frmSecure* f = open();
    f->txtName->setText("Bo");
    // Saving first gives this workstation a row, which the refusal below needs.
    ASSERT_TRUE(f->SaveUserInfo());   // this workstation's own row
    addStation("OTHER1", "Ann");
    addStation("OTHER2", "Cy");
    ASSERT_TRUE(f->LoadValues());
    const QString own = dtvUser.MachineName;
    ASSERT_EQ(listedMachines().size(), 3);
    // Rows are looked up by name, so the test does not rest on the order of the list.
    const int ownRow = int(listedMachines().indexOf(own));
    const int otherRow = int(listedMachines().indexOf("OTHER1"));

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f->grdUsers_DblClick(ownRow);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Can't delete");
    EXPECT_EQ(boxes.seen()[0].icon(), ui::vbExclamation);
    EXPECT_TRUE(listedMachines().contains(own));

    // the same name in other letters is still this workstation's row
    f->grdUsers->item(ownRow, 0)->setText(own.toLower());
    boxes.queue(ui::vbOK);
    f->grdUsers_DblClick(ownRow);
    EXPECT_EQ(boxes.seen().last().title, "Can't delete");

    // Clearing drops the two refusals already seen, so index 0 below is the question about OTHER1.
    boxes.clear();
    boxes.queue(ui::vbCancel);
    f->grdUsers_DblClick(otherRow);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, "Are you sure you want to remove machine OTHER1?");
    EXPECT_EQ(boxes.seen()[0].title, "Remove machine");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbQuestion | ui::vbOKCancel);
    EXPECT_TRUE(listedMachines().contains("OTHER1"));

    // OK removes the row and reloads every box
    f->txtDatabasePassword->setText("unsaved");
    boxes.queue(ui::vbOK);
    f->grdUsers_DblClick(otherRow);
    EXPECT_FALSE(listedMachines().contains("OTHER1"));
    EXPECT_EQ(listedMachines().size(), 2);
    EXPECT_EQ(f->txtDatabasePassword->text(), "");
    // The name survives the reload because it was saved in this workstation's row, unlike the
    // password typed just above.
    EXPECT_EQ(f->txtName->text(), "Bo");
}

TEST_F(SecureTest, CancelAndTheCloseBoxPutBackTheSettingsOfTheFileAndTellTheFrameOnce)
{
    // Both ways out must have the same effect, so the whole check runs once for each, on a new
    // dialog.
    for (const bool closeBox : {false, true}) {
        frmSecure* f = open();
        // the settings in force, changed behind the dialog's back, come back from the file
        g.DatabasePath = "changed";
        if (closeBox)
            f->close();
        else
            f->cmdCancel->click();
        EXPECT_FALSE(f->isVisible());
        EXPECT_FALSE(f->ValuesLoaded);
        // The expected path is read from the file again, which shows that the global was restored
        // from there.
        EXPECT_EQ(g.DatabasePath, mdlCommon::GetIni(m_serverIni, "Data", "DataBase"));
        EXPECT_EQ(m_frame.unloads, QStringList{"frmSecure"}) << (closeBox ? "close box" : "Cancel");
        // Emptied so that the second pass counts its own unload from nothing.
        m_frame.unloads.clear();
        // The closed dialog is deleted so that the next open() does not meet the old one.
        delete m_dialog.data();
    }
    EXPECT_EQ(m_reloads, 0);
}
