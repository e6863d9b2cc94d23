// Statements: rendering for the engine, bound values, running them, and the errors they raise.

#include "database/sql.h"
#include "database/connection.h"
#include "database/database_wait.h"
#include "database/state.h"
#include "common/dates.h"
#include "common/numbers.h"
#include "common/process_state.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>

namespace mdlDataAccess {

namespace {

// Takes statements written with bracketed names and ? marks, renders them for the connected
// engine, binds their values and runs them on the shared connection. RunQuery and RunChange both
// go through prepared, which records the statement before ExecPrepared runs it. A driver error
// becomes a RunError in DbError, and its number decides whether RunWithLockRetry offers another
// try. The value helpers convert in both directions, so that dates, booleans and Nulls read back
// the same from either engine.
const char* const kDateFormat = "yyyy-MM-dd HH:mm:ss";

bool isPostgres() { return ConnectionEngine() == Engine::PostgreSQL; }

// The names of the layout's tables and columns. The original database took them in any letter
// case; PostgreSQL needs them quoted and spelled as created.
const QStringList& layoutNames()
{
    // A bracketed name that is not listed, such as [Set Aside] or a folded twin, is quoted exactly
    // as the statement spells it, so its case must match the table's. A listed word is quoted
    // wherever it stands bare, so adding a name that is also an SQL keyword would break statements
    // using that keyword.
    static const QStringList names{
        "Info", "Images", "Contacts", "Faxnames", "Options", "QuorvaUsers",
        "Heat #", "Part #", "P/O #", "Vend Name", "Mfg Name", "Entry Date", "Image #",
        "Path", "Volume ID", "Volumn ID", "Size", "Type",
        "Company Name", "Email", "Fax #", "First Name", "Last Name",
        "MachineName", "UserName", "Scanner", "CreateDate", "LastLogin", "LastInterface",
        "OptionsID", "NextName", "Version"};
    return names;
}

bool isKnownName(const QString& name)
{
    return layoutNames().contains(name, Qt::CaseInsensitive);
}

// The layout's spelling of a name given in any case; other names as given.
QString knownName(const QString& name)
{
    for (const QString& n : layoutNames())
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return name;
}

// Text between single quotes ends at a quote that is not doubled.
qsizetype skipLiteral(const QString& sql, qsizetype i)
{
    // Starts on the opening quote and returns the index of the closing one. For 'it''s' starting
    // at 0, the pair at 3 and 4 is stepped over and 6 is returned.
    const QChar quote = sql[i];
    for (++i; i < sql.size(); ++i) {
        if (sql[i] != quote)
            continue;
        if (i + 1 < sql.size() && sql[i + 1] == quote) {
            ++i;
            continue;
        }
        return i;
    }
    // Without a closing quote this is the text's size; the callers then copy the rest and their
    // loops end.
    return i;
}

QString cleanText(const QString& text)
{
    static const QRegularExpression stateLine(R"(^\(\w{5}\)$)");
    static const QRegularExpression caretLine(R"(^[\s^]*$)");
    QStringList kept;
    for (QString line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || stateLine.match(line).hasMatch() || caretLine.match(line).hasMatch() ||
            line.startsWith("LINE "))
            continue;
        if (line.startsWith("ERROR:"))
            line = line.mid(6).trimmed();
        kept << line;
    }
    return kept.join(' ');
}

bool isLockCode(const QString& code)
{
    // PostgreSQL's states for a lock not obtained in time and for a deadlock.
    if (code == "55P03" || code == "40P01")
        return true;
    // The number test is for SQLite alone: PostgreSQL's 42501, a refused permission, has the low
    // byte 5 (42501 - 166 * 256) and would pass for a lock.
    if (ConnectionEngine() != Engine::SQLite)
        return false;
    bool ok = false;
    const int n = code.toInt(&ok);
    // SQLite's extended codes keep the basic code in the low byte: 517 is 2 * 256 + 5, so it
    // counts as busy.
    return ok && ((n & 0xff) == 5 || (n & 0xff) == 6);   // SQLITE_BUSY, SQLITE_LOCKED and their variants
}

QString literal(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return "NULL";
    switch (v.typeId()) {
    case QMetaType::Bool:
        // Shows a boolean as BoolValue binds it for the same engine.
        return isPostgres() ? (v.toBool() ? "TRUE" : "FALSE") : (v.toBool() ? "-1" : "0");
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Double:
        return v.toString();
    case QMetaType::QDateTime:
        return "'" + v.toDateTime().toString(kDateFormat) + "'";
    default: {
        QString text = v.toString();
        text.replace("'", "''");
        return "'" + text + "'";
    }
    }
}

// A box stays readable whatever was bound or typed: a long value shows its beginning, a long
// statement its first part.
constexpr qsizetype kShownValue = 200;
constexpr qsizetype kShownStatement = 2000;

QVariant shortened(const QVariant& value)
{
    // Numbers, dates and Nulls pass unchanged, as does text of up to 200 characters. Text of 250
    // becomes its first 200 and "... (250 characters)".
    if (value.typeId() != QMetaType::QString || value.toString().size() <= kShownValue)
        return value;
    const QString text = value.toString();
    return QVariant(text.left(kShownValue) + "... (" + QString::number(text.size()) + " characters)");
}

QSqlQuery prepared(const QString& sql, const QVariantList& values)
{
    const QString text = RenderSql(sql);
    // Recorded ahead of the connection check and the run, so a statement that fails is already on
    // record.
    detail::SetLastStatement(text, values);
    if (!ConnectionOpen())
        throw RunError(3704, "Operation is not allowed when the object is closed.");
    QSqlQuery q(SharedConnection());
    if (isPostgres() && DatabaseWaitGivenUp()) {
        // The one wait is spent: no later statement of the run waits for a lock again (the
        // session's limit at its least; 0 would be none). A session that cannot take it now
        // (its transaction failed) fails the statement anyway.
        q.exec("SET lock_timeout = 1");
    }
    // Qt wants this set before the query is prepared. Callers can then only step forward through
    // the rows, not go back or jump.
    q.setForwardOnly(true);
    ExecPrepared(q, text, values);
    return q;
}

} // namespace

bool IsLockError(qint32 number) { return number == dberr::Locked || number == dberr::LockedOnSave; }

RunError DbError(const QSqlError& error, bool connecting)
{
    // The cleaning may leave nothing; then the driver's own text is used.
    QString description = cleanText(error.databaseText());
    if (description.isEmpty())
        description = error.driverText();
    qint32 number = dberr::ErrorsInCommand;
    // While connecting, the error code is not tested for a lock, so a failed connection does not
    // get the Locked number.
    if (connecting)
        number = dberr::Unspecified;
    else if (isLockCode(error.nativeErrorCode()))
        number = dberr::Locked;
    // PostgreSQL's lock_timeout is the lock limit: a statement it ended has waited it out.
    if (number == dberr::Locked && error.nativeErrorCode() == "55P03")
        DatabaseWaitSpent();
    // A database waited for to the limit is named, with how long: the engine's own words say less.
    if (number == dberr::Locked && DatabaseWaitGivenUp())
        description = DatabaseLockedText();
    return RunError(number, description);
}

QString QuoteName(const QString& name)
{
    if (isPostgres()) {
        QString n = name;
        // A quote inside the name is doubled, so that it does not end the name early.
        return "\"" + n.replace("\"", "\"\"") + "\"";
    }
    return "[" + name + "]";
}

namespace {

QString renderForPostgres(const QString& sql)
{
    // One pass with four cases: quoted text, bracketed name, bare word, other character. Select
    // [heat #] From info Where Path = ? becomes Select "Heat #" From "Info" Where "Path" = ?.
    QString out;
    out.reserve(sql.size() + 16);
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Copied with its quotes, so layout names inside a value or an already quoted name are not
        // quoted again.
        if (c == '\'' || c == '"') {
            const qsizetype end = skipLiteral(sql, i);
            out += sql.mid(i, end - i + 1);
            i = end;
        } else if (c == '[') {
            const qsizetype close = sql.indexOf(']', i + 1);
            // A bracket that is never closed is no name; the rest goes out unchanged for the
            // engine to judge.
            if (close < 0) {
                out += sql.mid(i);
                break;
            }
            out += QuoteName(knownName(sql.mid(i + 1, close - i - 1)));
            i = close;
        } else if (c.isLetter() || c == '_') {
            qsizetype end = i;
            while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == '_'))
                ++end;
            const QString word = sql.mid(i, end - i);
            // A bare table or column name of the layout (Info.[Heat #], Where Machinename = ?)
            // keeps its meaning; keywords and function names stay as they are.
            const bool call = end < sql.size() && sql[end] == '(';
            // Only a parenthesis that touches the word marks a call: Type( stays bare, while Info
            // ( with a space is quoted as the table.
            out += isKnownName(word) && !call ? QuoteName(knownName(word)) : word;
            // The loop's own ++i then lands on the first character after the word.
            i = end - 1;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString RenderSql(const QString& sql)
{
    // SQLite accepts names in square brackets, so the statement needs no change.
    if (!isPostgres())
        return sql;
    // The layer's statements are few and fixed apart from their values: each is rendered once per
    // thread (the start's pass over left records queries from a thread of its own).
    static thread_local QHash<QString, QString> rendered;
    if (const auto it = rendered.constFind(sql); it != rendered.constEnd())
        return *it;
    // Keeps statements with values written into their text from growing the cache without limit:
    // with 2000 held, the next new one empties it first.
    if (rendered.size() >= 2000)
        rendered.clear();
    return *rendered.insert(sql, renderForPostgres(sql));
}

QString LikeCondition(const QString& column, bool numeric)
{
    // Lets a number be matched by its digits: the pattern 12% finds 12 and 123.
    const QString compared = numeric ? "CAST(" + column + " AS TEXT)" : column;
    if (!isPostgres())
        return compared + " LIKE ?";
    return compared + " LIKE ? ESCAPE ''";   // a backslash stays an ordinary character, as on SQLite
}

QString OrderBy(const QStringList& columns)
{
    QStringList items;
    for (const QString& c : columns) {
        if (!isPostgres())
            items << c;   // SQLite sorts Null first going up and last going down, as Jet did
        else
            items << c + (c.endsWith(" DESC", Qt::CaseInsensitive) ? " NULLS LAST" : " NULLS FIRST");
    }
    // The list must not be empty, or a bare ORDER BY results. On PostgreSQL, "[Entry Date] DESC"
    // and "[Image #]" give ORDER BY [Entry Date] DESC NULLS LAST, [Image #] NULLS FIRST.
    return " ORDER BY " + items.join(", ");
}

// Qt binds a null QString as Null, so it is turned into empty text first.
QVariant TextValue(const QString& text) { return QVariant(text.isNull() ? QString("") : text); }

QVariant DateValue(const QDateTime& date)
{
    // An invalid date is stored as Null, which DateOf reads back as an invalid date.
    if (!date.isValid())
        return QVariant(QMetaType::fromType<QString>());
    const QDate day = date.date();
    const QTime time = date.time();
    // Other years do not fit the four digits that the fixed length below counts on.
    if (day.year() < 1 || day.year() > 9999)
        return QVariant(date.toString(kDateFormat));
    // The stored form written directly: a search binds its dates each time it runs.
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", day.year(), day.month(), day.day(), time.hour(),
                  time.minute(), time.second());
    // The length is 10 for the date, 1 for the blank and 8 for the time. Milliseconds are dropped.
    return QVariant(QString::fromLatin1(text, 19));
}

QVariant BoolValue(bool value)
{
    if (isPostgres())
        return QVariant(value);
    // BoolOf takes any nonzero number as true, so a 1 written by another client reads the same as
    // this -1.
    return QVariant(qint32(value ? -1 : 0));
}

QString TextOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString("");
    return value.toString();
}

QDateTime DateOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QDateTime();
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime d = value.toDateTime();
        // Rebuilt from date and clock time alone, so a time zone set by the driver cannot shift
        // the hour later.
        return QDateTime(d.date(), d.time());
    }
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return QDateTime();
    // Each format must match the whole text and the first that does wins. Other text, such as
    // 05/03/2024, ends in the TypeMismatch below.
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd'T'HH:mm:ss.zzz", "yyyy-MM-dd'T'HH:mm:ss",
                               "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd"}) {
        const QDateTime d = QDateTime::fromString(text, format);
        if (d.isValid())
            return d;
    }
    throw RunError(rt::TypeMismatch);
}

qint32 IntOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0;
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (ok) {
        // Checked before the cast, which would turn 3000000000 into -1294967296.
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            throw RunError(rt::Overflow);
        return qint32(n);
    }
    // Reached by text such as "12.5", which is not a whole number. Words, infinity and NaN raise
    // TypeMismatch.
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw RunError(rt::TypeMismatch);
    return mdlCommon::ToInt32(d);
}

bool BoolOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // A number as IntOf reads it, without the text (a pass reads thousands of records).
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
        const qlonglong n = value.toLongLong();
        // A number outside the range falls through to IntOf at the end, which raises Overflow.
        if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max())
            return n != 0;
    }
    const QString text = value.toString().trimmed();
    if (text.compare("true", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare("false", Qt::CaseInsensitive) == 0)
        return false;
    // Text that is neither true nor false must be a number; empty text raises TypeMismatch, unlike
    // Null, which is false.
    return IntOf(value) != 0;
}

QString DateText(const QVariant& value)
{
    const QDateTime d = DateOf(value);
    return d.isValid() ? mdlCommon::DateToText(d) : QString("");
}

QString BoolText(const QVariant& value)
{
    // Null stays blank, so that an unset value can be told from False.
    if (value.isNull() || !value.isValid())
        return QString("");
    return BoolOf(value) ? "True" : "False";
}

QString Readable(const QString& renderedSql, const QVariantList& values)
{
    // Puts the values in place of the ? marks for display. Long values are cut by shortened, so
    // the result is not meant to be run.
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < renderedSql.size(); ++i) {
        const QChar c = renderedSql[i];
        if (c == '\'' || c == '"') {
            const qsizetype end = skipLiteral(renderedSql, i);
            out += renderedSql.mid(i, end - i + 1);
            i = end;
        } else if (c == '[') {
            const qsizetype close = renderedSql.indexOf(']', i + 1);
            // An unclosed bracket takes the rest of the text with it.
            const qsizetype end = close < 0 ? renderedSql.size() - 1 : close;
            out += renderedSql.mid(i, end - i + 1);
            i = end;
        } else if (c == '?' && next < values.size()) {
            // Values are used up in order, and quoted text and names were skipped above: Path =
            // '?' AND [Image #] = ? with 12 keeps the first mark and fills the second. Marks
            // beyond the last value stay.
            out += literal(shortened(values[next++]));
        } else {
            out += c;
        }
    }
    return out;
}

QString ShownSql(const QString& sql)
{
    if (sql.size() <= kShownStatement)
        return sql;
    return sql.left(kShownStatement) + "... (" + QString::number(sql.size()) + " characters)";
}

void ExecPrepared(QSqlQuery& q, const QString& renderedSql, const QVariantList& values)
{
    if (!q.prepare(renderedSql))
        throw DbError(q.lastError());
    // Bound by position, so the values must stand in the order of the ? marks.
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError(q.lastError());
}

QSqlQuery RunQuery(const QString& sql, const QVariantList& values) { return prepared(sql, values); }

int RunChange(const QString& sql, const QVariantList& values)
{
    QSqlQuery q = prepared(sql, values);
    // Qt gives -1 when the driver cannot tell the number of rows.
    return q.numRowsAffected();
}

bool RunWithLockRetry(const std::function<void()>& attempt, qint32& errNumber, QString& errDescription)
{
    while (true) {
        try {
            // Retry runs this again from its start, so an attempt must be repeatable as a whole.
            attempt();
            return true;
        } catch (const RunError& e) {
            // Set on each failure and not cleared by a later success, so callers go by the
            // returned value.
            errNumber = e.number;
            errDescription = e.description;
            if (!IsLockError(e.number))
                return false;
            const int answer = mdlCommon::MsgBox(
                e.description + "\rSelect 'Cancel' to abort or sign off the user and hit 'Retry'.",
                ui::vbCritical | ui::vbRetryCancel);
            if (answer != ui::vbRetry)
                return false;
        }
    }
}

bool RunChangeWithLockRetry(const QString& sql, const QVariantList& values, qint32& errNumber,
                            QString& errDescription)
{
    return RunWithLockRetry([&] { RunChange(sql, values); }, errNumber, errDescription);
}

bool RunInsert(const QString& sql, const QVariantList& values, bool retryOnLock, bool keepOpen, qint32& errNumber,
               QString& errDescription)
{
    if (retryOnLock) {
        if (!RunChangeWithLockRetry(sql, values, errNumber, errDescription)) {
            CloseConnectionUnless(keepOpen);
            return false;
        }
    } else {
        // Without the retry an error is not turned into false: the RunError goes on to the caller.
        RunChange(sql, values);
    }
    CloseConnectionUnless(keepOpen);
    // Clears what a locked attempt left before its retry succeeded.
    errNumber = 0;
    errDescription = "";
    return true;
}

DbProcedure::DbProcedure(const QString& name, std::initializer_list<mdlCommon::TraceItem> items, Lines lines)
    : Procedure(name, items)
{
    // Handed over as a function, so the connection string and the statement are read when it is
    // called, not when the procedure is set up.
    setExtraLines([lines] {
        mdlCommon::ExtraLines extra{{"Connection String: ", g.DisplayConnectionString}};
        if (lines == WithSql)
            extra.append({"SQL Command: ", ShownSql(LastSql())});
        return extra;
    });
}

bool RunSilently(const std::function<void()>& change, bool keepOpen)
{
    bool ran = true;
    try {
        change();
    } catch (const RunError&) {
        ran = false;
    }
    CloseConnectionUnless(keepOpen);
    return ran;
}

} // namespace mdlDataAccess
