#pragma once
// The connection of the document database. DatabaseType "Access" is one SQLite file at
// DatabasePath; "SQL" is the PostgreSQL database Quorva on SqlServer (host[:port]) as SqlUserId
// with SqlPassword (with no password set, libpq's pgpass file is used), or whatever the
// PostgreSQL connection string OverrideConnection names. SetConnection builds the connection
// strings and the settings the next OpenConnection uses. The one shared connection is opened on
// first use and then stays with the process: closing it after an operation (unless the caller
// chains operations with keepOpen) releases it, ending any transaction, and taking it up again
// costs nothing. It is really closed when the settings change, by EndConnection, and at a reset;
// a PostgreSQL connection that the server has closed is opened again at its next use.

#include "database/database_wait.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>

namespace mdlDataAccess {

enum class Engine { SQLite, PostgreSQL };

// The name of the PostgreSQL database that SQL settings with this OverrideConnection ("" for
// none) open: the override's database name, else Quorva.
QString PostgresDatabaseName(const QString& overrideConnection);

// The server a password for the SqlServer text goes to, as the local settings file names it beside
// the password: host[:port]/Quorva, a host name in lower case (a local socket's folder as it is
// written), an IPv6 address in brackets, the port as a number where one is given.
QString PasswordServerName(const QString& sqlServer);

// Builds ConnectionString and DisplayConnectionString (every password as "******") from the
// connection settings of the process state:
//   "Provider=SQLite;Data Source=" + DatabasePath                      (both strings)
//   "Provider=PostgreSQL;Data Source=" + SqlServer + ";Initial Catalog=Quorva;User Id=" +
//   SqlUserId + ";Password=" + the password or "******"
// A non-empty OverrideConnection (libpq "key=value ..." or "postgresql://" form) replaces both
// strings for "SQL", its password masked in the display string. Returns false, leaving both
// strings and the settings in force as they were, for any DatabaseType but exactly "Access" or
// "SQL". The new settings take effect at the next OpenConnection after a CloseConnection; a
// released connection of the old settings is closed at once.
bool SetConnection();

// Opens the shared connection unless it is open (taking up the connection the process keeps,
// when it is of the settings in force and still works). A failure shows the standard error box
// and leaves the connection closed, so the next call tries again.
void OpenConnection();
// The same without a box: false with the failure in `failure` (the connection left closed), for a
// caller that tells the server's reason in its own words.
bool TryOpenConnection(QSqlError* failure);
// Closes the shared connection when it is open: a release that ends any open transaction and
// keeps the connection itself for the next OpenConnection.
void CloseConnection();
// Closes the shared connection unless the caller keeps it open for further procedures.
void CloseConnectionUnless(bool keepOpen);
// Really closes the shared connection: at program end, and before the database file is
// replaced or anything else that needs it closed.
void EndConnection();
// True while the shared connection is open (taken up and not yet released).
bool ConnectionOpen();
// The shared connection (not valid while it is closed).
QSqlDatabase SharedConnection();

// The engine of the connection settings in force.
Engine ConnectionEngine();

// Cuts `text` (the caller's variable) to `size` characters as mdlCommon::CutToWidth cuts and
// returns it. Values reach the database as bound values, so nothing is quoted here.
QString FixField(QString& text, qint16 size);
// A truth value as the database writes it: "-1"/"0" for Access, "1"/"0" otherwise.
QString FixBoolean(bool value);

// Reads the defined sizes of the Info columns [Heat #], [Part #], [P/O #], [Vend Name] and
// [Mfg Name] into InfoFieldLengths (on a connection of its own), once for each connection: again
// only after the connection ended, the connection settings changed or the schema was changed
// through the catalog. Database box without the "SQL Command: " line on failure.
void GetInfoFieldLengths();
// The same without a box: false when the sizes could not be read (they keep what they held).
bool ReadInfoFieldLengths();
// The five sizes, in that order; 0 = not read (FixField then cuts nothing).
std::array<qint16, 5>& InfoFieldLengths();

// The last statement a table procedure ran, with its values written in (for the error box only).
const QString& LastSql();

// Another connection with the settings in force, under the given name: the schema work runs on
// one of its own, and tests use one to hold locks. `createFile` lets an SQLite file that does not
// exist be created. `serverDatabase` opens that database of the PostgreSQL server instead of the
// one the settings name (to make the database; ignored for SQLite). On failure returns false with
// the error in `error` and leaves nothing behind.
bool OpenSideConnection(const QString& name, bool createFile, QSqlError* error = nullptr,
                        const QString& serverDatabase = {});
void CloseSideConnection(const QString& name);

// The statements every SQLite connection runs once it is open.
QStringList SqlitePragmas();

} // namespace mdlDataAccess
