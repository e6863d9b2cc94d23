#pragma once
// Trying connection settings before they are stored. The candidate settings open a connection of
// their own and the Options row is read on it; the settings in force, the shared connection and
// the current records stay as they are.

#include <QString>
#include <QtGlobal>

namespace mdlDataAccess {

// Connection settings as the server settings file holds them.
struct ConnectionCandidate {
    QString DatabaseType;        // "Access" or "SQL"
    QString DatabasePath;
    QString DatabasePassword;
    QString SqlServer;           // host or host:port
    QString SqlUserId;
    QString SqlPassword;         // empty: libpq's pgpass file is used
    QString OverrideConnection;
    qint16 ConnectionTimeout = 0;
};

// What a trial found.
struct ConnectionTrial {
    // 0 the Options row was read; 999 no connection could be opened (the reason in
    // ErrDescription); 1 the table has no row; any other number the query's error.
    qint32 ErrNumber = 999;
    QString ErrDescription;
    // The candidate's connection string with every password as "******".
    QString DisplayConnectionString;
    // The database the candidate names: the database file, or the server's database.
    QString DatabaseName;
    // The database server answered: it refused the login or the database, or a query failed.
    // False when it could not be reached at all (or the database file could not be opened).
    bool Answered = false;
    // The named database does not exist: no such file, or no such database on the server.
    bool Missing = false;
    // The connection opened on a database that holds none of the program's tables.
    bool Empty = false;
};

// Opens a connection with the candidate settings, reads the Options row on it and closes it.
// A connection that cannot be opened shows the standard error box ("OpenConnection", with the
// candidate's masked connection string) as the shared connection's opening does, except where
// the named database does not exist (Missing), which the caller tells in its own words. A
// database type other than exactly "Access" or "SQL" opens nothing (999).
ConnectionTrial TryConnection(const ConnectionCandidate& candidate);

// Sets up the database the candidate names as the first run does (SetUpDatabase): a database
// file that does not exist is made; a server's database must exist. The settings in force, the
// shared connection and the current Options record stay as they are. True when the database is
// complete; false after the failure's box.
bool SetUpCandidate(const ConnectionCandidate& candidate);

} // namespace mdlDataAccess
