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
// ... does not exist" that it has no database of that name.
void classifyServerRefusal(ConnectionTrial& trial, const QString& text)
{
    trial.Answered = text.contains("FATAL:");
    static const QRegularExpression missing("database \"[^\"]*\" does not exist");
    trial.Missing = trial.Answered && missing.match(text).hasMatch();
}

// Whether the database holds any of the program's tables (on a catalog connection of its own).
bool holdsProgramTables()
{
    Catalog catalog;
    for (const QString& table : catalog.tables())
        if (QStringList{"Info", "Images", "Contacts", "Faxnames", "Options", "QuorvaUsers"}.contains(table))
            return true;
    return false;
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
                try {
                    trial.Empty = !holdsProgramTables();
                } catch (const RunError&) {
                    trial.Empty = false;   // what the tables are is unknown: the query's error stands
                }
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
        if (!trial.Missing)
            mdlCommon::ShowErrorBox("OpenConnection", QString(), e.number, e.description,
                                    {{"Connection String: ", trial.DisplayConnectionString}});
    }
    return trial;
}

bool SetUpCandidate(const ConnectionCandidate& candidate)
{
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

} // namespace mdlDataAccess
