// One transaction on the shared connection.

#include "database/transaction.h"
#include "database/connection.h"
#include "database/sql.h"
#include "database/state.h"

#include <QSqlQuery>

namespace mdlDataAccess::detail {

namespace {

// Transaction control runs as its fixed text, not prepared.
void control(const QString& statement)
{
    // LastSql is set before the connection is checked, so a failure on a closed connection still
    // names the statement that was meant to run.
    SetLastSql(statement);
    if (!ConnectionOpen())
        throw RunError(3704, "Operation is not allowed when the object is closed.");
    QSqlQuery q(SharedConnection());
    if (!q.exec(RenderSql(statement)))
        throw DbError(q.lastError());
}

} // namespace

// SQLite ignores `lock`, since BEGIN IMMEDIATE already keeps every other writer out; only
// PostgreSQL needs the table lock for Counter.
WriteTransaction::WriteTransaction(Lock lock)
{
    // A lock not granted leaves the transaction open on the server: it is ended before the
    // failure goes on.
    m_open = true;
    try {
        if (ConnectionEngine() == Engine::SQLite)
            control("BEGIN IMMEDIATE");
        else if (lock == Counter)   // one round trip for both
            control("BEGIN; LOCK TABLE [Options] IN SHARE ROW EXCLUSIVE MODE");
        else
            control("BEGIN");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the rollback has to be made here
        // by hand.
        rollback();
        throw;
    }
}

WriteTransaction::~WriteTransaction() { rollback(); }

void WriteTransaction::commit()
{
    m_open = false;
    try {
        control("COMMIT");
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// May be called repeatedly: once m_open is false, only the kept statements are cleared. ROLLBACK
// bypasses control() and its result is ignored, so the error already under way and LastSql, which
// names the statement that failed, both survive for the error box.
void WriteTransaction::rollback()
{
    if (m_open) {
        m_open = false;
        if (ConnectionOpen()) {
            QSqlQuery q(SharedConnection());
            q.exec("ROLLBACK");
        }
    }
    finish();
}

void WriteTransaction::finish() { m_statements.clear(); }

int WriteTransaction::change(const QString& sql, const QVariantList& values)
{
    const QString text = RenderSql(sql);
    SetLastStatement(text, values);
    if (!ConnectionOpen())
        throw RunError(3704, "Operation is not allowed when the object is closed.");
    // The statement joins the list before it runs, so one that fails is also kept until the
    // rollback has been sent.
    m_statements.append(QSqlQuery(SharedConnection()));
    QSqlQuery& q = m_statements.last();
    ExecPrepared(q, text, values);
    return q.numRowsAffected();
}

std::vector<int> WriteTransaction::changeEach(const QString& sql, const std::vector<QVariantList>& rows)
{
    if (rows.empty())
        return {};
    const QString text = RenderSql(sql);
    SetLastStatement(text, rows.front());
    // Values are bound by position, so each list needs one for every "?": after {a, 1}, a list
    // holding only {b} would run as b, 1.
    return runEach(text, rows.size(), [&rows](size_t row, QSqlQuery& q) {
        const QVariantList& values = rows[row];
        for (qsizetype i = 0; i < values.size(); ++i)
            q.bindValue(int(i), values[i]);
    });
}

std::vector<int> WriteTransaction::changeEach(const QString& sql, size_t rows, const std::function<void(size_t, QSqlQuery&)>& bind)
{
    if (rows == 0)
        return {};
    const QString text = RenderSql(sql);
    SetLastSql(text);
    return runEach(text, rows, [&](size_t row, QSqlQuery& q) {
        bind(row, q);
        // The values are known only once `bind` has run, so LastSql gets them with the first run
        // and keeps those of run 0 afterwards.
        if (row == 0)
            SetLastStatement(text, q.boundValues());
    });
}

std::vector<int> WriteTransaction::runEach(const QString& text, size_t rows, const std::function<void(size_t, QSqlQuery&)>& bind)
{
    if (!ConnectionOpen())
        throw RunError(3704, "Operation is not allowed when the object is closed.");
    m_statements.append(QSqlQuery(SharedConnection()));
    // `q` refers into m_statements, so `bind` must not start another change on this transaction:
    // an append may move the elements.
    QSqlQuery& q = m_statements.last();
    if (!q.prepare(text))
        throw DbError(q.lastError());
    std::vector<int> affected;
    affected.reserve(rows);
    for (size_t row = 0; row < rows; ++row) {
        bind(row, q);
        if (!q.exec())
            throw DbError(q.lastError());
        affected.push_back(q.numRowsAffected());
    }
    return affected;
}

bool RunTransactionWithLockRetry(const std::function<void(WriteTransaction&)>& body, qint32& errNumber,
                                 QString& errDescription)
{
    return RunWithLockRetry(
        [&] {
            // Each attempt has its own transaction. When `body` throws, unwinding rolls it back
            // before the retry question appears, so no locks are held while the user decides. As
            // `body` may run several times, it must reset whatever it collects outside the
            // database.
            WriteTransaction t;
            body(t);
            t.commit();
        },
        errNumber, errDescription);
}

} // namespace mdlDataAccess::detail
