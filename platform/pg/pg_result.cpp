// Statements and their rows: "?" placeholders as $n, values as libpq parameters, and the
// columns of a result as Qt values by their PostgreSQL type.

#include "platform/pg/pg_session.h"

#include <QDateTime>
#include <QSqlField>
#include <QTimeZone>
#include <libpq-fe.h>

namespace pg {

namespace {

// Type numbers of pg_type.
enum : Oid {
    BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, OidOid = 26, Float4Oid = 700,
    Float8Oid = 701, DateOid = 1082, TimeOid = 1083, TimestampOid = 1114, TimestampTzOid = 1184, NumericOid = 1700,
};

// Keep this in step with valueOf(): the field types of a record and the type of a null come from
// here, the values from there. TimestampOid has no case in either, so both treat it as a string.
QMetaType metaTypeOf(Oid type)
{
    switch (type) {
    case BoolOid: return QMetaType::fromType<bool>();
    case Int2Oid: case Int4Oid: return QMetaType::fromType<int>();
    case Int8Oid: return QMetaType::fromType<qlonglong>();
    case OidOid: return QMetaType::fromType<uint>();
    case Float4Oid: case Float8Oid: case NumericOid: return QMetaType::fromType<double>();
    case DateOid: return QMetaType::fromType<QDate>();
    case TimeOid: return QMetaType::fromType<QTime>();
    case TimestampTzOid: return QMetaType::fromType<QDateTime>();
    case ByteaOid: return QMetaType::fromType<QByteArray>();
    default: return QMetaType::fromType<QString>();
    }
}

// The "?" placeholders outside literals, quoted names and comments become $1, $2 ...
QByteArray numberedPlaceholders(const QByteArray& sql)
{
    // One pass copies quoted stretches and comments whole and numbers the rest: "a = ? AND b = '?'
    // AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
    QByteArray out;
    out.reserve(sql.size() + 16);
    int next = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            qsizetype j = i + 1;
            // In 'it''s' the pair at 3 and 4 moves j to 5, and the quote at 6 ends the literal.
            while (j < n) {
                if (sql[j] == c && j + 1 < n && sql[j + 1] == c)
                    j += 2;   // a doubled quote stays inside
                else if (sql[j] == c)
                    break;
                else
                    ++j;
            }
            // With no closing quote j ends at n; mid() stops at the end of the text and the outer
            // loop finishes.
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const qsizetype end = sql.indexOf('\n', i);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += sql.mid(i, stop - i);
            // Stops on the last copied character, because the loop's ++i then moves to the first
            // one not yet read.
            i = stop - 1;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const qsizetype end = sql.indexOf("*/", i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '?') {
            // Numbers follow the order in the text, so $1 takes the value at index 0 of the bound
            // list.
            out += '$' + QByteArray::number(++next);
        } else {
            out += c;
        }
    }
    return out;
}

// A value the way Qt's drivers take it: a null string, an invalid date, Null.
bool isNullValue(const QVariant& v)
{
    // In Qt 6 QVariant::isNull() does not look inside the value it holds, hence the checks by type
    // below. An empty string that is not null is sent as an empty string, not as Null.
    if (v.isNull() || !v.isValid())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime: return !v.toDateTime().isValid();
    case QMetaType::QDate: return !v.toDate().isValid();
    case QMetaType::QTime: return !v.toTime().isValid();
    default: return false;
    }
}

// The values in libpq's form; false with the reason when one cannot be sent.
bool toParameters(const QVariantList& list, Parameters& p, QString& why)
{
    const size_t n = size_t(list.size());
    // All four arrays get their full size first: growing `data` later could move the byte arrays
    // whose buffers `values` points into. An entry skipped as null keeps its nullptr, which libpq
    // sends as Null.
    p.data.assign(n, QByteArray());
    p.values.assign(n, nullptr);
    p.lengths.assign(n, 0);
    p.formats.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const QVariant& v = list[qsizetype(i)];
        if (isNullValue(v))
            continue;
        QByteArray& d = p.data[i];
        switch (v.typeId()) {
        case QMetaType::Bool: d = v.toBool() ? "true" : "false"; break;
        case QMetaType::Int: case QMetaType::Short: case QMetaType::Char: case QMetaType::SChar:
        case QMetaType::LongLong: case QMetaType::Long:
            d = QByteArray::number(v.toLongLong()); break;
        case QMetaType::UInt: case QMetaType::UShort: case QMetaType::UChar: case QMetaType::ULongLong:
        case QMetaType::ULong:
            d = QByteArray::number(v.toULongLong()); break;
        case QMetaType::Double: case QMetaType::Float: {
            const double x = v.toDouble();
            // PostgreSQL spells the special values this way. Seventeen significant digits bring
            // every finite double back unchanged; 0.1 goes out as 0.10000000000000001.
            d = std::isnan(x) ? QByteArray("NaN") : std::isinf(x) ? QByteArray(x > 0 ? "Infinity" : "-Infinity") : QByteArray::number(x, 'g', 17);
            break;
        }
        // A local time is written without an offset, so for a timestamptz the server reads it in
        // the session's time zone; a UTC time ends in Z.
        case QMetaType::QDateTime: d = v.toDateTime().toString(Qt::ISODateWithMs).toLatin1(); break;
        case QMetaType::QDate: d = v.toDate().toString(Qt::ISODate).toLatin1(); break;
        case QMetaType::QTime: d = v.toTime().toString(Qt::ISODateWithMs).toLatin1(); break;
        case QMetaType::QByteArray:
            d = v.toByteArray();
            // Binary format makes libpq use the length, so zero bytes pass through and need no
            // check like the one for text.
            p.formats[i] = 1;   // bytes go as they are
            break;
        default:
            d = v.toString().toUtf8();
            // libpq reads a text parameter as a C string, so anything after the NUL would be
            // dropped silently.
            if (d.contains('\0')) {
                why = QString("Value %1 holds a NUL character, which the database cannot store or search for.").arg(i + 1);
                return false;
            }
        }
        // The pointer belongs to p.data[i], so `p` must stay alive and unchanged until the
        // statement has been sent.
        p.values[i] = d.constData();
        p.lengths[i] = int(d.size());
    }
    return true;
}

// "YYYY-MM-DD HH:MM:SS[.ffffff]+zone" as PostgreSQL writes it in the ISO style.
QDateTime zonedTimestampOf(const char* s, int length)
{
    QString text = QString::fromLatin1(s, length);
    // An offset with minutes is left alone: in "+05:30" the third character from the end is the
    // colon.
    if (text.size() > 3 && (text[text.size() - 3] == '+' || text[text.size() - 3] == '-'))
        text += ":00";   // "+01" -> "+01:00"
    // The ISO form has a T between date and time. QDateTime keeps milliseconds, so finer digits
    // are lost.
    return QDateTime::fromString(text.replace(' ', 'T'), Qt::ISODateWithMs).toLocalTime();
}

QVariant valueOf(const char* s, int length, Oid type)
{
    switch (type) {
    case BoolOid: return QVariant(s[0] == 't');
    case Int2Oid: case Int4Oid: {
        bool negative = *s == '-';
        int n = 0;
        for (int i = negative ? 1 : 0; i < length; ++i)
            n = n * 10 + (s[i] - '0');
        return QVariant(negative ? -n : n);
    }
    // fromRawData() wraps the bytes of the result without copying; the wrapper is gone before the
    // result can be freed.
    case Int8Oid: return QVariant(QByteArray::fromRawData(s, length).toLongLong());
    case OidOid: return QVariant(QByteArray::fromRawData(s, length).toUInt());
    case Float4Oid: case Float8Oid: case NumericOid: return QVariant(QByteArray::fromRawData(s, length).toDouble());
    case DateOid: return QVariant(QDate::fromString(QString::fromLatin1(s, length), Qt::ISODate));
    case TimeOid: return QVariant(QTime::fromString(QString::fromLatin1(s, length), Qt::ISODateWithMs));
    case TimestampTzOid: return QVariant(zonedTimestampOf(s, length));
    case ByteaOid: {
        size_t size = 0;
        // libpq allocates the decoded bytes, so they are copied into `out` and then given back
        // with PQfreemem().
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &size);
        const QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(out);
    }
    default: return QVariant(QString::fromUtf8(s, length));
    }
}

} // namespace

Result::Result(const LibpqDriver* driver) : RebindingResult(driver) {}

Result::~Result() = default;

Session* Result::session() const
{
    // The cast holds because the constructor accepts only a LibpqDriver. Callers must expect
    // nullptr, which is what a closed connection gives.
    const auto* d = static_cast<const LibpqDriver*>(driver());
    return d && d->isOpen() ? &d->session() : nullptr;
}

void Result::clearRows()
{
    // m_text is left alone, so a prepared statement can be executed again after its rows are
    // dropped.
    m_result.reset();
    m_rows = 0;
    m_record = QSqlRecord();
    m_types.clear();
}

bool Result::take(ResultHandle result, const QSqlError& error, const QByteArray& statement)
{
    clearRows();
    // exec() and reset() both end here. An empty handle means the command failed and `error` says
    // why; the rows of the previous run are already gone.
    if (!result) {
        setLastError(error);
        setActive(false);
        return false;
    }
    pg_result* r = result.get();
    // A query that finds no rows still has this status, so it counts as a select with columns and
    // a size of 0.
    const bool rows = PQresultStatus(r) == PGRES_TUPLES_OK;
    // `r` stays usable after the move, as m_result now owns the same object.
    m_result = std::move(result);
    if (rows) {
        m_rows = PQntuples(r);
        const int fields = PQnfields(r);
        m_types.resize(size_t(fields));
        for (int i = 0; i < fields; ++i)
            m_types[size_t(i)] = PQftype(r, i);
        // The columns of a kept statement are described once.
        Session* s = statement.isEmpty() ? nullptr : session();
        const QSqlRecord* known = nullptr;
        if (s) {
            const auto it = s->records.constFind(statement);
            // A kept record serves only while its column count matches the result; otherwise it is
            // built again and replaces the old entry. m_types is read afresh from each result.
            if (it != s->records.constEnd() && it->count() == fields)
                known = &*it;
        }
        if (known) {
            m_record = *known;
        } else {
            for (int i = 0; i < fields; ++i)
                m_record.append(QSqlField(QString::fromUtf8(PQfname(r, i)), metaTypeOf(PQftype(r, i))));
            if (s)
                s->records.insert(statement, m_record);
        }
    }
    setSelect(rows);
    setActive(true);
    return true;
}

bool Result::prepare(const QString& query)
{
    // Whatever the outcome, the rows of an earlier statement do not outlive a new prepare.
    clearRows();
    setActive(false);
    Session* s = session();
    if (s) {
        auto it = s->texts.constFind(query);
        if (it == s->texts.constEnd()) {
            // Bounds the memory taken by texts that keep changing: at 2000 entries the whole cache
            // is emptied, before the insert so that `it` stays valid.
            if (s->texts.size() >= 2000)
                s->texts.clear();
            it = s->texts.insert(query, numberedPlaceholders(query.toUtf8()));
        }
        m_text = *it;
    }
    // This error stands when there is no session; otherwise Session::prepare() is handed it to
    // fill in.
    QSqlError error("Not connected", QString(), QSqlError::ConnectionError);
    if (!s || s->prepare(m_text, error).isNull()) {
        setLastError(error);
        // An empty m_text is how exec() knows that nothing is prepared.
        m_text.clear();
        return false;
    }
    return true;
}

bool Result::exec()
{
    Session* s = session();
    if (!s || m_text.isEmpty()) {
        setLastError(QSqlError("Not connected or not prepared", QString(), QSqlError::ConnectionError));
        return false;
    }
    Parameters values;
    QString why;
    // When a value cannot be sent the statement is not run at all, and the old rows are dropped so
    // they cannot pass for its answer.
    if (!toParameters(boundValues(), values, why)) {
        clearRows();
        setActive(false);
        setLastError(QSqlError("Unable to bind the values", why, QSqlError::StatementError, "22021"));
        return false;
    }
    QSqlError error;
    QByteArray used;
    // `used` brings back the statement's name on the server, under which take() keeps the column
    // descriptions.
    ResultHandle r = s->execPrepared(m_text, values, error, &used);
    return take(std::move(r), error, used);
}

bool Result::reset(const QString& query)
{
    clearRows();
    setActive(false);
    Session* s = session();
    if (!s) {
        setLastError(QSqlError("Not connected", QString(), QSqlError::ConnectionError));
        return false;
    }
    // The text is not passed through numberedPlaceholders(), so a "?" in it reaches the server as
    // it is.
    const QByteArray text = query.toUtf8();
    // The simple protocol call of libpq takes a C string, which would end at the NUL and run only
    // part of the text.
    if (text.contains('\0')) {
        setLastError(QSqlError("Unable to run the statement", "The statement holds a NUL character.",
                               QSqlError::StatementError, "22021"));
        return false;
    }
    QSqlError error;
    ResultHandle r = s->exec(text, error);
    // No statement name is given, so the columns are described anew on each run.
    return take(std::move(r), error);
}

QVariant Result::data(int field)
{
    const int row = at();
    // The positions before the first and after the last row are negative, so they too yield an
    // invalid value.
    if (!m_result || row < 0 || row >= m_rows || field < 0 || size_t(field) >= m_types.size())
        return QVariant();
    const Oid type = m_types[size_t(field)];
    // Must come before valueOf(): libpq gives an empty string for a null, which an integer column
    // would turn into 0. The null returned still carries the column's type.
    if (PQgetisnull(m_result.get(), row, field))
        return QVariant(metaTypeOf(type));
    return valueOf(PQgetvalue(m_result.get(), row, field), PQgetlength(m_result.get(), row, field), type);
}

bool Result::isNull(int field)
{
    const int row = at();
    if (!m_result || row < 0 || row >= m_rows || field < 0 || size_t(field) >= m_types.size())
        return true;
    return PQgetisnull(m_result.get(), row, field);
}

bool Result::fetch(int row)
{
    // A row out of range leaves the position where it was.
    if (!isActive() || !isSelect() || row < 0 || row >= m_rows)
        return false;
    setAt(row);
    return true;
}

bool Result::fetchNext()
{
    // AfterLastRow is -2, so without this test the next row would be -1, which passes the check
    // against m_rows.
    if (at() == QSql::AfterLastRow)
        return false;
    const int next = at() == QSql::BeforeFirstRow ? 0 : at() + 1;
    if (!isActive() || !isSelect() || next >= m_rows) {
        // With three rows the position goes 0, 1, 2; the fourth call finds next = 3, moves to
        // AfterLastRow and returns false.
        if (isActive() && isSelect())
            setAt(QSql::AfterLastRow);
        return false;
    }
    setAt(next);
    return true;
}

bool Result::fetchFirst() { return fetch(0); }

// With no rows this asks for row -1, which fetch() refuses.
bool Result::fetchLast() { return fetch(m_rows - 1); }

int Result::size() { return isSelect() ? m_rows : -1; }

int Result::numRowsAffected()
{
    if (!m_result)
        return -1;
    const char* n = PQcmdTuples(m_result.get());
    // The count is an empty string for commands that have none, such as CREATE TABLE, and becomes
    // -1; an UPDATE of three rows gives "3".
    return *n ? QByteArray(n).toInt() : -1;
}

QSqlRecord Result::record() const { return m_record; }

// Frees the rows early, while the statement stays prepared for another exec().
void Result::detachFromResultSet() { clearRows(); }

} // namespace pg
