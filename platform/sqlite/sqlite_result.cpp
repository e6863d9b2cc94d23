// Statements and their rows: values bound to a kept statement, rows stepped as they are asked
// for, and a column read as a Qt value only when the caller reads it.

#include "platform/sqlite/sqlite_session.h"

#include <QDateTime>
#include <QSqlField>
#include <QSqlQuery>
#include <sqlite3.h>

namespace sqlite {

namespace {

// A value the way Qt's drivers take it: a null string, an invalid date, Null.
bool isNullValue(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return true;
    // In Qt 6 QVariant::isNull() speaks of the variant itself, so a null QString held in a valid
    // variant passes the first test and has to be looked for by type.
    switch (v.typeId()) {
    case QMetaType::QString: return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime: return !v.toDateTime().isValid();
    case QMetaType::QDate: return !v.toDate().isValid();
    case QMetaType::QTime: return !v.toTime().isValid();
    default: return false;
    }
}

// The type a column is declared with, as Qt's SQLite driver names it.
QMetaType declaredType(const char* declared)
{
    // Names are compared in lower case: "NUMERIC(10,2)" starts with "numeric" and gives double,
    // while "VARCHAR(20)" matches nothing and gives QString. SQLite declares no type for an
    // expression such as count(*); the null pointer becomes "" and also ends at QString.
    const QByteArray type = QByteArray(declared ? declared : "").toLower();
    if (type == "integer" || type == "int")
        return QMetaType::fromType<int>();
    if (type == "double" || type == "float" || type == "real" || type.startsWith("numeric"))
        return QMetaType::fromType<double>();
    if (type == "blob")
        return QMetaType::fromType<QByteArray>();
    if (type == "boolean" || type == "bool")
        return QMetaType::fromType<bool>();
    return QMetaType::fromType<QString>();
}

} // namespace

Result::Result(const Driver* driver) : RebindingResult(driver) {}

Result::~Result() { release(); }

Session* Result::session() const
{
    const auto* d = static_cast<const Driver*>(driver());
    return d && d->isOpen() ? &d->session() : nullptr;
}

// A matching generation proves the pointer is still good. A statement lent at generation 1 is
// dropped once the connection has been closed and reopened at 2, and it is neither reset nor
// finalized here, since the pointer no longer belongs to an open connection.
bool Result::live()
{
    if (!m_statement)
        return false;
    Session* s = session();
    if (s && s->generation == m_generation)
        return true;
    m_statement = nullptr;   // it went with the connection it belonged to
    m_pending = false;
    m_done = true;
    return false;
}

void Result::release()
{
    // The statement goes back before m_texts is cleared further down, because its text parameters
    // may still point into those buffers.
    if (m_statement) {
        Session* s = session();
        if (s && s->generation == m_generation)
            s->giveBack(m_text, m_statement);
        // else the statement went with the connection it belonged to
    }
    m_statement = nullptr;
    m_pending = false;
    m_done = true;
    m_texts.clear();
    m_record = QSqlRecord();
    m_recordRead = false;
}

bool Result::prepare(const QString& query)
{
    release();
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    Session* s = session();
    if (!s) {
        setLastError(QSqlError("Driver not loaded", "Driver not loaded", QSqlError::ConnectionError));
        return false;
    }
    QSqlError error;
    m_statement = s->take(query, error);
    if (!m_statement) {
        setLastError(error.isValid() ? error : QSqlError("Unable to execute statement", "No statement", QSqlError::StatementError));
        return false;
    }
    // The text is the key the statement is given back under, and the generation is what live()
    // later compares, so both are set together with the pointer.
    m_text = query;
    m_generation = s->generation;
    return true;
}

bool Result::exec()
{
    Session* s = session();
    if (!live()) {
        setLastError(QSqlError("Unable to execute statement", "Not connected or not prepared", QSqlError::ConnectionError));
        return false;
    }
    // SQLite refuses to bind to a statement that has been stepped and not reset. The reset leaves
    // old values bound; the loop below replaces every one, as the counts must match.
    sqlite3_reset(m_statement);
    if (m_recordRead) {
        m_record = QSqlRecord();
        m_recordRead = false;
    }
    const QVariantList& values = boundValues();
    const int wanted = sqlite3_bind_parameter_count(m_statement);
    // Too few and too many values are both refused: "a = ? and b = ?" with one value compares 1
    // with 2 and fails before anything is bound.
    if (values.size() != wanted) {
        setActive(false);
        setLastError(QSqlError("Parameter count mismatch", QString(), QSqlError::StatementError));
        return false;
    }
    // Sized once before the loop, so that no buffer moves after SQLite has been given a pointer
    // into it.
    m_texts.resize(size_t(values.size()));
    int rc = SQLITE_OK;
    for (int i = 0; i < values.size() && rc == SQLITE_OK; ++i) {
        const QVariant& v = values[i];
        // SQLite numbers parameters from 1, the list from 0.
        const int at = i + 1;
        if (isNullValue(v)) {
            rc = sqlite3_bind_null(m_statement, at);
            continue;
        }
        QByteArray& text = m_texts[size_t(i)];
        switch (v.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray* bytes = static_cast<const QByteArray*>(v.constData());
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so a blob needs no buffer in m_texts.
            // The text cases pass SQLITE_STATIC instead: SQLite keeps the bare pointer, and the
            // buffer must stay unchanged while it is bound.
            rc = sqlite3_bind_blob(m_statement, at, bytes->constData(), int(bytes->size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Int: case QMetaType::Bool: case QMetaType::Short: case QMetaType::UShort:
        case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
            rc = sqlite3_bind_int(m_statement, at, v.toInt());
            break;
        // An unsigned int goes by the 64-bit call because its upper half, such as 4294967295, does
        // not fit a signed int.
        case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Long: case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_statement, at, v.toLongLong());
            break;
        case QMetaType::Double: case QMetaType::Float:
            rc = sqlite3_bind_double(m_statement, at, v.toDouble());
            break;
        case QMetaType::QDateTime:
            // Stored as text with milliseconds, for example 2024-03-05T14:07:09.250.
            text = v.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
            rc = sqlite3_bind_text(m_statement, at, text.constData(), int(text.size()), SQLITE_STATIC);
            break;
        case QMetaType::QTime:
            text = v.toTime().toString(u"hh:mm:ss.zzz").toUtf8();
            rc = sqlite3_bind_text(m_statement, at, text.constData(), int(text.size()), SQLITE_STATIC);
            break;
        case QMetaType::QString:
            text = static_cast<const QString*>(v.constData())->toUtf8();
            rc = sqlite3_bind_text(m_statement, at, text.constData(), int(text.size()), SQLITE_STATIC);
            break;
        // Types without a case of their own are bound in QVariant's string form; a QDate arrives
        // here and becomes text like 2024-03-05.
        default:
            text = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_statement, at, text.constData(), int(text.size()), SQLITE_STATIC);
            break;
        }
    }
    if (rc != SQLITE_OK) {
        setActive(false);
        setLastError(s->error("Unable to bind parameters", rc, QSqlError::StatementError));
        return false;
    }
    return run();
}

// Runs the bound statement up to its first row (or to its end when it gives none), so that a
// lock or a failed constraint is known at once.
bool Result::run()
{
    Session* s = session();
    setAt(QSql::BeforeFirstRow);
    m_pending = false;
    m_done = false;
    // The column count, not the presence of rows, decides whether this is a select: a query that
    // finds nothing still has columns, and an INSERT with RETURNING counts as a select too.
    const int columns = sqlite3_column_count(m_statement);
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        // The step has already moved onto row 0. The flag makes fetchNext() hand out that row
        // instead of stepping past it.
        m_pending = true;
        m_changes = 0;
    } else if (rc == SQLITE_DONE) {
        m_done = true;
        // Both numbers belong to the connection, not the statement, so they are copied at once,
        // before another statement on it can change them.
        m_changes = sqlite3_changes(s->db);
        m_insertId = sqlite3_last_insert_rowid(s->db);
        sqlite3_reset(m_statement);
    } else {
        const QSqlError error = s->error("Unable to fetch row", rc, QSqlError::StatementError);
        sqlite3_reset(m_statement);
        m_done = true;
        setLastError(error);
        setActive(false);
        return false;
    }
    setSelect(columns > 0);
    setActive(true);
    return true;
}

bool Result::reset(const QString& query)
{
    release();
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    Session* s = session();
    if (!s) {
        setLastError(QSqlError("Driver not loaded", "Driver not loaded", QSqlError::ConnectionError));
        return false;
    }
    // Several statements run one after the other; the rows are the last one's.
    QString rest = query;
    QSqlError error;
    qsizetype tail = rest.size();
    // The tail starts as the full length, which stands for no further statement, and take() lowers
    // it when more text follows.
    sqlite3_stmt* next = s->take(rest, error, &tail);
    while (true) {
        if (!next) {
            // Statements before the failing one have already run, and nothing here undoes them.
            if (error.isValid()) {
                release();
                setActive(false);
                setLastError(error);
                return false;
            }
            return true;   // nothing (more) to run
        }
        // The previous statement is kept until a next one is known to exist; that is how the last
        // statement's rows survive trailing comments.
        release();
        m_statement = next;
        m_text = tail >= rest.size() ? rest : rest.left(tail);
        m_generation = s->generation;
        // This path has no values to bind, so a statement with placeholders is refused before it
        // runs.
        if (sqlite3_bind_parameter_count(m_statement) > 0) {
            release();
            setActive(false);
            setLastError(QSqlError("Parameter count mismatch", QString(), QSqlError::StatementError));
            return false;
        }
        // An earlier statement that gives rows is stepped just once; its remaining rows are
        // dropped when the next one replaces it.
        if (!run())
            return false;
        rest = rest.mid(tail);
        if (rest.trimmed().isEmpty())
            return true;
        tail = rest.size();
        next = s->take(rest, error, &tail);
        if (!next && !error.isValid())
            return true;   // only blanks or comments follow: these rows stay
    }
}

bool Result::step()
{
    // The m_done test matters: SQLite would start a finished statement again from the beginning if
    // it were stepped once more.
    if (m_done || !live())
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    m_done = true;
    if (rc != SQLITE_DONE) {
        setLastError(session()->error("Unable to fetch row", rc, QSqlError::StatementError));
    }
    sqlite3_reset(m_statement);
    return false;
}

void Result::rewind()
{
    sqlite3_reset(m_statement);
    setAt(QSql::BeforeFirstRow);
    m_pending = false;
    m_done = false;
}

bool Result::fetchNext()
{
    if (!isActive() || !isSelect() || !live())
        return false;
    if (m_pending) {
        m_pending = false;
        // Qt's positions before the first and after the last row are both negative, so either one
        // leads to row 0.
        setAt(at() < 0 ? 0 : at() + 1);
        return true;
    }
    if (!step())
        return false;
    setAt(at() < 0 ? 0 : at() + 1);
    return true;
}

bool Result::fetch(int row)
{
    if (!isActive() || !isSelect() || !live() || row < 0)
        return false;
    // At the end the statement has been reset and holds no row, so even the current position must
    // then be fetched anew.
    if (row == at() && !m_done)
        return true;
    // Going back runs the statement again from its start; only a statement that reads can.
    if (at() == QSql::AfterLastRow || row < at() || m_done) {
        // Running an INSERT with RETURNING again would insert a second time. For a reading
        // statement, going from row 5 to row 2 means a rewind and three fetches.
        if (!sqlite3_stmt_readonly(m_statement))
            return false;
        rewind();
    }
    while (at() < row)
        if (!fetchNext())
            return false;
    return true;
}

bool Result::fetchFirst() { return fetch(0); }

bool Result::fetchLast()
{
    if (!isActive() || !isSelect() || !live())
        return false;
    if (!fetch(0))
        return false;
    int last = 0;
    // With three rows, step() succeeds twice after row 0, so last is 2, and the third call sets
    // m_done. That makes fetch(2) rewind and walk there again: the query runs twice. A statement
    // that writes fails at that rewind.
    while (step())
        ++last;
    return fetch(last);
}

QVariant Result::data(int field)
{
    if (!live() || m_done || at() < 0 || field < 0 || field >= sqlite3_column_count(m_statement))
        return QVariant();
    // SQLite types each value, not the column, so one column can give different Qt types from row
    // to row, whatever record() says of it.
    switch (sqlite3_column_type(m_statement, field)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_statement, field)));
    case SQLITE_FLOAT:
        switch (numericalPrecisionPolicy()) {
        // The integer policies cut the fraction off: 3.7 is read as 3.
        case QSql::LowPrecisionInt32: return QVariant(sqlite3_column_int(m_statement, field));
        case QSql::LowPrecisionInt64: return QVariant(qlonglong(sqlite3_column_int64(m_statement, field)));
        default: return QVariant(sqlite3_column_double(m_statement, field));
        }
    case SQLITE_NULL:
        // A null variant that still carries a type, unlike the invalid one returned when there is
        // no row or no such field.
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const void* bytes = sqlite3_column_blob(m_statement, field);
        return QVariant(QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(m_statement, field)));
    }
    default: {
        // The text is fetched before its length is asked for, as fetching may convert the value
        // and change its byte count.
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, field));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_statement, field)));
    }
    }
}

// Returns a view into SQLite's own memory, without a copy. It holds until the statement is
// stepped, reset or given back, so a caller that needs the text longer must copy it. Values that
// are not text give nullopt and are not converted.
std::optional<QByteArrayView> Result::text(int field) const
{
    // The checks of data(); a statement of a closed connection is let go by the next step.
    const Session* s = session();
    if (!m_statement || !s || s->generation != m_generation || m_done || at() < 0 || field < 0 ||
        field >= sqlite3_column_count(m_statement) || sqlite3_column_type(m_statement, field) != SQLITE_TEXT)
        return std::nullopt;
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, field));
    return QByteArrayView(text, sqlite3_column_bytes(m_statement, field));
}

// The cast gives null for a query of another driver, and text() then answers nullopt for every
// field. The result is not owned, so the query must outlive this object.
ColumnTexts::ColumnTexts(const QSqlQuery& query) : m_result(dynamic_cast<const Result*>(query.result())) {}

std::optional<QByteArrayView> ColumnTexts::text(int field) const
{
    return m_result ? m_result->text(field) : std::nullopt;
}

bool Result::isNull(int field)
{
    if (!live() || m_done || at() < 0 || field < 0 || field >= sqlite3_column_count(m_statement))
        return true;
    return sqlite3_column_type(m_statement, field) == SQLITE_NULL;
}

// Qt's value for an unknown size: rows are stepped on demand and not counted beforehand.
int Result::size() { return -1; }

// Zero after a statement whose first step gave a row.
int Result::numRowsAffected() { return m_changes; }

QVariant Result::lastInsertId() const
{
    if (!isActive() || isSelect())
        return QVariant();
    return QVariant(qlonglong(m_insertId));
}

QSqlRecord Result::record() const
{
    // Built at the first request and cached until the next exec() or release(). The const_cast is
    // needed because live() may let go of a dead statement.
    if (!m_recordRead && const_cast<Result*>(this)->live() && isActive() && isSelect()) {
        m_recordRead = true;
        const int n = sqlite3_column_count(m_statement);
        for (int i = 0; i < n; ++i) {
            m_record.append(QSqlField(QString::fromUtf8(sqlite3_column_name(m_statement, i)),
                                      declaredType(sqlite3_column_decltype(m_statement, i))));
        }
    }
    return m_record;
}

void Result::detachFromResultSet()
{
    // The reset ends the read without giving the statement back, so it can be executed again;
    // m_done then keeps data() from reading a row that is gone.
    if (live())
        sqlite3_reset(m_statement);
    m_pending = false;
    m_done = true;
}

} // namespace sqlite
