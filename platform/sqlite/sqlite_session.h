#pragma once
// Inside the SQLite driver: the connection with the statements it keeps compiled, and the result
// class. Only the driver's own files include this.

#include "platform/sqlite/sqlite_driver.h"
#include "platform/sql/rebinding_result.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

struct Session {
    sqlite3* db = nullptr;
    Options options;
    // Statements not in use, by their text; one lent to a result is not here until it comes back.
    QHash<QString, std::vector<sqlite3_stmt*>> idle;
    int idleCount = 0;
    // Counts the times the connection was closed: a statement lent before a close is gone.
    quint64 generation = 1;
    // Since when the statement that meets another connection's lock has waited for it.
    QElapsedTimer busySince;

    ~Session();
    void disconnect();
    // A compiled statement for `text`, kept or compiled now; `tail` receives the offset of any
    // further statement after the first. Null with `error` on failure.
    sqlite3_stmt* take(const QString& text, QSqlError& error, qsizetype* tail = nullptr);
    // A statement lent by take, reset and kept for the next use of its text.
    void giveBack(const QString& text, sqlite3_stmt* statement);
    // Runs text (any number of statements) to its end.
    bool exec(const char* text, QSqlError& error, const char* what);
    QSqlError error(const QString& driverText, int code, QSqlError::ErrorType type) const;
};

class Result : public sqldriver::RebindingResult {
public:
    explicit Result(const Driver* driver);
    ~Result() override;

    // ColumnTexts::text for this result.
    std::optional<QByteArrayView> text(int field) const;

protected:
    bool prepare(const QString& query) override;
    bool exec() override;
    bool reset(const QString& query) override;
    QVariant data(int field) override;
    bool isNull(int field) override;
    bool fetch(int row) override;
    bool fetchNext() override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QVariant lastInsertId() const override;
    QSqlRecord record() const override;
    void detachFromResultSet() override;

private:
    Session* session() const;
    // True while the result holds a statement of the open connection; one that went with a
    // closed connection is let go here.
    bool live();
    // The statement goes back to the connection; the result holds none.
    void release();
    // The statement is wound back to before its first row (its values stay bound).
    void rewind();
    // One step; false at the end or on failure (then with the error set).
    bool step();
    bool run();

    sqlite3_stmt* m_statement = nullptr;
    QString m_text;
    quint64 m_generation = 0;
    bool m_pending = false;   // the first row is stepped and not yet fetched
    bool m_done = true;       // no further row
    int m_changes = 0;
    qint64 m_insertId = 0;
    std::vector<QByteArray> m_texts;   // bound text, alive while the statement runs
    mutable QSqlRecord m_record;
    mutable bool m_recordRead = false;
};

} // namespace sqlite
