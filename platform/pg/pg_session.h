#pragma once
// Inside the PostgreSQL module (quorva-pg.so): the driver on libpq, the libpq connection with its
// prepared statements, and the result class. Only the module's own files include this.

#include "platform/sql/rebinding_result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QSqlRecord>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace pg {

struct Session;

// The driver pg::Driver (pg_driver.h) hands every call to.
class LibpqDriver : public QSqlDriver {
public:
    explicit LibpqDriver(QList<QPair<QString, QString>> parameters);
    ~LibpqDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString& database, const QString& user, const QString& password, const QString& host, int port,
              const QString& options) override;
    void close() override;
    QSqlResult* createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QString escapeIdentifier(const QString& identifier, IdentifierType type) const override;

    bool inTransaction() const;
    int preparedCount() const;

    Session& session() const;

private:
    std::unique_ptr<Session> d;
};

struct ResultFree {
    void operator()(pg_result* r) const noexcept;
};
using ResultHandle = std::unique_ptr<pg_result, ResultFree>;

// Values of one execution in libpq's terms.
struct Parameters {
    std::vector<QByteArray> data;
    std::vector<const char*> values;   // nullptr = Null
    std::vector<int> lengths;
    std::vector<int> formats;          // 0 text, 1 binary (bytea)
};

struct Session {
    pg_conn* conn = nullptr;
    QList<QPair<QString, QString>> parameters;
    QHash<QByteArray, QByteArray> prepared;   // statement text -> name on the server
    QHash<QString, QByteArray> texts;         // statement as given -> as sent ($n placeholders)
    QHash<QByteArray, QSqlRecord> records;    // name on the server -> the columns of its rows
    quint64 serial = 0;
    bool inBlock = false;   // a transaction was open after the last command
    bool lost = false;      // the connection was lost inside that transaction
    bool ending = false;    // the server said, between commands, that it ends the session

    ~Session();
    void disconnect();
    // Runs text through the simple protocol (several statements allowed); the last result.
    ResultHandle exec(const QByteArray& text, QSqlError& error);
    // The server's name for the prepared text, preparing it when new; empty on failure.
    QByteArray prepare(const QByteArray& text, QSqlError& error);
    // `used` receives the name the statement ran under.
    ResultHandle execPrepared(const QByteArray& text, const Parameters& values, QSqlError& error, QByteArray* used);

private:
    bool ready(const QByteArray& text, QSqlError& error, ResultHandle* answered);
    ResultHandle finish(pg_result* result, QSqlError& error, const char* what);
};

// The failure of a command: SQLSTATE and primary message of the result when there is one,
// else the connection's message.
QSqlError ErrorOf(pg_result* result, pg_conn* conn, const QString& driverText, QSqlError::ErrorType type);

class Result : public sqldriver::RebindingResult {
public:
    explicit Result(const LibpqDriver* driver);
    ~Result() override;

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
    QSqlRecord record() const override;
    void detachFromResultSet() override;

private:
    Session* session() const;
    // `statement`: the name of the prepared statement the rows came from, whose columns are kept.
    bool take(ResultHandle result, const QSqlError& error, const QByteArray& statement = QByteArray());
    void clearRows();

    QByteArray m_text;        // the prepared statement, placeholders as $n
    ResultHandle m_result;
    int m_rows = 0;
    QSqlRecord m_record;
    std::vector<unsigned> m_types;
};

} // namespace pg
