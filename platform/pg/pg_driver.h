#pragma once
// A Qt SQL driver that talks to PostgreSQL through libpq's parameterised calls: every value
// travels as a bound parameter, never inside the statement's text. Statements prepared through
// QSqlQuery::prepare ("?" placeholders) are kept prepared on the connection and run again with
// one round trip; QSqlQuery::exec(text) sends the text as it stands (several statements allowed).
// Results are read whole, so a query read only in part leaves the connection free.
//
// A connection the server has closed while no transaction was open is opened again before the
// next statement. One that was lost inside a transaction fails every statement until the
// transaction is ended (ROLLBACK or COMMIT), so the rest of it never runs outside the transaction.
//
//   QSqlDatabase db = QSqlDatabase::addDatabase(new pg::Driver({{"sslmode", "require"}}), "name");
//   db.setHostName("127.0.0.1"); db.setDatabaseName("Quorva"); db.open();
//
// Column values: bool, integers (int, or qlonglong for bigint), floating and numeric as double,
// date, time, timestamp with time zone (local), bytea as bytes, text and everything else as a
// string. A timestamp without time zone comes as its text, "yyyy-MM-dd HH:mm:ss[.ffffff]", as the
// SQLite driver gives a DATETIME column, so that both engines hand over the same value (and a
// long listing pays no time-zone look-up for each row).
//
// Errors carry the server's SQLSTATE as the native error code and its primary message as the
// database text. A text value holding a NUL character is refused (PostgreSQL text cannot hold one).
//
// The work is done by the PostgreSQL module (quorva-pg.so, which alone links libpq), loaded when
// the first such driver is made; this class hands every call to the module's driver. When the
// module cannot be loaded, open() fails with the module's file and the loader's reason.

#include <QList>
#include <QPair>
#include <QSqlDriver>
#include <QString>
#include <memory>

namespace pg {

class Driver : public QSqlDriver {
public:
    // `parameters`: further libpq connection keywords (options, sslmode, connect_timeout ...).
    explicit Driver(QList<QPair<QString, QString>> parameters = {});
    ~Driver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString& database, const QString& user, const QString& password, const QString& host, int port,
              const QString& options) override;
    void close() override;
    QSqlResult* createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    // Sends nothing when no transaction is open.
    bool rollbackTransaction() override;
    QString escapeIdentifier(const QString& identifier, IdentifierType type) const override;
    bool isOpen() const override;

    // True while a transaction is open on the connection (known without asking the server).
    bool inTransaction() const;
    // Statements kept prepared on the connection.
    int preparedCount() const;

private:
    // Takes over the module driver's last error and open-error state, which QSqlDatabase reads
    // from this driver.
    bool mirror(bool result);

    std::unique_ptr<QSqlDriver> m_driver;   // the module's; nullptr when the module cannot be loaded
    QString m_missing;                      // why it cannot
};

} // namespace pg
