// Connection trials with settings that are not (yet) in force.

#include "database/connection_test_open.h"
#include "database/catalog.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/schema.h"
#include "database/sql.h"
#include "common/error_frame.h"
#include "common/process_state.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace mdlDataAccess {
namespace {

const char* const kTrialConnection = "quorva-connection-trial";
const char* const kServerConnection = "quorva-connection-server";

// The connection settings of the process state, taken aside while a trial builds its own
// strings and put back (with the strings rebuilt) when it ends, whatever happens in between.
class SettingsAside {
public:
    SettingsAside()
        : m_type(g.DatabaseType), m_path(g.DatabasePath), m_dbPassword(g.DatabasePassword), m_server(g.SqlServer),
          m_user(g.SqlUserId), m_password(g.SqlPassword), m_override(g.OverrideConnection),
          m_timeout(g.ConnectionTimeout), m_string(g.ConnectionString), m_display(g.DisplayConnectionString)
    {
    }
    ~SettingsAside()
    {
        g.DatabaseType = m_type;
        g.DatabasePath = m_path;
        g.DatabasePassword = m_dbPassword;
        g.SqlServer = m_server;
        g.SqlUserId = m_user;
        g.SqlPassword = m_password;
        g.OverrideConnection = m_override;
        g.ConnectionTimeout = m_timeout;
        SetConnection();
        g.ConnectionString = m_string;
        g.DisplayConnectionString = m_display;
    }
    SettingsAside(const SettingsAside&) = delete;
    SettingsAside& operator=(const SettingsAside&) = delete;

private:
    QString m_type, m_path, m_dbPassword, m_server, m_user, m_password, m_override;
    qint16 m_timeout;
    QString m_string, m_display;
};

// The candidate's settings in force while a trial or a set-up works with them.
void takeCandidate(const ConnectionCandidate& candidate)
{
    g.DatabaseType = candidate.DatabaseType;
    g.DatabasePath = candidate.DatabasePath;
    g.DatabasePassword = candidate.DatabasePassword;
    g.SqlServer = candidate.SqlServer;
    g.SqlUserId = candidate.SqlUserId;
    g.SqlPassword = candidate.SqlPassword;
    g.OverrideConnection = candidate.OverrideConnection;
    g.ConnectionTimeout = candidate.ConnectionTimeout;
}

// The server's own refusal ("FATAL:  ..." in libpq's text) means that it answered; "database
// ... does not exist" that it has no database of that name; a password it did not take, or asked
// for and was not given, is the password's fault.
void classifyServerRefusal(ConnectionTrial& trial, const QString& text)
{
    trial.Answered = text.contains("FATAL:");
    static const QRegularExpression missing("database \"[^\"]*\" does not exist");
    trial.Missing = trial.Answered && missing.match(text).hasMatch();
    trial.PasswordRefused = text.contains("password authentication failed") || text.contains("no password supplied");
}

// What a database whose Options table could not be read holds (on a catalog connection of its
// own): nothing at all, another program's tables, or the program's tables that the login may not
// read. What cannot be looked up leaves the query's error to stand.
void classifyUnreadOptions(ConnectionTrial& trial, const QSqlError& error)
{
    trial.PermissionDenied = error.nativeErrorCode() == "42501";
    try {
        Catalog catalog;
        const QStringList all = catalog.allTables();
        trial.Empty = all.isEmpty();
        trial.OtherTables = OtherProgramTables(all);
    } catch (const RunError&) {
    }
}

// The server's maintenance database, on a connection of its own with the settings in force;
// false when the login may open neither.
bool openServerConnection(QSqlError* failure)
{
    return OpenSideConnection(kServerConnection, false, failure, "postgres")
           || OpenSideConnection(kServerConnection, false, failure, "template1");
}

// What the server says of a database it refused a connection to, asked with the same login on its
// maintenance database: whether it has a database of that name at all (its refusal's text is in
// the server's language and quotes the name as it stands, so it is not read for that), whether the
// login may make databases, and which of the server's databases differ in letter case only.
void lookAroundServer(ConnectionTrial& trial)
{
    if (!openServerConnection(nullptr))
        return;
    try {
        QSqlQuery q(QSqlDatabase::database(kServerConnection, false));
        q.setForwardOnly(true);
        ExecPrepared(q, "SELECT COUNT(*) FROM pg_database WHERE datname = ?", {trial.DatabaseName});
        if (q.next() && q.value(0).toInt() == 0)
            trial.Missing = true;
        ExecPrepared(q, "SELECT CASE WHEN rolcreatedb OR rolsuper THEN 1 ELSE 0 END FROM pg_roles "
                        "WHERE rolname = current_user", {});
        trial.MayCreate = q.next() && q.value(0).toInt() == 1;
        ExecPrepared(q, "SELECT datname FROM pg_database WHERE lower(datname) = lower(?) AND datname <> ? ORDER BY 1",
                     {trial.DatabaseName, trial.DatabaseName});
        while (q.next())
            trial.OtherCaseNames << q.value(0).toString();
    } catch (const RunError&) {
    }
    CloseSideConnection(kServerConnection);
}

} // namespace

ConnectionTrial TryConnection(const ConnectionCandidate& candidate)
{
    ConnectionTrial trial;
    QSqlError failure;
    bool opened = false;
    {
        SettingsAside aside;
        takeCandidate(candidate);
        if (!SetConnection()) {
            trial.ErrDescription = "Unknown database type " + candidate.DatabaseType;
            return trial;
        }
        trial.DisplayConnectionString = g.DisplayConnectionString;
        const bool file = candidate.DatabaseType == "Access";
        trial.DatabaseName = file ? candidate.DatabasePath : PostgresDatabaseName(candidate.OverrideConnection);
        if (file && !candidate.DatabasePath.isEmpty() && !QFileInfo::exists(candidate.DatabasePath)) {
            trial.Missing = true;
            trial.ErrDescription = "The database file " + candidate.DatabasePath + " does not exist.";
            return trial;
        }
        if (file && !candidate.DatabasePath.isEmpty() && !QFileInfo(candidate.DatabasePath).isFile()) {
            trial.NotAFile = true;
            trial.ErrDescription = "The database file " + candidate.DatabasePath
                                   + (QFileInfo(candidate.DatabasePath).isDir() ? " is a folder, not a file." : " is not a file.");
            return trial;
        }
        if (file && QFileInfo::exists(candidate.DatabasePath)
            && (!QFileInfo(candidate.DatabasePath).isReadable() || !QFileInfo(candidate.DatabasePath).isWritable())) {
            trial.PermissionDenied = true;
            trial.ErrDescription = "Permission denied: the file cannot be read and written by this workstation's user.";
            return trial;
        }
        opened = OpenSideConnection(kTrialConnection, false, &failure);
        if (opened) {
            trial.Answered = true;
            // The statement is rendered for the candidate's engine while its settings are set.
            const QString sql = RenderSql("SELECT * FROM [Options]");
            QSqlQuery q(QSqlDatabase::database(kTrialConnection, false));
            q.setForwardOnly(true);
            if (!q.exec(sql)) {
                const RunError e = DbError(q.lastError());
                trial.ErrNumber = e.number;
                trial.ErrDescription = e.description;
                classifyUnreadOptions(trial, q.lastError());
            } else if (q.next()) {
                trial.ErrNumber = 0;
            } else {
                trial.ErrNumber = 1;
                trial.ErrDescription = "The Options table holds no row.";
            }
        }
        CloseSideConnection(kTrialConnection);
    }
    if (!opened) {
        const RunError e = DbError(failure, true);
        trial.ErrDescription = e.description;
        if (candidate.DatabaseType == "SQL")
            classifyServerRefusal(trial, failure.databaseText() + " " + failure.driverText());
        if (trial.Answered && !trial.PasswordRefused) {
            SettingsAside aside;
            takeCandidate(candidate);
            if (SetConnection())
                lookAroundServer(trial);
        }
        // A server that answered has given its reason, which the caller tells in its own box.
        if (!trial.Answered)
            mdlCommon::ShowErrorBox("OpenConnection", QString(), e.number, e.description,
                                    {{"Connection String: ", trial.DisplayConnectionString}});
    }
    return trial;
}

bool CreateCandidateDatabase(const ConnectionCandidate& candidate)
{
    QString name;
    QString server;
    QSqlError failure;
    bool made = false;
    {
        SettingsAside aside;
        takeCandidate(candidate);
        name = PostgresDatabaseName(candidate.OverrideConnection);
        server = candidate.SqlServer;
        if (SetConnection() && openServerConnection(&failure)) {
            // A statement PostgreSQL does not prepare; the name is quoted as an identifier.
            QSqlQuery q(QSqlDatabase::database(kServerConnection, false));
            made = q.exec("CREATE DATABASE \"" + QString(name).replace('"', "\"\"") + "\"");
            // Another workstation that was asked at the same time may have made it meanwhile.
            if (!made && q.lastError().nativeErrorCode() == "42P04")
                made = true;
            if (!made)
                failure = q.lastError();
        }
        CloseSideConnection(kServerConnection);
    }
    if (!made)
        mdlCommon::MsgBox("The database " + name + " could not be made"
                              + (server.isEmpty() ? QString() : " on the server " + server)
                              + ":\r" + (failure.databaseText().isEmpty() ? failure.driverText() : failure.databaseText()),
                          ui::vbCritical | ui::vbOKOnly, "Set Up Database");
    return made;
}

bool SetUpCandidate(const ConnectionCandidate& candidate)
{
    // Another workstation asked at the same time may have set it up meanwhile.
    if (TryConnection(candidate).ErrNumber == 0)
        return true;
    bool complete = false;
    const OptionsRec options = dtvOptions;
    CloseConnection();
    {
        SettingsAside aside;
        takeCandidate(candidate);
        if (SetConnection())
            complete = SetUpDatabase();
    }
    dtvOptions = options;
    return complete;
}

QString ServerText(const ConnectionCandidate& candidate)
{
    // A connection string in place of the server entries names its server itself.
    return candidate.DatabaseType == "Access" || candidate.SqlServer.isEmpty() ? QString()
                                                                               : " on the server " + candidate.SqlServer;
}

QString MissingDatabaseText(const ConnectionCandidate& candidate, const ConnectionTrial& trial)
{
    const QString server = ServerText(candidate);
    return "The database " + trial.DatabaseName + " does not exist" + server + ".\r\rQuorva uses the database named exactly \""
           + trial.DatabaseName + "\", letter case included"
           + (trial.OtherCaseNames.isEmpty() ? QString(".")
                                             : "; the server has " + trial.OtherCaseNames.join(", ") + ", which is not that name.");
}

SetUpOffer OfferSetUp(const ConnectionCandidate& candidate, const ConnectionTrial& trial, const QString& moreText)
{
    const bool file = candidate.DatabaseType == "Access";
    const QString server = ServerText(candidate);
    if (trial.ErrNumber == 0 || !trial.OtherTables.isEmpty() || trial.PasswordRefused)
        return SetUpOffer::NotOffered;
    // A database that holds nothing yet (or a database file that is not there) is set up as the
    // first run sets up the local one, when the user agrees.
    if (trial.Empty || (trial.Missing && file)) {
        const QString what = trial.Empty ? "The database " + trial.DatabaseName + server + " is empty."
                                         : "The database file " + trial.DatabaseName + " does not exist.";
        if (mdlCommon::MsgBox(what + "\r\rDo you want to set it up for Quorva now? Its tables and the first Options row "
                                     "are made as on a new installation."
                                  + moreText,
                              ui::vbQuestion | ui::vbYesNo, "Set Up Database")
            != ui::vbYes)
            return SetUpOffer::Declined;
        return SetUpCandidate(candidate) ? SetUpOffer::Done : SetUpOffer::Declined;
    }
    // The server has no database of the name the program uses: made when the login may make
    // databases.
    if (trial.Missing && trial.MayCreate) {
        if (mdlCommon::MsgBox(MissingDatabaseText(candidate, trial)
                                  + "\r\rDo you want to make it now and set it up for Quorva? Its tables and the first "
                                    "Options row are made as on a new installation."
                                  + moreText,
                              ui::vbQuestion | ui::vbYesNo, "Set Up Database")
            != ui::vbYes)
            return SetUpOffer::Declined;
        return CreateCandidateDatabase(candidate) && SetUpCandidate(candidate) ? SetUpOffer::Done : SetUpOffer::Declined;
    }
    return SetUpOffer::NotOffered;
}

} // namespace mdlDataAccess
