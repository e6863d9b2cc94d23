// The server and database settings dialog: checking a server settings file and the connection
// entries against the database, and saving them with this workstation's users row.

#include "settings/frm_secure.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/connection_test_open.h"
#include "database/records.h"
#include "database/users.h"
#include "platform/door/door_folder.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/ui/prompter.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

using namespace mdlDataAccess;
using mdlCommon::GetIni;
using mdlCommon::Procedure;

namespace {

// A value as the settings reader gives it back: blanks around it and one pair of enclosing
// quotes are not part of it.
QString asReadBack(const QString& value)
{
    QString v = value.trimmed();
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Writes one key and reads it back: false when the file does not hold the value afterwards.
bool putChecked(const QString& file, const QString& section, const QString& key, const QString& value)
{
    mdlCommon::PutIni(file, section, key, value, false);
    const QString stored = GetIni(file, section, key);
    return stored == value || (!sys::isNetworkName(file) && stored == asReadBack(value));
}

// Whether a new file can be made in the folder of `path`, or an existing one written.
bool writable(const QString& path)
{
    const QFileInfo info(sys::nativePath(path));
    if (info.exists())
        return info.isFile() && info.isWritable();
    const QFileInfo folder(info.absolutePath());
    return folder.isDir() && folder.isWritable();
}

bool readOnly(const QString& path) { return !path.isEmpty() && sys::isReadOnly(sys::nativePath(path)); }

// Whether the candidate names the database in force (then nothing is left behind by a change).
bool inForce(const ConnectionCandidate& c)
{
    if (c.DatabaseType != g.DatabaseType)
        return false;
    if (c.DatabaseType == "Access")
        return QFileInfo(sys::nativePath(c.DatabasePath)) == QFileInfo(sys::nativePath(g.DatabasePath));
    return c.SqlServer == g.SqlServer
           && PostgresDatabaseName(c.OverrideConnection) == PostgresDatabaseName(g.OverrideConnection);
}

// What moving the installation onto another database leaves behind, and how to bring it over.
QString leftBehind(const ConnectionCandidate& c)
{
    if (inForce(c))
        return {};
    return "\r\rThe documents indexed so far stay in the database now in use and Find will not show them. To bring "
           "them over, answer No, find them and Export them (Find window) while the old database is in use; then, "
           "after the change, read the export file in with Import Data.";
}

} // namespace

bool frmSecure::connectionTest(const ConnectionCandidate& candidate, const QString& title, bool everyFailureAsks)
{
    CloseConnection();
    const bool file = candidate.DatabaseType == "Access";
    const QString server = file ? QString() : " on the server " + candidate.SqlServer;
    while (true) {
        const ConnectionTrial trial = TryConnection(candidate);
        if (trial.ErrNumber == 0)
            return true;
        // Another program's database is never filled with Quorva's tables.
        if (!trial.OtherTables.isEmpty()) {
            mdlCommon::MsgBox("The database " + trial.DatabaseName + server + " holds tables of another program ("
                                  + trial.OtherTables.mid(0, 5).join(", ") + (trial.OtherTables.size() > 5 ? ", ..." : "")
                                  + ").\r\rQuorva sets up its tables only in an empty database. Choose an empty database "
                                    "or one that Quorva set up.",
                              ui::vbCritical | ui::vbOKOnly, title);
            return false;
        }
        // A password the server did not take: retrying the same one cannot help.
        if (trial.PasswordRefused) {
            const QString login = candidate.SqlUserId.isEmpty() ? QString("the login") : "the login " + candidate.SqlUserId;
            mdlCommon::MsgBox("The server " + candidate.SqlServer + " refused the password of " + login + " ("
                                  + (candidate.SqlPassword.isEmpty() && candidate.OverrideConnection.isEmpty()
                                         ? QString("none was typed and your pgpass file gave none that fits")
                                         : QString("the password is wrong"))
                                  + ").\r\rCorrect the password in the settings, then try again.",
                              ui::vbCritical | ui::vbOKOnly, title);
            return false;
        }
        switch (OfferSetUp(candidate, trial, leftBehind(candidate))) {
        case SetUpOffer::Done:
            continue;
        case SetUpOffer::Declined:
            return false;   // a failure has been shown
        case SetUpOffer::NotOffered:
            break;
        }
        const QString missing = MissingDatabaseText(candidate, trial);
        // A database that answered but has no Options row (or a failing query) is left to the
        // load that follows, which makes the row; one whose tables the login may not read is not.
        if (!everyFailureAsks && trial.ErrNumber != 999 && !trial.PermissionDenied)
            return true;
        QString text;
        if (trial.Missing) {
            text = missing + "\r\r  To go back to the settings, hit 'Cancel'.\r\r"
                             "  To retry, have the database made (empty) on the server, then hit 'Retry'.";
        } else if (trial.PermissionDenied && file) {
            text = "The database file " + trial.DatabaseName + " may not be used by this workstation's user:\r"
                   + trial.ErrDescription
                   + "\r\r  To go back to the settings, hit 'Cancel'.\r\r"
                     "  To retry, have the file's owner give this user the right to read and write it, then hit 'Retry'.";
        } else if (trial.PermissionDenied) {
            text = "The login " + candidate.SqlUserId + " may not read the tables of the database " + trial.DatabaseName
                   + server + ":\r" + trial.ErrDescription
                   + "\r\r  To go back to the settings, hit 'Cancel'.\r\r"
                     "  To retry, have the database's owner grant this login the use of Quorva's tables, then hit 'Retry'.";
        } else if (trial.Answered) {
            text = "The assigned database - Connection String = '" + trial.DisplayConnectionString
                   + " - answered with an error:\r" + trial.ErrDescription
                   + "\r\r  To go back to the settings, hit 'Cancel'.\r\r"
                     "  To retry, correct the cause on the server, then hit 'Retry'.";
        } else {
            text = "The assigned database - Connection String = '" + trial.DisplayConnectionString
                   + " - is not responding!\r"
                     "This may be the result of the Quorva server machine being offline.\r\r"
                     "  To go back to the settings, hit 'Cancel'.\r\r"
                     "  To retry, make sure the server is running  then hit 'Retry'.";
        }
        if (mdlCommon::MsgBox(text, ui::vbCritical | ui::vbRetryCancel, title) != ui::vbRetry)
            return false;
    }
}

bool frmSecure::CheckServerIni()
{
    bool result = false;
    Procedure p("CheckServerIni", {txtServerIni->text()});
    p.run([&] {
        const QString file = txtServerIni->text();
        const QString type = GetIni(file, "Data", "DatabaseType");
        ConnectionCandidate c;
        c.DatabaseType = type;
        c.DatabasePath = GetIni(file, "Data", "DataBase");
        c.DatabasePassword = GetIni(file, "Data", "DatabasePassword");
        c.SqlServer = GetIni(file, "Data", "Server");
        c.SqlUserId = GetIni(file, "Data", "UserID");
        c.SqlPassword = GetIni(file, "Data", "Password");
        c.OverrideConnection = GetIni(file, "Data", "OverrideConnection");
        // The password of the database server may be left to the user's pgpass file.
        const bool acceptable = (type == "Access" && !c.DatabasePath.isEmpty())
                                || (type == "SQL" && !c.SqlServer.isEmpty() && !c.SqlUserId.isEmpty());
        if (!acceptable)
            return;
        c.ConnectionTimeout = TimeoutSeconds(GetIni(file, "Data", "ConnectionTimeout"));
        result = connectionTest(c, "Invalid Server Information File", false);
    });
    return result;
}

void frmSecure::ReadServerIni()
{
    Procedure p("ReadServerIni", {txtServerIni->text()});
    p.run([&] {
        const QString file = txtServerIni->text();
        // Connection entries the user typed are not put aside for the file's own: they are what
        // Update saves into the file named.
        if (connectionEntriesChanged()) {
            m_entriesFile = file;
            return;
        }
        if (!CheckServerIni()) {
            mdlCommon::MsgBox("Invalid Server Configuration File!", ui::vbCritical | ui::vbOKOnly, "Invalid File");
        } else if (!putChecked(g.IniFile, "Info", "ServerIni", file)) {
            mdlCommon::MsgBox("Can't update 'Info/ServerIni' in " + g.IniFile + ".", ui::vbCritical | ui::vbOKOnly, "Can't Save");
        } else {
            g.ServerIniFile = file;
        }
        mdlCommon::GetServerInfo();
        LoadValues();
    });
}

void frmSecure::txtServerIni_Validate()
{
    m_serverIniLeft = false;
    Procedure p("txtServerIni_Validate", {txtServerIni->text()});
    p.run([&] {
        if (mdlCommon::FileExists(txtServerIni->text())) {
            ReadServerIni();
        } else if (mdlCommon::MsgBox(txtServerIni->text() + " does not exist! Do you want to create it?",
                          ui::vbCritical | ui::vbYesNo, "File doesn't exist!")
                   == ui::vbNo) {
            txtServerIni->clear();
        }
        CheckChange();
    });
    m_serverIniChecked = txtServerIni->text();
}

bool frmSecure::serverIniChecked()
{
    const QString typed = txtServerIni->text();
    if (!m_serverIniLeft && (typed == g.ServerIniFile || typed == m_serverIniChecked))
        return true;
    txtServerIni_Validate();
    // A refused file puts the one in force back into the box; No to making a new file empties it.
    return txtServerIni->text() == typed;
}

void frmSecure::cmdServerIni_Click()
{
    Procedure p("cmdServerIni_Click");
    p.run([&] {
        txtServerIni->setText(browse("Configuration Files (*.ini)|*.ini", txtServerIni->text()));
        if (txtServerIni->text() != txtServerIni->property("Tag").toString())
            ReadServerIni();
    });
}

bool frmSecure::CheckServerEntries()
{
    bool result = false;
    Procedure p("CheckServerEntries");
    p.run([&] {
        ConnectionCandidate c;
        c.DatabaseType = optAccess->isChecked() ? "Access" : "SQL";
        c.DatabasePath = txtDatabase->text();
        c.DatabasePassword = txtDatabasePassword->text();
        c.SqlServer = txtServer->text();
        c.SqlUserId = txtUserID->text();
        c.SqlPassword = txtPassword->text();
        c.ConnectionTimeout = TimeoutSeconds(txtConnectionTimeout->text());
        // The password of the database server may be left to the user's pgpass file.
        if (c.DatabaseType == "Access" ? c.DatabasePath.isEmpty() : c.SqlServer.isEmpty() || c.SqlUserId.isEmpty())
            return;
        result = connectionTest(c, "Invalid Server Information", true);
    });
    return result;
}

bool frmSecure::ValidateUserInfo()
{
    bool result = false;
    Procedure p("ValidateUserInfo");
    p.run([&] {
        if (!txtName->text().isEmpty()) {
            result = true;
            return;
        }
        mdlCommon::MsgBox("User Name must be filled in!", ui::vbCritical | ui::vbOKOnly, "No Name");
        // The user did not leave the server fields: the box's own tab change checks nothing.
        m_tabBySelf = true;
        tabMain->setCurrentIndex(1);
        m_tabBySelf = false;
        txtName->setFocus();
    });
    return result;
}

bool frmSecure::SaveServerInfo()
{
    bool result = false;
    Procedure p("SaveServerInfo");
    p.run([&] {
        // The [Data] keys go to the file the box names, which [Info] ServerIni then names; a
        // file that does not exist yet is made with them.
        const QString file = txtServerIni->text();
        if (file.isEmpty()) {
            mdlCommon::MsgBox("The Server Configuration File must be filled in!", ui::vbCritical | ui::vbOKOnly, "No File");
            return;
        }
        // Only the file in force, or a new one, takes the keys: another workstation's file is
        // written only once its check has adopted it.
        if (file != g.ServerIniFile && file != m_entriesFile && QFileInfo::exists(sys::nativePath(file))) {
            mdlCommon::MsgBox("The " + file + " file has not been checked. Nothing was saved.",
                              ui::vbCritical | ui::vbOKOnly, "Can't Save");
            return;
        }
        if (readOnly(file) || readOnly(g.ServerIniFile)) {
            mdlCommon::MsgBox("The " + (readOnly(file) ? file : g.ServerIniFile)
                       + " file is locked against changes. Nothing was saved.\r"
                         "Choose 'Allow Editing' on the Server tab to unlock it.",
                   ui::vbCritical | ui::vbOKOnly, "File Locked");
            return;
        }
        if (!writable(file)) {
            mdlCommon::MsgBox("The " + file + " file can't be written. Nothing was saved.", ui::vbCritical | ui::vbOKOnly,
                   "Can't Save");
            return;
        }
        const QString timeout = QString::number(TimeoutSeconds(txtConnectionTimeout->text()));
        txtConnectionTimeout->setText(timeout);
        const QString previousServerIni = GetIni(g.IniFile, "Info", "ServerIni");
        const bool made = !QFileInfo::exists(sys::nativePath(file));
        if (made && !sys::replaceFile(sys::nativePath(file), QByteArray())) {
            mdlCommon::MsgBox("The " + file + " file can't be written. Nothing was saved.", ui::vbCritical | ui::vbOKOnly,
                   "Can't Save");
            return;
        }
        struct Key {
            QString file, section, key, value;
        };
        // The passwords stay on this workstation: in its own settings file (its user's alone), the
        // database server's beside the server it was saved for. The server settings file is read by
        // every user of the share and never gets one.
        const bool sharedFile = sys::nativePath(g.IniFile) != sys::nativePath(file);
        const QString passwordFile = sharedFile ? g.IniFile : file;
        QList<Key> keys{
            {g.IniFile, "Info", "ServerIni", file},
            {file, "Data", "DatabaseType", optSQL->isChecked() ? "SQL" : "Access"},
            {file, "Data", "ConnectionTimeout", timeout},
            {file, "Data", "Server", txtServer->text()},
            {file, "Data", "UserID", txtUserID->text()},
            {passwordFile, "Data", "Password", txtPassword->text()},
            {passwordFile, "Data", "DatabasePassword", txtDatabasePassword->text()},
            {file, "Data", "DataBase", txtDatabase->text()},
        };
        // A password kept in the local file goes only to the server it was saved for.
        if (sharedFile)
            keys.insert(6, {g.IniFile, "Data", "PasswordServer", PasswordServerName(txtServer->text())});
        for (const Key& k : keys) {
            p.step("Writing " + k.section + "/" + k.key);
            if (putChecked(k.file, k.section, k.key, k.value))
                continue;
            // The local file never names a server settings file that was not written.
            if (k.key != "ServerIni")
                putChecked(g.IniFile, "Info", "ServerIni", previousServerIni);
            if (made)
                sys::removeFile(sys::nativePath(file));
            mdlCommon::MsgBox("Can't update '" + k.section + "/" + k.key + "' in " + k.file + ". The settings were not saved.",
                   ui::vbCritical | ui::vbOKOnly, "Can't Save");
            return;
        }
        g.ServerIniFile = file;
        m_entriesFile.clear();
        txtServerIni->setProperty("Tag", file);
        CheckChange();
        mdlCommon::GetServerInfo();
        result = true;
    });
    return result;
}

bool frmSecure::SaveUserInfo()
{
    bool result = false;
    Procedure p("SaveUserInfo");
    p.run([&] {
        // The row is looked up in the database now in force, which the save may have changed.
        const bool found = ReadUser(QString(), true);
        if (!found && dtvUser.ErrNumber != 1) {
            mdlCommon::MsgBox("The user name could not be saved for this workstation.\r" + dtvUser.ErrDescription,
                   ui::vbCritical | ui::vbOKOnly, "Can't Save");
            return;
        }
        NewUser = !found;
        dtvUser.UserName = txtName->text();
        if (NewUser) {
            dtvUser.CreateDate = QDate::currentDate().startOfDay();
            // a failed insert has shown the database box
            result = AddUser(false, true);
            if (result)
                NewUser = false;
            return;
        }
        result = UpdateUser(true);
        if (!result)
            mdlCommon::MsgBox("The user name could not be saved for this workstation.", ui::vbCritical | ui::vbOKOnly,
                   "Can't Save");
    });
    return result;
}

void frmSecure::cmdUpdate_Click()
{
    bool saved = false;
    Procedure p("cmdUpdate_Click");
    p.run([&] {
        if (!serverIniChecked() || !ValidateUserInfo() || !CheckServerEntries() || !SaveServerInfo() || !SaveUserInfo())
            return;
        if (m_reloadConfiguration)
            m_reloadConfiguration();
        saved = true;
    });
    CloseConnection();
    if (saved)
        done(Accepted);
}

void frmSecure::tabMain_Click(int previousTab)
{
    Procedure p("tabMain_Click", {previousTab});
    p.run([&] {
        SetEditButton();
        if (previousTab != 0 || m_tabBySelf || !cmdUpdate->isEnabled() || !serverIniChecked())
            return;
        // the check may have reloaded the boxes from the file it adopted
        if (!cmdUpdate->isEnabled() || !CheckServerEntries())
            return;
        if (mdlCommon::MsgBox("Do you want to save your changes?", ui::vbOKCancel, "Save changes") == ui::vbOK) {
            // A refused save has said what it did not save and leaves the boxes as typed.
            if (SaveServerInfo())
                LoadValues();
            CheckChange();
        } else {
            cmdCancel_Click();
        }
    });
}
