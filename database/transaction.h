#pragma once
// Changes that write several rows, and the image-number counter, run in one transaction on the
// shared connection (not for callers outside the database layer).

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace mdlDataAccess::detail {

class WriteTransaction {
public:
    enum Lock {
        Rows,      // the rows the transaction writes
        Counter,   // besides, no other workstation allocates image numbers until the end
    };
    // Begins on the shared connection, which must be open: SQLite takes the database's write
    // lock at once (BEGIN IMMEDIATE), so the reads that follow see what the writes build on;
    // PostgreSQL takes the Options table for Counter (readers go on, other allocations wait),
    // in the same round trip as the BEGIN.
    // A lock not granted in the connection's time fails as a lock error. Throws the DbError.
    explicit WriteTransaction(Lock lock = Rows);
    // Rolls back unless committed; reports nothing.
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit();   // throws the DbError; the transaction is over either way
    void rollback();

    // Runs a change in the transaction (as RunChange does: the statement in the system's form,
    // LastSql set). Its statement is kept until the transaction is over, so that PostgreSQL is
    // not asked to release it inside a transaction that a failure has ended. Throws the DbError.
    int change(const QString& sql, const QVariantList& values);
    // Runs one change for each list of values: the statement prepared once, then bound and run
    // again for each (each row reached by its own index rather than one statement of many terms,
    // which an engine without statistics on the table reads whole). Gives the rows each run
    // affected. Throws the DbError.
    std::vector<int> changeEach(const QString& sql, const std::vector<QVariantList>& rows);
    // The same for `rows` runs, the values of each bound by `bind` (the run, from 0, and the
    // statement, whose places keep what was bound until bound again) without a list of them.
    std::vector<int> changeEach(const QString& sql, size_t rows, const std::function<void(size_t row, QSqlQuery& q)>& bind);

private:
    // Prepares `text` (the engine's form) and runs it `rows` times, each bound by `bind`.
    std::vector<int> runEach(const QString& text, size_t rows, const std::function<void(size_t, QSqlQuery&)>& bind);
    void finish();
    bool m_open = false;
    QList<QSqlQuery> m_statements;
};

// The lock-retry rule over a transaction: `body` runs in a WriteTransaction that commits at its
// end. Any failure undoes the whole transaction and goes into errNumber/errDescription; a lock
// error asks "<description>\rSelect 'Cancel' to abort or sign off the user and hit 'Retry'."
// (critical, Retry/Cancel), and Retry runs the whole body again. True when it was committed.
bool RunTransactionWithLockRetry(const std::function<void(WriteTransaction&)>& body, qint32& errNumber,
                                 QString& errDescription);

} // namespace mdlDataAccess::detail
