#pragma once
// Statements of the document database. A statement is written once in the system's own form:
// names in square brackets ([Heat #], [Info].[Image #] or Info.[Image #]), one "?" for every
// value, and is rendered for the engine in force (PostgreSQL takes "Heat #"). Values are always
// bound, never written into the text; LastSql receives a readable rendering with the values
// written in, for the error box only.
//
// Text comparisons ignore case on both engines: text columns are created with a case-blind
// collation (NOCASE on SQLite, the ICU collation quorva_nocase on PostgreSQL), so "=" , ORDER BY
// and unique keys ignore case. Searches of the index fields and the folder ignore case for every
// letter through the folded twins of those columns (search_indexes.h).
//
//   DbProcedure p("ReadContact");
//   p.run([&] {
//       QSqlQuery q = RunQuery("SELECT * FROM [Contacts] WHERE [Last Name] = ?", {last});
//       ...
//   });

#include "common/error_frame.h"
#include "common/run_error.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>

namespace mdlDataAccess {

// Error numbers the database layer reports.
namespace dberr {
constexpr qint32 Locked = 3260;                  // a row, page or table locked by another user
constexpr qint32 LockedOnSave = 3186;            // the same, met while saving
constexpr qint32 Unspecified = -2147467259;      // the connection failed
constexpr qint32 ErrorsInCommand = -2147217900;  // the statement failed
constexpr qint32 ItemNotFound = 3265;            // a table, column or index of that name is missing
} // namespace dberr

bool IsLockError(qint32 number);

// The database's failure as the error the procedures report: a failed open (`connecting`) as
// Unspecified, lock errors (SQLite busy/locked, PostgreSQL 55P03 and 40P01) as Locked, everything
// else as ErrorsInCommand; the description is the engine's own text.
RunError DbError(const QSqlError& error, bool connecting = false);

// A name in the engine's quotes: [Heat #] or "Heat #".
QString QuoteName(const QString& name);
// The statement for the engine in force. On PostgreSQL bracketed names, and bare names of the
// layout's tables and columns (Info.[Heat #], Where Machinename = ?), become quoted names in the
// layout's spelling, since the original database took them in any letter case; text between
// quotes is left alone.
QString RenderSql(const QString& sql);
// "<column> LIKE ?" with "%" and "_" as the only wildcards on both engines (no escape character);
// `numeric` for a number column that is compared as text. `column` in the system's form
// (Info.[Heat # Folded]). Letter case counts as the column's collation has it: callers compare
// folded twins with a folded pattern.
QString LikeCondition(const QString& column, bool numeric = false);
// " ORDER BY a, b" with empty (Null) values first on both engines; columns in the system's form.
QString OrderBy(const QStringList& columns);

// Values to bind. A null QVariant of the right type stands for Null.
QVariant TextValue(const QString& text);     // a null QString is bound as "" (never as Null)
QVariant DateValue(const QDateTime& date);   // invalid date -> Null
QVariant BoolValue(bool value);

// Column values read back. Null reads as "", 0, false or an empty date.
QString TextOf(const QVariant& value);
QDateTime DateOf(const QVariant& value);
qint32 IntOf(const QVariant& value);   // RunError 6 when outside 32 bits, 13 when not a number
bool BoolOf(const QVariant& value);
// Field values as the run time joins them to a text: a date column as date text (with the time
// when it is not midnight), a truth value column as "True"/"False"; Null as "".
QString DateText(const QVariant& value);
QString BoolText(const QVariant& value);

// The statement with its values written in, as kept in LastSql: a value of more than 200
// characters shows its first 200 and its length.
QString Readable(const QString& renderedSql, const QVariantList& values);
// A statement as the error box shows it after "SQL Command: ": its first 2000 characters and
// its length when it is longer.
QString ShownSql(const QString& sql);

// Prepares a statement already in the engine's form on `q`, binds `values` in order and runs it.
// Throws the DbError on failure.
void ExecPrepared(QSqlQuery& q, const QString& renderedSql, const QVariantList& values);

// Runs a query on the shared connection (forward only) and returns it positioned before the first
// row. Throws the DbError on failure. LastSql is set before it runs.
QSqlQuery RunQuery(const QString& sql, const QVariantList& values = {});
// Runs an INSERT, UPDATE or DELETE on the shared connection; returns the rows affected.
int RunChange(const QString& sql, const QVariantList& values = {});

// Runs a change whose failure the procedure reports only through its result: true when it ran.
// The connection is closed afterwards unless the caller keeps it open, whatever the outcome.
bool RunSilently(const std::function<void()>& change, bool keepOpen);

// The lock-retry rule: runs `attempt`; a failure is stored in errNumber/errDescription, and a
// lock error asks "<description>\rSelect 'Cancel' to abort or sign off the user and hit 'Retry'."
// (critical, Retry/Cancel, the program's title); Retry runs the attempt again. True when the
// attempt ran through; false after Cancel or any other failure (no further box).
bool RunWithLockRetry(const std::function<void()>& attempt, qint32& errNumber, QString& errDescription);
// The lock-retry rule over one change.
bool RunChangeWithLockRetry(const QString& sql, const QVariantList& values, qint32& errNumber,
                            QString& errDescription);

// The insert of an Add procedure. With `retryOnLock` it runs under the lock-retry rule and a
// failure gives false; without, a failure is thrown to the procedure as it comes and the
// connection is left as it is. Otherwise the connection is closed unless `keepOpen`, and after a
// successful insert errNumber/errDescription are cleared.
bool RunInsert(const QString& sql, const QVariantList& values, bool retryOnLock, bool keepOpen, qint32& errNumber,
               QString& errDescription);

// The standard procedure frame of a table procedure: its error box adds "Connection String: "
// (DisplayConnectionString) and "SQL Command: " (LastSql), or only the first with WithoutSql.
class DbProcedure : public mdlCommon::Procedure {
public:
    enum Lines { WithSql, WithoutSql };
    explicit DbProcedure(const QString& name, std::initializer_list<mdlCommon::TraceItem> items = {},
                         Lines lines = WithSql);
};

} // namespace mdlDataAccess
