#pragma once
// Trying connection settings before they are stored. The candidate settings open a connection of
// their own and the Options row is read on it; the settings in force, the shared connection and
// the current records stay as they are.

#include <QString>
#include <QStringList>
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
    // The database file's path names a folder or another thing that is no file.
    bool NotAFile = false;
    // The connection opened on a database that holds no table at all.
    bool Empty = false;
    // The database holds tables of another program and none of the program's: their names. Such
    // a database is never set up.
    QStringList OtherTables;
    // The server refused the login the reading of the program's tables, or the database file may
    // not be read and written by this workstation's user.
    bool PermissionDenied = false;
    // The server refused the login's password (or asked for one that was not given).
    bool PasswordRefused = false;
    // A server's database that is Missing: the login may create databases there, and the names of
    // the server's databases that differ from DatabaseName in letter case only.
    bool MayCreate = false;
    QStringList OtherCaseNames;
};

// Opens a connection with the candidate settings, reads the Options row on it and closes it.
// A connection that cannot be opened shows the standard error box ("OpenConnection", with the
// candidate's masked connection string) as the shared connection's opening does, except where
// the server answered with its reason (Answered: a missing database, a refused password ...),
// which the caller tells in its own words. A
// database type other than exactly "Access" or "SQL" opens nothing (999).
ConnectionTrial TryConnection(const ConnectionCandidate& candidate);

// Makes the (missing) database the candidate's server settings name, on its server with its login.
// True when it was made; false after the box.
bool CreateCandidateDatabase(const ConnectionCandidate& candidate);

// Sets up the database the candidate names as the first run does (SetUpDatabase): a database
// file that does not exist is made; a server's database must exist. The settings in force, the
// shared connection and the current Options record stay as they are. True when the database is
// complete; false after the failure's box.
bool SetUpCandidate(const ConnectionCandidate& candidate);

// " on the server <host:port>" for a server's database named by the server entries; "" otherwise.
QString ServerText(const ConnectionCandidate& candidate);

// The words for a server's database the trial found missing: its exact name, and the names that
// differ in letter case only.
QString MissingDatabaseText(const ConnectionCandidate& candidate, const ConnectionTrial& trial);

// What offering a set-up came to.
enum class SetUpOffer {
    NotOffered,   // the trial found nothing to set up
    Declined,     // the user said No, or the set-up failed (its box said why)
    Done,         // the database is set up: try it again
};

// The offer the settings dialog and a program's start make for a database a trial found empty, a
// database file that does not exist, or a server's database that does not exist where the login
// may make it: a question (`moreText` added to its end), and on Yes the database made where
// missing and set up as on a new installation (tables and the first Options row).
SetUpOffer OfferSetUp(const ConnectionCandidate& candidate, const ConnectionTrial& trial, const QString& moreText = {});

} // namespace mdlDataAccess
