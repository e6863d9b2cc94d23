#include "database/config_loading.h"
#include "common/cp1252.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/trusted_owner.h"
#include "common/version.h"
#include "database/connection.h"
#include "database/connection_test_open.h"
#include "database/options.h"
#include "database/records.h"
#include "database/schema.h"
#include "database/sql.h"
#include "database/users.h"
#include "platform/door/document_lock.h"
#include "platform/door/door_folder.h"
#include "platform/sys/modules.h"
#include "platform/door/no_foreign_links.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using namespace mdlDataAccess;

namespace mdlCommon {
namespace {

const QString kRetryTitle = "Invalid Server Information File";

bool folderExists(const QString& path) { return QFileInfo(sys::nativePath(path)).isDir(); }

// Makes one folder level. Fails as a missing path when the folder above is missing, and as a
// permission failure when it exists but takes no new folder.
void makeFolder(const QString& path)
{
    const sys::Step made = sys::makeFolder(sys::nativePath(path));
    if (made)
        return;
    if (made.refused)
        throw RunError(rt::PermissionDenied, made.error);
    const int number = made.number;
    throw RunError(number == EACCES || number == EPERM || number == EROFS ? rt::PermissionDenied : rt::PathNotFound);
}

// Adds the year or month to the data folder and makes that folder (one level) when missing.
void addDataDirPart(Procedure& p, const QString& part, bool passOverFailure)
{
    g.DataDir += part;
    p.step("Can't make new data directory: " + g.DataDir);
    if (!folderExists(g.DataDir)) {
        try {
            makeFolder(g.DataDir);
        } catch (const RunError&) {
            if (!passOverFailure)
                throw;
        }
    }
    if (!folderExists(g.DataDir))
        MsgBox("Can't make new data directory: " + g.DataDir + "\r\nDon't Change data directory before scanning!",
               ui::vbCritical | ui::vbOKOnly);
}

} // namespace

void ReadDataDirVolume()
{
    if (!g.DataDir.isEmpty())
        g.DataDirVolume = GetVolumeName(g.DataDir);
}

namespace {

// The folder a user is asked to check when the server settings file cannot be found.
QString serverFolder() { return QFileInfo(sys::nativePath(g.ServerIniFile)).absolutePath(); }

// A password of this workstation's settings file, where it keeps one; else the server settings
// file's (an older site's, which the start warns of).
QString serverPassword(const char* key)
{
    const QString local = g.IniFile.isEmpty() ? QString() : GetIni(g.IniFile, "Data", key);
    return local.isEmpty() ? GetIni(g.ServerIniFile, "Data", key) : local;
}

// The server the password of the local file was saved for: [Data] PasswordServer beside it, or
// where an older file names none, the local file's own [Data] Server (when it names neither, that
// of an empty Server: the default server).
QString passwordSavedFor()
{
    const QString savedFor = GetIni(g.IniFile, "Data", "PasswordServer");
    return savedFor.isEmpty() ? PasswordServerName(GetIni(g.IniFile, "Data", "Server")) : savedFor;
}

// The password of the database server. One of the local file goes only to the server it was saved
// for: [Data] PasswordServer beside it, or where an older file names none, the local file's own
// [Data] Server (the server its user once typed, which an older configuration gave the server
// file). One the site keeps in the server settings file (an older site's) goes to the server named
// there when this workstation keeps none for it. For any other server the local one is not used,
// and that server is noted in UnconfirmedServer.
QString databasePassword()
{
    g.UnconfirmedServer.clear();
    const QString shared = GetIni(g.ServerIniFile, "Data", "Password");
    if (g.IniFile.isEmpty() || sys::nativePath(g.IniFile) == sys::nativePath(g.ServerIniFile))
        return shared;
    const QString local = GetIni(g.IniFile, "Data", "Password");
    if (local.isEmpty())
        return shared;
    const QString server = PasswordServerName(g.SqlServer);
    const QString savedFor = passwordSavedFor();
    // A host name is the same in any case (an older file may have its own); a socket folder is not.
    const bool socket = server.startsWith('/') || server.startsWith('@');
    if (savedFor.compare(server, socket ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
        return local;
    if (!shared.isEmpty())
        return shared;
    // A database file or a connection string of the server settings file sends no such password.
    if (g.DatabaseType == "SQL" && g.OverrideConnection.isEmpty())
        g.UnconfirmedServer = server;
    return {};
}

} // namespace

QString SharedPasswordWarning()
{
    if (g.ServerIniFile.isEmpty() || (!g.IniFile.isEmpty() && sys::nativePath(g.IniFile) == sys::nativePath(g.ServerIniFile)))
        return {};
    QStringList keys;
    for (const char* key : {"Password", "DatabasePassword"})
        if (!GetIni(g.ServerIniFile, "Data", key).isEmpty())
            keys << "[Data] " + QLatin1String(key);
    if (keys.isEmpty())
        return {};
    return "The server settings file " + g.ServerIniFile + " holds a database password (" + keys.join(", ")
           + "), in the clear, where every user who can read that file can read it.\r\rType the password in "
             "'Change Server Information' on each workstation: it is kept in the workstation's own settings file "
           + g.IniFile + ". Then remove it from " + g.ServerIniFile + ".";
}

namespace {

// Whether the password of the local file may go to the server the server settings file names. The
// main program asks, and saves the server beside the password on Yes; the other programs say so
// (in the job's status too) and end.
bool passwordServerConfirmed(bool ask)
{
    if (g.UnconfirmedServer.isEmpty())
        return true;
    const QString server = g.UnconfirmedServer;
    // Both servers are named: whether the one the password was saved for is the site's old server
    // is what decides the answer.
    const bool named = !GetIni(g.IniFile, "Data", "PasswordServer").isEmpty() || !GetIni(g.IniFile, "Data", "Server").isEmpty();
    const QString asked = "The server settings file " + g.ServerIniFile + " names the database server " + server
                          + ", which the password in this workstation's settings file " + g.IniFile + " was not saved for: "
                          + (named ? "it was saved for the database server " + passwordSavedFor() + "."
                                   : QString("that file names no server it was saved for."));
    if (!ask) {
        MsgBox(asked + "\r\rThe password was not sent and no job was run. To confirm the server, start Quorva on this "
                       "workstation: it asks whether to trust it.",
               ui::vbCritical | ui::vbOKOnly, "Database Server Not Confirmed");
        g.StatusMessage = "Error - Database server " + server
                          + " not confirmed for this workstation's password (start Quorva to confirm it)";
        return false;
    }
    if (MsgBox(asked + "\r\rAnyone who may change the server settings file can name a server there. Send the password "
                       "only to your site's own database server.\r\r  To trust " + server
                   + " and save it beside the password, hit 'Yes'.\r\r  To end Quorva without connecting, hit 'No'.",
               ui::vbExclamation | ui::vbYesNo | ui::vbDefaultButton2, "Confirm Database Server")
        != ui::vbYes)
        return false;
    if (!PutIni(g.IniFile, "Data", "PasswordServer", server))
        MsgBox("The database server " + server + " could not be saved in " + g.IniFile
                   + ".\rQuorva asks again at the next start.",
               ui::vbExclamation | ui::vbOKOnly, "Confirm Database Server");
    GetServerInfo();
    // The server settings file may name another server by now: that one is asked about in turn.
    if (!g.UnconfirmedServer.isEmpty() && g.UnconfirmedServer != server)
        return passwordServerConfirmed(ask);
    // Trusted for this run even where it could not be saved.
    if (!g.UnconfirmedServer.isEmpty()) {
        g.SqlPassword = GetIni(g.IniFile, "Data", "Password");
        g.UnconfirmedServer.clear();
        SetConnection();
    }
    return true;
}

ConnectionCandidate candidateInForce()
{
    return {g.DatabaseType, g.DatabasePath, g.DatabasePassword, g.SqlServer,
            g.SqlUserId,    g.SqlPassword,  g.OverrideConnection, g.ConnectionTimeout};
}

// What a trial found of a database that is not there or holds nothing.
QString missingOrEmptyText(const ConnectionCandidate& candidate, const ConnectionTrial& trial)
{
    if (trial.Empty)
        return "The database " + trial.DatabaseName + ServerText(candidate) + " is empty.";
    if (candidate.DatabaseType == "SQL")
        return MissingDatabaseText(candidate, trial);
    return "The database file " + trial.DatabaseName + " does not exist.";
}

QString otherTablesText(const ConnectionCandidate& candidate, const ConnectionTrial& trial)
{
    QStringList shown = trial.OtherTables.mid(0, 5);
    if (trial.OtherTables.size() > shown.size())
        shown << "...";
    return "The database " + trial.DatabaseName + ServerText(candidate) + " holds no Quorva tables: its tables ("
           + shown.join(", ") + ") are another program's.\r\rName Quorva's database in the server settings file "
           + g.ServerIniFile + " (\"Change Server Information\" in Quorva).";
}

QString refusedLoginText(const ConnectionCandidate& candidate, const ConnectionTrial& trial)
{
    // A connection string in place of the entries names its login and server itself.
    return "The database server" + (candidate.SqlServer.isEmpty() ? QString() : " " + candidate.SqlServer)
           + " refused the login" + (candidate.SqlUserId.isEmpty() ? QString() : " '" + candidate.SqlUserId + "'")
           + " for the database " + trial.DatabaseName
           + ": the password is wrong or missing.\r\rThe login is "
           + (candidate.OverrideConnection.isEmpty() ? QString("UserID and Password") : QString("OverrideConnection"))
           + " in section [Data] of the server settings file " + g.ServerIniFile
           + " (without a password, the login's line of the pgpass file).";
}

} // namespace

void LocateSettingsFile()
{
    if (!g.IniFile.isEmpty())
        return;
    if (g.AppPath.isEmpty())
        g.AppPath = qEnvironmentVariable("QUORVA");
    if (g.AppPath.isEmpty())
        g.AppPath = sys::programFolder();
    // A program whose folder cannot be found has no settings: never those at the root.
    if (!g.AppPath.isEmpty() && !g.AppPath.endsWith('/') && !g.AppPath.endsWith('\\'))
        g.AppPath += "/";
    if (!g.AppPath.isEmpty())
        g.IniFile = g.AppPath + "Quorva.ini";
}

bool ReadIniInfo(bool createIfMissing, bool workstation, const std::function<void(Procedure&)>& readPrinters)
{
    bool result = false;
    // The main program (the one that makes a new installation's settings) also offers to make and
    // set up a server's database that is missing or empty; the other programs say so and end.
    const bool offerSetUp = createIfMissing;
    Procedure p("GetIniInfo");
    p.run([&] {
        g.ProgramVersion = ProgramVersionText();
        LocateSettingsFile();
        // The settings are read for the modules' owner only once they are known to be readable:
        // one that cannot be read is said once, below, not as a failure of its first read.
        if (!g.IniFile.isEmpty() && !SettingsFileReadable(g.IniFile))
            return;
        mdlCommon::TrustModulesOfTrustedOwner();
        if (g.IniFile.isEmpty() || !FileExists(g.IniFile)) {
            bool told = false;   // a set-up that failed has said what
            if (createIfMissing && !g.IniFile.isEmpty())
                createIfMissing = MakeIni(&told);
            else
                createIfMissing = false;
            if (!createIfMissing) {
                if (!told)
                    MsgBox("The Quorva.ini file could not be found!", ui::vbCritical | ui::vbOKOnly);
                return;
            }
        }

        g.ServerIniFile = GetIni(g.IniFile, "Info", "ServerIni");
        if (g.ServerIniFile.isEmpty()) {
            QString database = GetIni(g.IniFile, "Info", "DataBase");
            const qsizetype cut = std::max(database.lastIndexOf('\\'), database.lastIndexOf('/'));
            g.ServerIniFile = database.left(cut + 1) + "Quorva.ini";
            PutIni(g.IniFile, "Info", "ServerIni", g.ServerIniFile);
        }
        while (!FileExists(g.ServerIniFile)) {
            const int answer = MsgBox(
                "The assigned Server Information File - " + g.ServerIniFile + " - is not found!\r"
                    "This may be the result of the Quorva server machine being offline.\r\r"
                    "  To end Quorva, hit 'Cancel'.\r\r"
                    "  To retry, make sure the server is running and drive '" + serverFolder()
                    + "' is correctly mapped, then hit 'Retry'.",
                ui::vbCritical | ui::vbRetryCancel, kRetryTitle);
            if (answer == ui::vbCancel)
                return;
        }
        // Every user of the share may replace the file: a link there that this user did not make
        // leads to a file of someone's choosing, which is neither read nor written.
        if (const QString why = sys::foreignLinkRefusal(sys::nativePath(g.ServerIniFile)); !why.isEmpty()) {
            MsgBox("The server settings file " + g.ServerIniFile + " is not used.\r" + why, ui::vbCritical | ui::vbOKOnly,
                   kRetryTitle);
            return;
        }
        if (!SettingsFileReadable(g.ServerIniFile))
            return;

        g.DataDir = GetIni(g.IniFile, "Info", "DataDir");
        const QDate today = QDate::currentDate();
        if (IsTrue(GetIni(g.IniFile, "Info", "AddYear")))
            addDataDirPart(p, QString::number(today.year()), createIfMissing);
        if (IsTrue(GetIni(g.IniFile, "Info", "AddMonth")))
            addDataDirPart(p, "_" + QString::number(today.month()).rightJustified(2, '0'), createIfMissing);

        p.step("Getting Database Info");
        g.DatabasePath = GetIni(g.ServerIniFile, "Data", "DataBase");
        if (g.DatabasePath.isEmpty() && GetIni(g.ServerIniFile, "Data", "DatabaseType") != "SQL") {
            g.DatabasePath = GetIni(g.IniFile, "Info", "DataBase");
            PutIni(g.ServerIniFile, "Data", "DataBase", g.DatabasePath, true);
        }
        if (workstation)
            ReadDataDirVolume();

        g.DatabaseType = GetIni(g.ServerIniFile, "Data", "DatabaseType");
        if (g.DatabaseType.isEmpty()) {
            g.DatabaseType = GetIni(g.IniFile, "Data", "DatabaseType");
            if (g.DatabaseType.isEmpty())
                g.DatabaseType = "Access";
            PutIni(g.ServerIniFile, "Data", "DatabaseType", g.DatabaseType, true);
            // The passwords stay in the local file, which only this workstation's user reads: the
            // server file is read by every user of the share (GetServerInfo takes them from there).
            for (const char* key : {"ConnectionTimeout", "Server", "UserID"})
                PutIni(g.ServerIniFile, "Data", key, GetIni(g.IniFile, "Data", key), true);
        }
        GetServerInfo();
        if (!passwordServerConfirmed(offerSetUp))
            return;

        g.TempDir = GetIni(g.IniFile, "Info", "TempDir");
        if (g.TempDir.endsWith('\\') || (g.TempDir.size() > 1 && g.TempDir.endsWith('/')))
            g.TempDir.chop(1);
        if (g.TempDir.isEmpty()) {
            g.TempDir = g.AppPath + "DATA";
            PutIni(g.IniFile, "Info", "TempDir", g.TempDir);
        }
        g.DrvMap = GetIni(g.IniFile, "Info", "DrvMap");

        if (workstation && readPrinters)
            readPrinters(p);

        p.step("Checking Options");
        ConnectionCandidate inForce = candidateInForce();
        for (;;) {
            // The connection is opened without the standard box: what the database says of itself
            // (missing, empty, another program's, a refused login) is told below in the start's
            // own words.
            QSqlError refused;
            if (!TryOpenConnection(&refused)) {
                dtvOptions.ErrNumber = 999;
                dtvOptions.ErrDescription = DbError(refused, true).description;
            } else if (ReadOptions(true) || dtvOptions.ErrNumber == 1) {
                break;
            }
            // The database module that could not be loaded has been said: no retry brings it.
            if (sys::moduleFailed("quorva-pg.so"))
                return;
            CloseConnection();
            // The standard box, where the database could not be reached at all.
            const ConnectionTrial trial = TryConnection(inForce);
            if (trial.ErrNumber == 0)
                continue;
            if (trial.Empty || trial.Missing) {
                if (!offerSetUp) {
                    // A program nobody may be watching never makes a database.
                    MsgBox(missingOrEmptyText(inForce, trial) + "\r\rStart Quorva to set it up.", ui::vbCritical | ui::vbOKOnly,
                           kRetryTitle);
                    return;
                }
                // The same offer the settings dialog makes.
                const SetUpOffer offer = OfferSetUp(inForce, trial);
                if (offer == SetUpOffer::Done)
                    continue;
                if (offer == SetUpOffer::Declined)
                    return;
                if (trial.Missing && inForce.DatabaseType == "SQL") {
                    // The login may not make databases.
                    if (MsgBox(MissingDatabaseText(inForce, trial)
                                   + "\r\rThe login Quorva uses may not make databases on this server.\r\r  To end "
                                     "Quorva, hit 'Cancel'.\r\r  To retry, have the database made (empty) on the "
                                     "server, then hit 'Retry'.",
                               ui::vbCritical | ui::vbRetryCancel, kRetryTitle)
                        == ui::vbCancel)
                        return;
                    continue;
                }
            }
            if (!trial.OtherTables.isEmpty()) {
                // Retrying changes nothing: the settings name the wrong database.
                MsgBox(otherTablesText(inForce, trial), ui::vbCritical | ui::vbOKOnly, kRetryTitle);
                return;
            }
            if (trial.NotAFile) {
                // Retrying changes nothing either: the settings name no database file.
                MsgBox(trial.ErrDescription + "\r\rName Quorva's database file in the server settings file "
                           + g.ServerIniFile + " (\"Change Server Information\" in Quorva).",
                       ui::vbCritical | ui::vbOKOnly, kRetryTitle);
                return;
            }
            if (trial.PasswordRefused) {
                if (!offerSetUp) {
                    MsgBox(refusedLoginText(inForce, trial), ui::vbCritical | ui::vbOKOnly, kRetryTitle);
                    return;
                }
                if (MsgBox(refusedLoginText(inForce, trial)
                               + "\r\r  To end Quorva, hit 'Cancel'.\r\r  To retry, correct the login there, then hit 'Retry'.",
                           ui::vbCritical | ui::vbRetryCancel, kRetryTitle)
                    == ui::vbCancel)
                    return;
                // The login as the server settings file now holds it.
                GetServerInfo();
                if (!passwordServerConfirmed(offerSetUp))
                    return;
                inForce = candidateInForce();
                continue;
            }
            if (trial.Answered && trial.ErrNumber == 999) {
                // A refusal of another kind in the standard box, as ever.
                ShowErrorBox("OpenConnection", QString(), DbError(refused, true).number, trial.ErrDescription,
                             {{"Connection String: ", trial.DisplayConnectionString}});
            }
            if (!offerSetUp && DatabaseWaitGivenUp()) {
                // A program that does one job and ends does not ask to retry a database another
                // connection holds: it has waited for it as long as for any lock, and its caller
                // runs the job again. What a box would say is the run's failure.
                StartFailure() = DatabaseLockedText();
                return;
            }
            const QString text =
                dtvOptions.ErrNumber == 999
                    ? QString("The assigned database - Connection String = '" + g.DisplayConnectionString
                              + " - is not responding!\rThis may be the result of the Quorva server machine being offline.")
                    : QString("Options table cannot be read!\rThe error reported was - " + dtvOptions.ErrDescription);
            if (MsgBox(text + "\r\r  To end Quorva, hit 'Cancel'.\r\r  To retry, make sure the server is running  then hit 'Retry'.",
                       ui::vbCritical | ui::vbRetryCancel, kRetryTitle)
                == ui::vbCancel)
                return;
        }

        p.step("Reading User Info");
        ReadUser(QString(), true);
        result = true;
    });
    return result;
}

QString& StartFailure()
{
    static QString text;
    return text;
}

void GetServerInfo()
{
    Procedure p("GetServerInfo");
    p.run([&] {
        g.DatabaseType = GetIni(g.ServerIniFile, "Data", "DatabaseType") == "SQL" ? "SQL" : "Access";
        g.DatabasePath = GetIni(g.ServerIniFile, "Data", "DataBase");
        g.DatabasePassword = serverPassword("DatabasePassword");
        g.SqlServer = GetIni(g.ServerIniFile, "Data", "Server");
        g.SqlUserId = GetIni(g.ServerIniFile, "Data", "UserID");
        g.OverrideConnection = GetIni(g.ServerIniFile, "Data", "OverrideConnection");
        g.SqlPassword = databasePassword();
        g.ConnectionTimeout = 0;
        const QString timeout = GetIni(g.ServerIniFile, "Data", "ConnectionTimeout");
        if (!timeout.isEmpty())
            g.ConnectionTimeout = ToInt16(timeout);
        p.step("Setting Connection");
        SetConnection();
    });
}

bool MakeIni(bool* told)
{
    bool result = false;
    Procedure p("MakeIni");
    p.run([&] {
        if (MsgBox("Select 'OK' to initialize your Quorva setings, 'Cancel' to end",
                   ui::vbCritical | ui::vbOKCancel | ui::vbDefaultButton2, "Initialize Quorva Settings")
            != ui::vbOK)
            return;
        // Whatever could not be made is said with its name; nothing half made is left as settings.
        const auto notInitialized = [&](const QString& what) {
            MsgBox("The Quorva settings were not initialized: " + what
                       + ".\r\rNo settings file was written; the set-up is offered again at the next start. Start Quorva "
                         "from a folder this user may write to, or name one in the environment variable QUORVA.",
                   ui::vbCritical | ui::vbOKOnly, "Initialize Quorva Settings");
            if (told)
                *told = true;
        };
        const QString data = g.AppPath + "DATA";
        if (!folderExists(data)) {
            if (const sys::Step made = sys::makeFolder(sys::nativePath(data)); !made) {
                notInitialized("the folder " + data + " could not be made in " + g.AppPath + " ("
                               + (made.number != 0 ? QString::fromLocal8Bit(std::strerror(made.number)) : made.error) + ")");
                return;
            }
        }

        // The database first: a set-up that fails leaves no settings file, so that the next
        // start offers the set-up again. The database is created from the built-in layout; a
        // database file that is already there is used as it is.
        g.ServerIniFile = g.IniFile;
        g.DatabasePath = g.AppPath + "Quorva.mdb";
        g.DatabaseType = "Access";
        // The database of a single workstation and the settings (its password) are its user's
        // alone: made 0600 (an empty file is a new database to SQLite), whatever the umask.
        (void)sys::openNoForeignLinks(sys::nativePath(g.DatabasePath), O_RDWR | O_CREAT | O_EXCL, 0600);
        SetConnection();
        if (!SetUpDatabase()) {
            const QString why = QFileInfo(sys::nativePath(g.DatabasePath)).isDir()
                                    ? QString("a folder of that name stands in its place")
                                    : QString("the message before says why");
            MsgBox("The Quorva settings were not initialized: the database file " + g.DatabasePath
                       + " could not be made (" + why + ").\r\rNo settings file was written; the set-up is offered "
                         "again at the next start.",
                   ui::vbCritical | ui::vbOKOnly, "Initialize Quorva Settings");
            if (told)
                *told = true;
            return;
        }

        // The settings in one write: a file that is there is a whole one.
        QString error;
        if (!sys::replaceFile(sys::nativePath(g.IniFile),
                              cp1252::encode("[Info]\r\nNextName=1\r\nDataDir=" + data + "\r\nVersion=" + g.ProgramVersion
                                             + "\r\nServerIni=" + g.ServerIniFile + "\r\n[Data]\r\nDataBase="
                                             + g.DatabasePath + "\r\nDatabaseType=Access\r\n"),
                              &error, sys::NewFile::Private)) {
            notInitialized("the settings file " + g.IniFile + " could not be written (" + error + ")");
            return;
        }
        result = true;
    });
    return result;
}

} // namespace mdlCommon
