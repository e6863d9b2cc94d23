// The server and database settings dialog: filling it, tracking changes, the edit lock, the
// users list and Cancel.

#include "settings/frm_secure.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/options.h"
#include "database/records.h"
#include "database/users.h"
#include "platform/sys/paths.h"
#include "platform/sys/read_only.h"
#include "platform/door/safe_file.h"
#include "platform/ui/prompter.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

using namespace mdlDataAccess;
using mdlCommon::Procedure;

namespace {

// The lock: the server settings file in use may not be written by anyone.
bool serverIniLocked() { return !g.ServerIniFile.isEmpty() && sys::isReadOnly(sys::nativePath(g.ServerIniFile)); }

} // namespace

// The result turns true once the boxes are filled and before the users list is read, so it says
// nothing about that list. A `return` inside the block leaves only the lambda: the code after it
// still closes the connection and hands back false.
bool frmSecure::LoadValues()
{
    bool result = false;
    Procedure p("LoadValues");
    p.run([&] {
        p.step("Reading the Options row");
        // The row is added only to a table that has none; a table that cannot be read is said.
        if (!ReadOptions(true)) {
            // Only error 1 goes on to AddOptions. Error 999 closes without a second box, and any
            // other number is shown to the user first.
            if (dtvOptions.ErrNumber != 1) {
                if (dtvOptions.ErrNumber != 999)   // the connection's own box has said why
                    mdlCommon::MsgBox("Options table cannot be read!\rThe error reported was - " + dtvOptions.ErrDescription,
                                      ui::vbCritical | ui::vbOKOnly, "Server Information");
                CloseConnection();
                return;
            }
            if (!AddOptions(false, true)) {
                CloseConnection();
                return;
            }
        }
        p.step("Filling the boxes");
        m_entriesFile.clear();
        txtDatabase->setText(g.DatabasePath);
        txtServerIni->setText(g.ServerIniFile);
        txtServerIni->setProperty("Tag", g.ServerIniFile);
        // Any type other than "Access", an empty one included, selects the SQL button. A button
        // must be chosen before EnableDisableDataFrames runs, because that method reads it.
        if (g.DatabaseType == "Access")
            optAccess->setChecked(true);
        else
            optSQL->setChecked(true);
        txtConnectionTimeout->setText(QString::number(g.ConnectionTimeout));
        txtServer->setText(g.SqlServer);
        txtUserID->setText(g.SqlUserId);
        txtPassword->setText(g.SqlPassword);
        txtDatabasePassword->setText(g.DatabasePassword);
        // At this point dtvUser may not hold this workstation's entry yet, so the answer for the
        // name is provisional. CheckInfo below reads the user and then switches the update button
        // off.
        CheckChange();
        EnableDisableDataFrames();
        CheckInfo();
        result = true;
        p.step("Loading the users list");
        LoadUsers(grdUsers, QString(), false);
    });
    CloseConnection();
    return result;
}

// Reads the user entry into dtvUser, which CheckChange and grdUsers_DblClick later compare
// against. If the read reports an error, NewUser is set and the name box keeps the text it had.
void frmSecure::CheckInfo()
{
    Procedure p("CheckInfo");
    p.run([&] {
        NewUser = false;
        ReadUser(QString(), true);
        if (dtvUser.ErrNumber != 0)
            NewUser = true;
        else
            txtName->setText(dtvUser.UserName);
        // Comes last, so the button ends up off whatever CheckChange decided earlier in
        // LoadValues.
        cmdUpdate->setEnabled(false);
    });
}

// Compares the boxes with the values in `g`, so typing an old value back counts as no change. The
// timeout is compared as a number and the other boxes as exact text. A radio button counts only
// against its own stored type: with "SQL" stored, the form has changed once optSQL is off.
bool frmSecure::connectionEntriesChanged() const
{
    return txtDatabase->text() != g.DatabasePath || (g.DatabaseType == "SQL" && !optSQL->isChecked())
           || (g.DatabaseType == "Access" && !optAccess->isChecked())
           || mdlCommon::LeadingNumber(txtConnectionTimeout->text()) != g.ConnectionTimeout
           || txtServer->text() != g.SqlServer || txtUserID->text() != g.SqlUserId || txtPassword->text() != g.SqlPassword
           || txtDatabasePassword->text() != g.DatabasePassword;
}

void frmSecure::CheckChange()
{
    Procedure p("CheckChange");
    p.run([&] {
        // The server file path and the user name are added here because connectionEntriesChanged()
        // covers the connection alone.
        const bool changed = connectionEntriesChanged() || txtServerIni->text() != g.ServerIniFile
                             || txtName->text() != dtvUser.UserName;
        cmdUpdate->setEnabled(changed);
    });
}

// A locked server settings file disables all three connection frames. Otherwise the server frame
// is open together with the frame of the chosen database type: with optSQL checked, fraSQL is on
// and fraAccess off. The user frame stays open in both cases.
void frmSecure::EnableDisableDataFrames()
{
    Procedure p("EnableDisableDataFrames");
    p.run([&] {
        if (serverIniLocked()) {
            fraSQL->setEnabled(false);
            fraAccess->setEnabled(false);
            fraServer->setEnabled(false);
        } else {
            fraSQL->setEnabled(true);
            fraAccess->setEnabled(true);
            fraServer->setEnabled(true);
            if (optSQL->isChecked())
                fraAccess->setEnabled(false);
            else
                fraSQL->setEnabled(false);
        }
        fraUser->setEnabled(true);
        // Must follow the settings above, since it is given the whole form once each frame has its
        // final state.
        mdlCommon::EnableFrameControls(this);
    });
}

// The caption names what the next click will do, not the present state: a locked file shows "Allow
// Editing". The button appears only on the first tab.
void frmSecure::SetEditButton()
{
    cmdEdit->setText(serverIniLocked() ? "Allow Editing" : "Disable Editing");
    cmdEdit->setVisible(tabMain->currentIndex() == 0);
}

void frmSecure::cmdEdit_Click()
{
    Procedure p("cmdEdit_Click");
    p.run([&] {
        const QString file = g.ServerIniFile;
        QString reason;
        // Asks for the opposite of the present lock, so one button both locks and unlocks.
        switch (sys::setReadOnly(sys::nativePath(file), !serverIniLocked(), &reason)) {
        case sys::AttributeChange::Done:
            break;
        case sys::AttributeChange::NotAllowed:
            mdlCommon::MsgBox("You are not allowed to lock or unlock " + file + ".\r" + reason, ui::vbExclamation | ui::vbOKOnly,
                   "Not allowed");
            break;
        case sys::AttributeChange::Missing:
            mdlCommon::MsgBox("The " + file + " file could not be found.", ui::vbExclamation | ui::vbOKOnly, "Not allowed");
            break;
        case sys::AttributeChange::Failed:
            mdlCommon::MsgBox("The lock of " + file + " could not be changed.\r" + reason, ui::vbExclamation | ui::vbOKOnly,
                   "Not allowed");
            break;
        }
        // Runs after failures too. Both calls look at the file's attribute again, so frames and
        // caption follow the real lock and not the one asked for.
        EnableDisableDataFrames();
        SetEditButton();
    });
}

// The box's own text is the starting point, or the last remembered name if the box is empty. An
// empty answer from the dialog keeps that starting point: with "a.mdb" in the box, "a.mdb" comes
// back.
QString frmSecure::browse(const QString& filter, const QString& boxText)
{
    const QString start = boxText.isEmpty() ? m_cdFileName : boxText;
    const QString chosen = ui::GetOpenFileName("Open", filter, start);
    m_cdFileName = chosen.isEmpty() ? start : chosen;
    return m_cdFileName;
}

void frmSecure::cmdDataBase_Click()
{
    Procedure p("cmdDataBase_Click");
    p.run([&] { txtDatabase->setText(browse("Data Base Files (*.mdb)|*.mdb", txtDatabase->text())); });
}

// Rounds first and then limits to 0 through 120, which also makes the cast to qint16 fit. Halves
// go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 500 gives 120 and -5 gives 0.
qint16 frmSecure::TimeoutSeconds(const QString& text)
{
    const double seconds = mdlCommon::RoundHalfEven(mdlCommon::LeadingNumber(text));
    return qint16(std::clamp(seconds, 0.0, 120.0));
}

void frmSecure::txtConnectionTimeout_LostFocus()
{
    Procedure p("txtConnectionTimeout_LostFocus");
    // Writes the limited number back, so the user sees the value that counts.
    p.run([&] { txtConnectionTimeout->setText(QString::number(TimeoutSeconds(txtConnectionTimeout->text()))); });
}

// The choice of type is itself a change, and it also moves the open frame from one type to the
// other.
void frmSecure::optAccess_Click()
{
    CheckChange();
    EnableDisableDataFrames();
}

void frmSecure::optSQL_Click()
{
    CheckChange();
    EnableDisableDataFrames();
}

void frmSecure::txtUserID_Validate() { CheckChange(); }

void frmSecure::restoreSettings()
{
    // The server settings come first, and the Options row is read after them.
    mdlCommon::GetServerInfo();
    ReadOptions(false);
}

void frmSecure::cmdCancel_Click()
{
    Procedure p("cmdCancel_Click");
    p.run([&] { restoreSettings(); });
    // Stands outside the block, so a `return` in there could not keep the dialog open.
    done(Rejected);
}

void frmSecure::grdUsers_DblClick(int row)
{
    Procedure p("grdUsers_DblClick", {row});
    p.run([&] {
        // A negative row or a cell without an item gives null, and the double click is then
        // ignored.
        const QTableWidgetItem* cell = row >= 0 ? grdUsers->item(row, 0) : nullptr;
        if (!cell)
            return;
        QString machine = cell->text();
        // An empty name would make the removal take this workstation's own row.
        if (machine.isEmpty())
            return;
        // The database tells names apart without regard to case, and so does this check.
        if (machine.compare(dtvUser.MachineName, Qt::CaseInsensitive) == 0) {
            mdlCommon::MsgBox("This is the entry of this workstation (" + machine + "). It can't be removed here.",
                   ui::vbExclamation | ui::vbOKOnly, "Can't delete");
            return;
        }
        if (mdlCommon::MsgBox("Are you sure you want to remove machine " + machine + "?", ui::vbQuestion | ui::vbOKCancel,
                   "Remove machine")
            != ui::vbOK)
            return;
        DeleteUser(false, machine);
        // Refills the whole form, not just the list, so the boxes return to the values in `g` and
        // the update button goes off.
        LoadValues();
    });
}
