// The PostgreSQL module (quorva-pg.so). The libpq connection behind the driver: opening, the health check before each command,
// prepared statements kept on the connection, and transaction control.

#include "platform/pg/pg_module.h"
#include "platform/pg/pg_session.h"

#include <libpq-fe.h>
#include <poll.h>

namespace pg {

namespace {

const char* const kLost = "The connection to the database server was lost; the open transaction was undone.";
const int kMostPrepared = 400;   // beyond this many the kept statements are let go together

// The first word of a statement, in capitals.
QByteArray firstWord(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    qsizetype end = 0;
    while (end < t.size() && (std::isalpha(uchar(t[end])) || t[end] == '_'))
        ++end;
    return t.left(end).toUpper();
}

bool endsTransaction(const QByteArray& text)
{
    const QByteArray word = firstWord(text);
    if (word == "ROLLBACK") {
        const QByteArray rest = firstWord(text.trimmed().mid(8));
        return rest != "TO" && rest != "PREPARED";
    }
    return word == "COMMIT" || word == "END" || word == "ABORT";
}

// Notices are not shown. A FATAL one that arrives between commands is the server ending the
// session (an administrator's terminate, a shutdown): it comes before the socket closes, so a
// command sent in between would fail although a new connection would serve it.
void noteEnding(void* session, const pg_result* notice)
{
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0))
        static_cast<Session*>(session)->ending = true;
}

} // namespace

void ResultFree::operator()(pg_result* r) const noexcept { PQclear(r); }

QSqlError ErrorOf(pg_result* result, pg_conn* conn, const QString& driverText, QSqlError::ErrorType type)
{
    QString message, code;
    if (result) {
        message = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        code = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        if (message.isEmpty())
            message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    }
    if (message.isEmpty() && conn)
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    return QSqlError(driverText, message, type, code);
}

Session::~Session() { disconnect(); }

void Session::disconnect()
{
    if (conn)
        PQfinish(conn);
    conn = nullptr;
    prepared.clear();
    records.clear();
    inBlock = lost = ending = false;
}

// Before a command: a connection the server closed while it stood idle is opened again (the
// prepared statements went with it); one lost inside a transaction answers every statement with
// an error until the transaction is ended. `answered` receives the reply to a command that need
// not reach the server.
bool Session::ready(const QByteArray& text, QSqlError& error, ResultHandle* answered)
{
    if (!conn) {
        error = QSqlError("Not connected", QString(), QSqlError::ConnectionError);
        return false;
    }
    if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        // A server that ended the session has said so and closed the socket: read that now.
        pollfd p{PQsocket(conn), POLLIN, 0};
        for (int i = 0; i < 4 && PQstatus(conn) == CONNECTION_OK && poll(&p, 1, 0) > 0; ++i) {
            if (!PQconsumeInput(conn))
                break;
            while (PGnotify* n = PQnotifies(conn))
                PQfreemem(n);
        }
    }
    if (PQstatus(conn) == CONNECTION_OK && !ending)
        return true;
    if (inBlock) {
        lost = true;
        inBlock = false;
    }
    if (lost) {
        if (endsTransaction(text)) {
            lost = false;
            if (firstWord(text) == "ROLLBACK" || firstWord(text) == "ABORT") {
                answered->reset(PQmakeEmptyPGresult(nullptr, PGRES_COMMAND_OK));
                return true;
            }
        }
        error = QSqlError("Unable to run the statement", kLost, QSqlError::ConnectionError, "08006");
        return false;
    }
    PQreset(conn);
    prepared.clear();
    records.clear();
    ending = false;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = ErrorOf(nullptr, conn, "Unable to reconnect", QSqlError::ConnectionError);
        return false;
    }
    return true;
}

ResultHandle Session::finish(pg_result* raw, QSqlError& error, const char* what)
{
    ResultHandle result(raw);
    const ExecStatusType status = result ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (PQstatus(conn) == CONNECTION_OK) {
        const PGTransactionStatusType t = PQtransactionStatus(conn);
        inBlock = t == PQTRANS_INTRANS || t == PQTRANS_INERROR;
    } else if (inBlock) {
        lost = true;
        inBlock = false;
    }
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
        error = ErrorOf(raw, conn, what, QSqlError::StatementError);
        return nullptr;
    }
    return result;
}

ResultHandle Session::exec(const QByteArray& text, QSqlError& error)
{
    ResultHandle answered;
    if (!ready(text, error, &answered))
        return nullptr;
    if (answered)
        return answered;
    return finish(PQexec(conn, text.constData()), error, "Unable to run the statement");
}

QByteArray Session::prepare(const QByteArray& text, QSqlError& error)
{
    ResultHandle answered;
    if (!ready(text, error, &answered))
        return {};
    if (answered)
        return QByteArray("");   // nothing to prepare: the statement is answered here
    if (const auto it = prepared.constFind(text); it != prepared.constEnd())
        return *it;
    if (prepared.size() >= kMostPrepared && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        PQclear(PQexec(conn, "DEALLOCATE ALL"));
        prepared.clear();
        records.clear();
    }
    const QByteArray name = "qv" + QByteArray::number(++serial);
    if (!finish(PQprepare(conn, name.constData(), text.constData(), 0, nullptr), error, "Unable to prepare the statement"))
        return {};
    prepared.insert(text, name);
    return name;
}

ResultHandle Session::execPrepared(const QByteArray& text, const Parameters& values, QSqlError& error,
                                   QByteArray* used)
{
    for (int attempt = 0;; ++attempt) {
        const QByteArray name = prepare(text, error);
        if (name.isNull())
            return nullptr;
        if (name.isEmpty())   // answered without the server (a transaction lost and now ended)
            return ResultHandle(PQmakeEmptyPGresult(nullptr, PGRES_COMMAND_OK));
        *used = name;
        const bool idle = PQtransactionStatus(conn) == PQTRANS_IDLE;
        pg_result* raw = PQexecPrepared(conn, name.constData(), int(values.values.size()), values.values.data(),
                                        values.lengths.data(), values.formats.data(), 0);
        // A kept statement the server no longer has, or whose result columns a change of the
        // table has altered, is prepared afresh once, when no transaction is disturbed by it.
        const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
        if (attempt == 0 && idle && state && (qstrcmp(state, "26000") == 0 || qstrcmp(state, "0A000") == 0) &&
            PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE) {
            PQclear(raw);
            records.remove(name);
            prepared.remove(text);
            PQclear(PQexec(conn, ("DEALLOCATE " + name).constData()));
            continue;
        }
        return finish(raw, error, "Unable to run the statement");
    }
}

LibpqDriver::LibpqDriver(QList<QPair<QString, QString>> parameters) : d(std::make_unique<Session>())
{
    d->parameters = std::move(parameters);
}

LibpqDriver::~LibpqDriver() { close(); }

Session& LibpqDriver::session() const { return *d; }

bool LibpqDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions: case QuerySize: case BLOB: case Unicode: case PreparedQueries:
    case PositionalPlaceholders: case FinishQuery:
        return true;
    default:
        return false;
    }
}

bool LibpqDriver::open(const QString& database, const QString& user, const QString& password, const QString& host,
                  int port, const QString&)
{
    close();
    QList<QPair<QByteArray, QByteArray>> pairs;
    auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            pairs << qMakePair(QByteArray(key), value.toUtf8());
    };
    add("host", host);
    add("port", port > 0 ? QString::number(port) : QString());
    add("dbname", database);
    add("user", user);
    add("password", password);   // none given: libpq reads the pgpass file
    for (const auto& [key, value] : d->parameters)
        pairs << qMakePair(key.toUtf8(), value.toUtf8());
    pairs << qMakePair(QByteArray("client_encoding"), QByteArray("UTF8"));
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : pairs) {
        keys.push_back(key.constData());
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    d->conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!d->conn || PQstatus(d->conn) != CONNECTION_OK) {
        setLastError(ErrorOf(nullptr, d->conn, "Unable to connect", QSqlError::ConnectionError));
        d->disconnect();
        setOpenError(true);
        return false;
    }
    PQsetNoticeReceiver(d->conn, noteEnding, d.get());
    setOpen(true);
    setOpenError(false);
    return true;
}

void LibpqDriver::close()
{
    d->disconnect();
    setOpen(false);
    setOpenError(false);
}

QSqlResult* LibpqDriver::createResult() const { return new Result(this); }

bool LibpqDriver::beginTransaction()
{
    QSqlError error;
    if (!d->exec("BEGIN", error)) {
        setLastError(error);
        return false;
    }
    return true;
}

bool LibpqDriver::commitTransaction()
{
    QSqlError error;
    if (!d->exec("COMMIT", error)) {
        setLastError(error);
        return false;
    }
    return true;
}

bool LibpqDriver::rollbackTransaction()
{
    if (!d->conn || (!d->inBlock && !d->lost && PQstatus(d->conn) == CONNECTION_OK))
        return true;
    QSqlError error;
    if (!d->exec("ROLLBACK", error)) {
        setLastError(error);
        return false;
    }
    return true;
}

QString LibpqDriver::escapeIdentifier(const QString& identifier, IdentifierType) const
{
    if (identifier.size() > 1 && identifier.startsWith('"') && identifier.endsWith('"'))
        return identifier;
    QString quoted = identifier;
    return '"' + quoted.replace('"', "\"\"") + '"';
}

bool LibpqDriver::inTransaction() const { return d->inBlock || d->lost; }

int LibpqDriver::preparedCount() const { return int(d->prepared.size()); }

} // namespace pg

extern "C" Q_DECL_EXPORT const void* quorva_module()
{
    static const pg::PgModule entries{
        [](QList<QPair<QString, QString>> parameters) -> QSqlDriver* { return new pg::LibpqDriver(std::move(parameters)); },
        [](const QSqlDriver* driver) { return static_cast<const pg::LibpqDriver*>(driver)->inTransaction(); },
        [](const QSqlDriver* driver) { return static_cast<const pg::LibpqDriver*>(driver)->preparedCount(); },
    };
    return &entries;
}
