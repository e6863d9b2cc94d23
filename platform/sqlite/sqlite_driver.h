#pragma once
// A Qt SQL driver over the SQLite C library. Statements prepared through QSqlQuery::prepare or
// run through QSqlQuery::exec(text) stay compiled on the connection and are run again with new
// values (reset and rebound), so a search typed again costs no compilation. Rows are stepped one
// at a time as the caller asks for them, and a column becomes a Qt value only when it is read.
// A query that is not forward only can go back: the statement is run again from its start.
//
//   QSqlDatabase db = QSqlDatabase::addDatabase(new sqlite::Driver({.createFile = false}), "name");
//   db.setDatabaseName("/srv/quorva/Quorva.mdb"); db.open();
//
// Column values as the file holds them: integers as qlonglong, reals as double, text as a
// string, blobs as bytes, Null as a null string. Bound values: bool and integers as integers, a
// date and time as its ISO text, bytes as a blob, a null value (or a null string) as Null.
//
// Errors carry SQLite's extended result code as the native error code (5 busy, 6 locked, their
// variants in the high bits) and SQLite's message as the database text.

#include <QByteArrayView>
#include <QSqlDriver>
#include <QString>
#include <memory>
#include <optional>

class QSqlQuery;

namespace sqlite {

struct Session;

struct Options {
    bool createFile = false;     // a missing file is created (else opening it fails)
    bool readOnly = false;
    int busyTimeoutMs = 5000;    // how long a statement waits for another connection's lock
    // A wait that ran its whole time is the process's last: every later statement of the process
    // that meets a lock gives up at once (a process that does one job waits for a held database
    // once, not once for each statement).
    bool waitOnce = false;
};

// Whether a wait of this process for another connection's lock ran its whole time (waitOnce).
bool gaveUpWaiting();
// Forgets that a wait ran its whole time (a new run in the same process: tests).
void resetGaveUpWaiting();

// The process of this machine in a write transaction of the database file `file` (or its commit):
// the holder of SQLite's lock on the file's reserved byte, as the kernel's table of locks shows it;
// 0 when none is seen or that cannot be told (see sys::classicWriteLockHolder). Nothing is opened.
qint64 writeLockHolder(const QString& file);

// While an object lives, a statement of this thread that meets another connection's lock fails at
// once, and that counts as no wait: for a write the next run does as well (a record of the run).
class NoWait {
public:
    NoWait();
    ~NoWait();
    NoWait(const NoWait&) = delete;
    NoWait& operator=(const NoWait&) = delete;

private:
    bool m_was;
};

class Driver : public QSqlDriver {
public:
    explicit Driver(Options options = {});
    ~Driver() override;

    bool hasFeature(DriverFeature feature) const override;
    // `database` is the path of the file, taken as it stands (never as a URI).
    bool open(const QString& database, const QString& user, const QString& password, const QString& host, int port,
              const QString& options) override;
    void close() override;
    QSqlResult* createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType type) const override;
    QString escapeIdentifier(const QString& identifier, IdentifierType type) const override;

    // Statements kept compiled on the connection and not in use.
    int keptCount() const;

    Session& session() const;

private:
    std::unique_ptr<Session> d;
};

class Result;

// The texts of the row a query stands on, read as the file holds them (UTF-8) without making a
// Qt value of each: for a long listing that only writes its values out again. Made once for a
// query and used while it steps through its rows.
class ColumnTexts {
public:
    explicit ColumnTexts(const QSqlQuery& query);

    // The text column `field` holds, valid until the query moves on; std::nullopt when the query
    // is not this driver's or stands on no row, or the column holds no text (Null, a number, a
    // blob): such a value is read through QSqlQuery::value.
    std::optional<QByteArrayView> text(int field) const;

private:
    const Result* m_result;
};

} // namespace sqlite
