// The SQLite connection behind the driver: opening the file, the statements kept compiled on it,
// and transaction control.

#include "platform/sqlite/sqlite_session.h"
#include "platform/door/lock_table.h"

#include <QFile>
#include <QSqlQuery>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <iterator>

namespace sqlite {

namespace {

const int kMostKept = 200;   // beyond this many idle statements the kept ones are let go together

// Kept per thread, so a NoWait object leaves the statements of other threads waiting as usual.
thread_local bool t_noWait = false;

std::atomic<bool>& gaveUp()
{
    static std::atomic<bool> flag{false};
    return flag;
}

// SQLite's busy handler: waits in short steps until the lock comes free or the connection's limit
// has passed since the statement first met it.
int waitWhileBusy(void* session, int count)
{
    Session& s = *static_cast<Session*>(session);
    // SQLite passes 0 at the first call for a lock it meets, so the limit is measured afresh for
    // each such wait.
    if (count == 0)
        s.busySince.start();
    // Returns before the code that sets the gave-up flag, so a refusal under NoWait never cuts
    // short the waits of later statements.
    if (t_noWait)
        return 0;
    if (s.options.waitOnce && gaveUp().load())
        return 0;
    const qint64 left = s.options.busyTimeoutMs - s.busySince.elapsed();
    if (left <= 0) {
        if (s.options.waitOnce)
            gaveUp() = true;
        return 0;
    }
    // The listed steps add up to 228 ms, after which each step is 100 ms. The last step is cut to
    // the time left: with a limit of 50 ms the steps 1, 2, 5, 10 and 15 use up 33, and the next
    // sleeps about 17 instead of 20.
    static const int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50};
    const int step = count < int(std::size(kSteps)) ? kSteps[count] : 100;
    sqlite3_sleep(int(std::min<qint64>(step, left)));
    return 1;
}

} // namespace

bool gaveUpWaiting() { return gaveUp().load(); }

void resetGaveUpWaiting() { gaveUp() = false; }

qint64 writeLockHolder(const QString& file)
{
    // A writer holds the byte after SQLite's pending byte (its RESERVED lock) from its first write
    // to the end of its transaction, through its commit.
    constexpr off_t kReservedByte = 0x40000000 + 1;
    return sys::classicWriteLockHolder(QFile::encodeName(file).constData(), kReservedByte);
}

// The earlier state is remembered so that objects can nest: when an inner one ends, the outer one
// still holds.
NoWait::NoWait() : m_was(t_noWait) { t_noWait = true; }

NoWait::~NoWait() { t_noWait = m_was; }

Session::~Session() { disconnect(); }

void Session::disconnect()
{
    // Makes a second call harmless, and keeps the generation unchanged when no connection was
    // closed.
    if (!db)
        return;
    // Every statement of the connection, kept or still lent to a result, goes with it.
    while (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr))
        sqlite3_finalize(s);
    // sqlite3_close refuses with a busy error while a statement is left, which is why the loop
    // above has to come first.
    sqlite3_close(db);
    db = nullptr;
    idle.clear();
    idleCount = 0;
    // A statement taken under an earlier generation has been finalized and must not be touched
    // again.
    ++generation;
}

QSqlError Session::error(const QString& driverText, int code, QSqlError::ErrorType type) const
{
    // sqlite3_errmsg describes the latest call on the connection, so this has to run before any
    // other SQLite call that could replace the message.
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    return QSqlError(driverText, message, type, QString::number(code));
}

sqlite3_stmt* Session::take(const QString& text, QSqlError& failure, qsizetype* tail)
{
    if (!db) {
        failure = QSqlError("Driver not loaded", "Driver not loaded", QSqlError::ConnectionError);
        return nullptr;
    }
    // A statement leaves the idle list while it is lent, so two users of the same text never share
    // one; the second gets a newly compiled statement.
    if (const auto it = idle.find(text); it != idle.end() && !it->empty()) {
        sqlite3_stmt* s = it->back();
        it->pop_back();
        --idleCount;
        if (tail)
            *tail = text.size();   // only a single statement is ever kept
        return s;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* s = nullptr;
    const char* rest = nullptr;
    // The length counts the terminating zero, which spares SQLite a copy of the text. The
    // persistent flag tells it that the statement will be kept for long.
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()) + 1, SQLITE_PREPARE_PERSISTENT, &s, &rest);
    if (rc != SQLITE_OK) {
        failure = error("Unable to execute statement", rc, QSqlError::StatementError);
        sqlite3_finalize(s);
        return nullptr;
    }
    // SQLite reports bytes, while callers index a QString. For "SELECT 'é'; SELECT 2" the rest
    // starts at byte 12 but at character 11, as é takes two bytes.
    if (tail) {
        // The offset in characters of what follows the first statement.
        const qsizetype bytes = rest ? rest - utf8.constData() : utf8.size();
        *tail = QString::fromUtf8(utf8.constData(), bytes).size();
    }
    failure = QSqlError();   // null and no error: nothing but blanks or comments
    return s;
}

// The text must be the one the statement was taken with, since it is the key take() looks under.
void Session::giveBack(const QString& text, sqlite3_stmt* statement)
{
    // The reset ends the statement's run, so that an unfinished read does not go on holding its
    // lock. It leaves the bound values in place, hence the separate clearing.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // Only idle statements are finalized here; those still lent are not in the lists. The one
    // being returned is added afterwards, so the count restarts at 1.
    if (idleCount >= kMostKept) {
        for (auto& list : idle)
            for (sqlite3_stmt* s : list)
                sqlite3_finalize(s);
        idle.clear();
        idleCount = 0;
    }
    idle[text].push_back(statement);
    ++idleCount;
}

bool Session::exec(const char* text, QSqlError& failure, const char* what)
{
    if (!db) {
        failure = QSqlError("Driver not loaded", "Driver not loaded", QSqlError::ConnectionError);
        return false;
    }
    const int rc = sqlite3_exec(db, text, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        failure = error(what, rc, QSqlError::TransactionError);
        return false;
    }
    return true;
}

Driver::Driver(Options options) : d(std::make_unique<Session>()) { d->options = options; }

Driver::~Driver() { close(); }

Session& Driver::session() const { return *d; }

bool Driver::hasFeature(DriverFeature feature) const
{
    // QuerySize is not claimed: rows are stepped one at a time, so their number is unknown
    // beforehand.
    switch (feature) {
    case Transactions: case BLOB: case Unicode: case LastInsertId: case PreparedQueries:
    case PositionalPlaceholders: case SimpleLocking: case FinishQuery: case LowPrecisionNumbers:
        return true;
    default:
        return false;
    }
}

bool Driver::open(const QString& database, const QString&, const QString&, const QString&, int, const QString&)
{
    close();
    int flags = d->options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (d->options.createFile && !d->options.readOnly)
        flags |= SQLITE_OPEN_CREATE;
    // Each connection has its own cache and is used by one thread at a time.
    flags |= SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
    const QByteArray path = database.toUtf8();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    // SQLite usually hands out a connection even when opening fails; its message must be read
    // before it is closed.
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        setLastError(QSqlError("Error opening database", message, QSqlError::ConnectionError, QString::number(rc)));
        setOpenError(true);
        return false;
    }
    d->db = db;
    sqlite3_extended_result_codes(db, 1);
    // The handler keeps a bare pointer to the session, which stays valid because the session
    // closes the connection in its own destructor.
    sqlite3_busy_handler(db, waitWhileBusy, d.get());
    setOpen(true);
    setOpenError(false);
    return true;
}

void Driver::close()
{
    d->disconnect();
    setOpen(false);
    setOpenError(false);
}

QSqlResult* Driver::createResult() const { return new Result(this); }

bool Driver::beginTransaction()
{
    // A plain BEGIN takes no lock yet, so a conflict with another connection shows up at a later
    // statement.
    QSqlError error;
    if (!d->exec("BEGIN", error, "Unable to begin transaction")) {
        setLastError(error);
        return false;
    }
    return true;
}

bool Driver::commitTransaction()
{
    QSqlError error;
    if (!d->exec("COMMIT", error, "Unable to commit transaction")) {
        setLastError(error);
        return false;
    }
    return true;
}

bool Driver::rollbackTransaction()
{
    // SQLite ends a transaction by itself after some errors, such as a full disk; a ROLLBACK would
    // then fail for want of a transaction.
    if (!d->db || sqlite3_get_autocommit(d->db))
        return true;   // none open
    QSqlError error;
    if (!d->exec("ROLLBACK", error, "Unable to rollback transaction")) {
        setLastError(error);
        return false;
    }
    return true;
}

QStringList Driver::tables(QSql::TableType type) const
{
    QStringList list;
    if (!d->db)
        return list;
    QString sql;
    // An underscore in LIKE matches any character, so it is escaped: sqlite_sequence is left out,
    // but a table named sqlites is listed.
    if (type & QSql::Tables)
        sql = "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!'";
    if (type & QSql::Views)
        sql += QString(sql.isEmpty() ? "" : " UNION ALL ") + "SELECT name FROM sqlite_master WHERE type = 'view'";
    if (type & QSql::SystemTables)
        sql += QString(sql.isEmpty() ? "" : " UNION ALL ") + "SELECT 'sqlite_master'";
    if (sql.isEmpty())
        return list;
    sqlite3_stmt* s = nullptr;
    // If preparing fails, s stays null, the list stays empty and finalizing does nothing.
    if (sqlite3_prepare_v2(d->db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            list << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return list;
}

QString Driver::escapeIdentifier(const QString& identifier, IdentifierType) const
{
    // A name already in quotes or brackets passes unchanged; otherwise a"b becomes "a""b". The
    // size test keeps a lone quote, which both starts and ends with itself, from counting as
    // quoted.
    if (identifier.size() > 1 && ((identifier.startsWith('"') && identifier.endsWith('"')) ||
                                  (identifier.startsWith('[') && identifier.endsWith(']'))))
        return identifier;
    QString quoted = identifier;
    return '"' + quoted.replace('"', "\"\"") + '"';
}

int Driver::keptCount() const { return d->idleCount; }

} // namespace sqlite
