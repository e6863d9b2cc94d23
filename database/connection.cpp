// The connection strings, the settings they stand for, and the one shared connection.

#include "database/connection.h"
#include "database/database_wait.h"
#include "database/thread_connection.h"
#include "database/sql.h"
#include "database/state.h"
#include "common/text_routines.h"
#include "common/process_state.h"
#include "platform/pg/pg_driver.h"
#include "platform/sqlite/sqlite_driver.h"
#include "platform/door/document_lock.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <atomic>
#include <optional>

namespace mdlDataAccess {

namespace {

const QString kMask = QStringLiteral("******");

// What SetConnection made of the settings: the next OpenConnection opens this.
struct ConnectionSettings {
    Engine engine = Engine::SQLite;
    QString path;                 // SQLite file
    QString host;
    int port = -1;
    QString database;
    QString user;
    QString password;
    QList<QPair<QString, QString>> options;   // further libpq keywords
    QString invalid;              // why these settings cannot be opened ("" when they can)
    int timeout = 0;              // ConnectionTimeout when the connection was opened

    bool operator==(const ConnectionSettings&) const = default;
};

// The shared connection stays with the process between procedures: CloseConnection only
// releases it (`open` false, any transaction ended) and OpenConnection takes it up again. It is
// really closed when the settings change, by EndConnection, and at a reset.
struct State {
    ConnectionSettings settings;
    bool open = false;            // taken up by a procedure
    bool held = false;            // the connection itself exists
    ConnectionSettings heldSettings;
    QString lastSql;
    // The last statement and its values, written out into lastSql only when it is asked for.
    QString lastStatement;
    QVariantList lastValues;
    bool lastPending = false;
    std::array<qint16, 5> fieldLengths{};
    // The sizes were read on the connection held, for these settings, and were these.
    bool fieldLengthsRead = false;
    ConnectionSettings fieldLengthsSettings;
    std::array<qint16, 5> fieldLengthsAsRead{};
};

State& state()
{
    static State s;
    return s;
}

} // namespace

// A worker thread's own connection (ThreadConnection).
struct detail::OwnConnection {
    QString name;
    ConnectionSettings settings;
};

namespace {

using detail::OwnConnection;
// The worker thread's own connection while it is open there.
thread_local OwnConnection* t_own = nullptr;

// libpq's "keyword = value" list: values bare or in single quotes, backslash escapes.
struct ConnInfoPair {
    QString key;
    QString value;
    qsizetype valueStart = 0, valueEnd = 0;   // the value as written, quotes included
};

std::optional<QList<ConnInfoPair>> parseKeywordValue(const QString& text)
{
    QList<ConnInfoPair> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] { while (i < n && text[i].isSpace()) ++i; };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        ConnInfoPair p;
        while (i < n && !text[i].isSpace() && text[i] != '=')
            p.key += text[i++];
        skipBlanks();
        if (p.key.isEmpty() || i >= n || text[i] != '=')
            return std::nullopt;
        ++i;
        skipBlanks();
        p.valueStart = i;
        if (i < n && text[i] == '\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == '\\' && i + 1 < n) { p.value += text[i + 1]; i += 2; continue; }
                if (text[i] == '\'') { ++i; closed = true; break; }
                p.value += text[i++];
            }
            if (!closed)
                return std::nullopt;
        } else {
            while (i < n && !text[i].isSpace()) {
                if (text[i] == '\\' && i + 1 < n) { p.value += text[i + 1]; i += 2; continue; }
                p.value += text[i++];
            }
        }
        p.valueEnd = i;
        pairs << p;
    }
    return pairs;
}

bool isUri(const QString& text)
{
    return text.startsWith("postgresql://", Qt::CaseInsensitive) || text.startsWith("postgres://", Qt::CaseInsensitive);
}

// The override string with its password shown as asterisks.
QString maskOverride(const QString& text)
{
    if (isUri(text)) {
        QString masked = text;
        static const QRegularExpression userInfo(R"(^(postgres(?:ql)?://[^/?#@]*?:)([^@/?#]*)(@))",
                                                 QRegularExpression::CaseInsensitiveOption);
        masked.replace(userInfo, "\\1" + kMask + "\\3");
        static const QRegularExpression param(R"(([?&]password=)([^&#]*))", QRegularExpression::CaseInsensitiveOption);
        masked.replace(param, "\\1" + kMask);
        return masked;
    }
    if (const auto pairs = parseKeywordValue(text)) {
        QString masked = text;
        for (auto it = pairs->crbegin(); it != pairs->crend(); ++it)
            if (it->key.compare("password", Qt::CaseInsensitive) == 0)
                masked.replace(it->valueStart, it->valueEnd - it->valueStart, kMask);
        return masked;
    }
    // Not a string libpq would take; still never show what looks like a password.
    QString masked = text;
    static const QRegularExpression any(R"(\b(password|pwd)(\s*=\s*)('[^']*'|[^;\s]*))",
                                        QRegularExpression::CaseInsensitiveOption);
    masked.replace(any, "\\1\\2" + kMask);
    return masked;
}

void takeParameter(ConnectionSettings& s, const QString& key, const QString& value)
{
    const QString k = key.toLower();
    if (k == "host" || k == "hostaddr")
        s.host = value;
    else if (k == "port")
        s.port = value.toInt();
    else if (k == "dbname")
        s.database = value;
    else if (k == "user")
        s.user = value;
    else if (k == "password")
        s.password = value;
    else
        s.options << qMakePair(key, value);
}

ConnectionSettings settingsFromOverride(const QString& text)
{
    ConnectionSettings s;
    s.engine = Engine::PostgreSQL;
    s.database = "Quorva";
    if (isUri(text)) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid()) {
            s.invalid = "The connection string is not a valid PostgreSQL URI.";
            return s;
        }
        s.host = url.host();
        s.port = url.port(-1);
        s.user = url.userName();
        s.password = url.password();
        if (url.path().size() > 1)
            s.database = url.path().mid(1);
        for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            takeParameter(s, key, value);
        return s;
    }
    const auto pairs = parseKeywordValue(text);
    if (!pairs) {
        s.invalid = "The connection string is not a valid PostgreSQL connection string.";
        return s;
    }
    for (const auto& p : *pairs)
        takeParameter(s, p.key, p.value);
    return s;
}

// SqlServer: host, host:port or [v6 address]:port.
void takeServer(ConnectionSettings& s, const QString& server)
{
    QString host = server.trimmed();
    QString port;
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        if (close > 0) {
            if (host.mid(close + 1).startsWith(':'))
                port = host.mid(close + 2);
            host = host.mid(1, close - 1);
        }
    } else if (host.count(':') == 1) {
        port = host.section(':', 1);
        host = host.section(':', 0, 0);
    }
    s.host = host;
    bool ok = false;
    const int p = port.toInt(&ok);
    s.port = ok ? p : -1;
    if (!port.isEmpty() && !ok)
        s.invalid = "The server name " + server + " has no valid port number.";
}

// What the shared connection would be opened with now.
ConnectionSettings settingsInForce()
{
    ConnectionSettings s = state().settings;
    s.timeout = g.ConnectionTimeout;
    return s;
}

// The libpq keywords beyond host, port, database, user and password. A lock waits as long as the
// connection's timeout allows (30 seconds when none is set, the old provider's command timeout)
// and no longer than every other lock (sys::lockWaitMs; a millisecond at least: 0 is no limit to
// the server), then fails as a lock error; it is a server option of the session, so it holds again
// after a reconnection.
QList<QPair<QString, QString>> libpqParameters(const ConnectionSettings& s)
{
    const int seconds = s.timeout > 0 ? s.timeout : 30;
    // A program that does one job and has waited its one wait out waits no more.
    const int ms = DatabaseWaitGivenUp() ? 1 : std::max(1, std::min(seconds * 1000, sys::lockWaitMs()));
    const QString session = "-c lock_timeout=" + QString::number(ms) + " -c DateStyle=ISO";
    QList<QPair<QString, QString>> list;
    bool timeoutGiven = false, optionsGiven = false;
    for (const auto& [key, value] : s.options) {
        if (key.compare("options", Qt::CaseInsensitive) == 0) {
            list << qMakePair(key, value + " " + session);
            optionsGiven = true;
        } else {
            list << qMakePair(key, value);
        }
        timeoutGiven |= key.compare("connect_timeout", Qt::CaseInsensitive) == 0;
    }
    if (!optionsGiven)
        list << qMakePair(QString("options"), session);
    if (s.timeout > 0 && !timeoutGiven)
        list << qMakePair(QString("connect_timeout"), QString::number(s.timeout));
    return list;
}

} // namespace

QString PostgresDatabaseName(const QString& overrideConnection)
{
    return overrideConnection.isEmpty() ? QString("Quorva") : settingsFromOverride(overrideConnection).database;
}

QString PasswordServerName(const QString& sqlServer)
{
    ConnectionSettings s;
    takeServer(s, sqlServer);
    // A host name is the same in any case; the folder of a local socket ("/..." or the abstract
    // "@...") is not.
    QString host = s.host.startsWith('/') || s.host.startsWith('@') ? s.host : s.host.toLower();
    if (host.contains(':'))
        host = '[' + host + ']';
    const QString port = s.port >= 0 ? ':' + QString::number(s.port) : s.invalid.isEmpty() ? QString() : ":?";
    return host + port + "/Quorva";
}

bool SetConnection()
{
    bool result = false;
    DbProcedure p("SetConnection");
    p.run([&] {
        result = true;
        if (g.DatabaseType == "Access") {
            g.DisplayConnectionString = "Provider=SQLite;Data Source=" + g.DatabasePath;
            g.ConnectionString = g.DisplayConnectionString;
            ConnectionSettings s;
            s.engine = Engine::SQLite;
            s.path = g.DatabasePath;
            if (s.path.isEmpty())
                s.invalid = "No database file is set.";
            state().settings = s;
        } else if (g.DatabaseType == "SQL") {
            ConnectionSettings s;
            s.engine = Engine::PostgreSQL;
            if (!g.OverrideConnection.isEmpty()) {
                s = settingsFromOverride(g.OverrideConnection);
                g.ConnectionString = g.OverrideConnection;
                g.DisplayConnectionString = maskOverride(g.OverrideConnection);
            } else {
                takeServer(s, g.SqlServer);
                s.database = "Quorva";
                s.user = g.SqlUserId;
                s.password = g.SqlPassword;
                g.DisplayConnectionString = "Provider=PostgreSQL;Data Source=" + g.SqlServer +
                                            ";Initial Catalog=Quorva;User Id=" + g.SqlUserId;
                g.ConnectionString = g.DisplayConnectionString + ";Password=" + g.SqlPassword;
                g.DisplayConnectionString += ";Password=" + kMask;
            }
            state().settings = s;
        } else {
            result = false;
        }
        if (result && state().held && !state().open && state().heldSettings != settingsInForce())
            EndConnection();   // the file or server of the old settings is let go at once
    });
    return result;
}

QStringList SqlitePragmas()
{
    // Searches of a large archive read through memory-mapped pages, and sort in memory rather
    // than through a temporary file. A transaction that changes some thousands of rows (the
    // forgetting of a pass's settled records) keeps the pages it changed in memory until it
    // commits: at SQLite's 2 MB it writes them to the file halfway, which syncs the journal once
    // more. Pages only read take none of it (they are mapped).
    return {"PRAGMA mmap_size=268435456", "PRAGMA temp_store=memory", "PRAGMA cache_size=-16384"};
}

bool OpenSideConnection(const QString& name, bool createFile, QSqlError* error, const QString& serverDatabase)
{
    ConnectionSettings s = t_own ? t_own->settings : settingsInForce();
    if (!serverDatabase.isEmpty())
        s.database = serverDatabase;
    QSqlError failure;
    bool ok = false;
    // An SQLite path is never empty: a file would be made of whatever else the name holds.
    const QString invalid = s.engine == Engine::SQLite && s.path.isEmpty() ? "No database file is set." : s.invalid;
    if (!invalid.isEmpty()) {
        failure = QSqlError(invalid, QString(), QSqlError::ConnectionError);
    } else {
        QSqlDatabase db;
        if (s.engine == Engine::SQLite) {
            // A missing file is a failure, as it was for the original database, instead of a
            // new empty database, unless the caller is creating it.
            sqlite::Options options;
            options.createFile = createFile;
            // The database file is a lock like any other: never waited for past the limit of
            // every lock (the connection's own timeout, or SQLite's default, when shorter).
            const int timeoutMs = s.timeout > 0 ? s.timeout * 1000 : options.busyTimeoutMs;
            options.busyTimeoutMs = std::min(timeoutMs, sys::lockWaitMs());
            options.waitOnce = waitForDatabaseOnce();
            db = QSqlDatabase::addDatabase(new sqlite::Driver(options), name);
            db.setDatabaseName(QFileInfo(s.path).absoluteFilePath());
        } else {
            db = QSqlDatabase::addDatabase(new pg::Driver(libpqParameters(s)), name);
            db.setHostName(s.host);
            if (s.port > 0)
                db.setPort(s.port);
            db.setDatabaseName(s.database);
            db.setUserName(s.user);
            if (!s.password.isEmpty())   // else libpq reads the pgpass file
                db.setPassword(s.password);
        }
        ok = db.open();
        if (ok && s.engine == Engine::SQLite) {
            QSqlQuery tune(db);
            for (const QString& pragma : SqlitePragmas())
                tune.exec(pragma);
        }
        if (!ok)
            failure = db.lastError();
    }
    if (!ok) {
        if (QSqlDatabase::contains(name))
            QSqlDatabase::removeDatabase(name);
        if (error)
            *error = QSqlError(failure.driverText(), failure.databaseText(), QSqlError::ConnectionError,
                               failure.nativeErrorCode());
    }
    return ok;
}

void CloseSideConnection(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool TryOpenConnection(QSqlError* failure)
{
    if (t_own)
        return true;   // a worker's own connection is open for as long as it is there
    State& st = state();
    if (st.open)
        return true;
    // A connection of other settings, or one that no longer works, is closed for good.
    if (st.held && (st.heldSettings != settingsInForce() || !SharedConnection().isOpen()))
        EndConnection();
    if (!st.held) {
        if (!OpenSideConnection(detail::kSharedConnection, false, failure))
            return false;
        st.held = true;
        st.heldSettings = settingsInForce();
    }
    st.open = true;
    return true;
}

void OpenConnection()
{
    mdlCommon::Procedure p("OpenConnection");
    p.run([&] {
        QSqlError error;
        if (!TryOpenConnection(&error))
            throw DbError(error, true);
    });
}

void CloseConnection()
{
    mdlCommon::Procedure p("CloseConnection");
    p.run([&] {
        if (t_own) {
            QSqlDatabase own = SharedConnection();
            if (own.isOpen())
                own.rollback();
            return;
        }
        State& st = state();
        if (!st.open)
            return;
        st.open = false;
        // The connection goes back as a new one would be: no transaction left open.
        QSqlDatabase db = SharedConnection();
        if (db.isOpen())
            db.rollback();   // both drivers do nothing when no transaction is open
        if (st.heldSettings != settingsInForce())
            EndConnection();
    });
}

void EndConnection()
{
    CloseSideConnection(detail::kSharedConnection);
    state().fieldLengthsRead = false;   // a new connection reads them again
    state().held = false;
    state().open = false;
}

void CloseConnectionUnless(bool keepOpen)
{
    if (!keepOpen)
        CloseConnection();
}

bool ConnectionOpen() { return t_own || state().open; }

QSqlDatabase SharedConnection()
{
    return QSqlDatabase::database(t_own ? t_own->name : QString(detail::kSharedConnection), false);
}

Engine ConnectionEngine() { return (t_own ? t_own->settings : state().settings).engine; }

ThreadConnection::ThreadConnection() : m_own(std::make_unique<OwnConnection>())
{
    static std::atomic<int> serial = 0;
    m_own->name = "quorva-thread-" + QString::number(++serial);
    m_own->settings = settingsInForce();
}

ThreadConnection::ThreadConnection(OfThisThread) : ThreadConnection()
{
    if (t_own)
        m_own->settings = t_own->settings;
}

ThreadConnection::~ThreadConnection()
{
    if (t_own != m_own.get())
        return;
    CloseSideConnection(m_own->name);
    t_own = nullptr;
}

bool ThreadConnection::open(QSqlError* failure)
{
    t_own = m_own.get();
    if (OpenSideConnection(m_own->name, false, failure))
        return true;
    t_own = nullptr;
    return false;
}

QString FixField(QString& text, qint16 size)
{
    mdlCommon::Procedure p("FixField", {text});
    p.run([&] {
        text = mdlCommon::CutToWidth(text, size);
    });
    return text;
}

QString FixBoolean(bool value)
{
    if (g.DatabaseType == "Access")
        return value ? "-1" : "0";
    return value ? "1" : "0";
}

std::array<qint16, 5>& InfoFieldLengths() { return state().fieldLengths; }

const QString& LastSql()
{
    State& st = state();
    if (st.lastPending) {
        st.lastSql = Readable(st.lastStatement, st.lastValues);
        st.lastPending = false;
    }
    return st.lastSql;
}

namespace detail {

void SetLastSql(const QString& text)
{
    if (t_own)
        return;   // the last statement is the program thread's, for its error boxes
    state().lastSql = text;
    state().lastPending = false;
}

void SetLastStatement(const QString& renderedSql, const QVariantList& values)
{
    if (t_own)
        return;
    State& st = state();
    st.lastStatement = renderedSql;
    st.lastValues = values;
    st.lastPending = true;
}

bool FieldLengthsCurrent()
{
    const State& st = state();
    return st.fieldLengthsRead && st.fieldLengthsSettings == st.settings && st.fieldLengths == st.fieldLengthsAsRead;
}

void SetFieldLengthsRead(bool read)
{
    state().fieldLengthsRead = read;
    state().fieldLengthsSettings = state().settings;
    state().fieldLengthsAsRead = state().fieldLengths;
}

void ResetConnectionState()
{
    CloseSideConnection(kSharedConnection);
    for (const QString& name : QSqlDatabase::connectionNames())
        if (name.startsWith("quorva-"))
            CloseSideConnection(name);
    state() = State{};
}

} // namespace detail

} // namespace mdlDataAccess
