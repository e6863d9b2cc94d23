// Listings: running them and reading their dates.

#include "database/listing.h"
#include "common/dates.h"
#include "database/connection.h"
#include "database/sql.h"
#include "database/state.h"

#include <QSqlDriver>
#include <algorithm>

namespace mdlDataAccess::detail {

namespace {

// The statements prepared on the shared connection, newest last. They belong to the
// connection's driver: when the connection is closed the driver goes, and they with it.
struct Prepared {
    QString sql;
    QSqlQuery query;
};

class PreparedListings : public QObject {
public:
    using QObject::QObject;
    QList<Prepared> list;
};

const char* const kPreparedName = "quorva-prepared-listings";
constexpr qsizetype kPreparedListings = 8;

PreparedListings& preparedListings(QSqlDriver* driver)
{
    QObject* found = driver->findChild<QObject*>(kPreparedName, Qt::FindDirectChildrenOnly);
    if (!found) {
        found = new PreparedListings(driver);
        found->setObjectName(kPreparedName);
    }
    return *static_cast<PreparedListings*>(found);
}

// The statement prepared before, or prepared now; `reused` tells which.
QSqlQuery preparedListing(const QString& sql, bool& reused)
{
    QList<Prepared>& list = preparedListings(SharedConnection().driver()).list;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].sql == sql) {
            list.move(i, list.size() - 1);
            reused = true;
            return list.last().query;
        }
    }
    reused = false;
    QSqlQuery q(SharedConnection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(q.lastError());
    if (list.size() == kPreparedListings)
        list.removeFirst();
    list.append({sql, q});
    return q;
}

void forget(const QString& sql)
{
    preparedListings(SharedConnection().driver()).list.removeIf([&](const Prepared& p) { return p.sql == sql; });
}

bool run(QSqlQuery& q, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    return q.exec();
}

} // namespace

Listing::Listing(const QString& shown, const QString& sql, const QVariantList& values)
{
    SetLastSql(shown);
    if (!ConnectionOpen())
        throw RunError(3704, "Operation is not allowed when the object is closed.");
    const QString text = RenderSql(sql);
    bool reused = false;
    m_query = preparedListing(text, reused);
    if (run(m_query, values))
        return;
    // A statement prepared before may have gone with a state the server let go; it is prepared
    // afresh once.
    forget(text);
    if (reused) {
        m_query = preparedListing(text, reused);
        if (run(m_query, values))
            return;
        forget(text);
    }
    throw DbError(m_query.lastError());
}

Listing::~Listing() { m_query.finish(); }

namespace {

// The date and time of a value in the stored form "yyyy-MM-dd HH:mm:ss"; false for any other value.
bool storedForm(const QVariant& value, QDate& day, QTime& time)
{
    return value.typeId() == QMetaType::QString && mdlCommon::ReadStoredForm(value.toString(), day, time);
}

} // namespace

QDateTime ListedDate(const QVariant& value)
{
    QDate day;
    QTime time;
    return storedForm(value, day, time) ? QDateTime(day, time) : DateOf(value);
}

QDateTime ListedDates::read(const QVariant& value)
{
    if (m_last.isValid() && value.typeId() == QMetaType::QString && m_last.typeId() == QMetaType::QString &&
        value.toString() == m_last.toString())
        return m_date;
    m_date = ListedDate(value);
    m_last = value;
    m_bytesRead = false;
    return m_date;
}

QDateTime ListedDates::read(QByteArrayView utf8)
{
    if (m_bytesRead && utf8 == m_lastBytes)
        return m_date;
    QDate day;
    QTime time;
    m_date = mdlCommon::ReadStoredForm(utf8, day, time) ? QDateTime(day, time)
                                                        : DateOf(QVariant(QString::fromUtf8(utf8.data(), utf8.size())));
    m_lastBytes.resize(utf8.size());   // in the room the last one had
    std::copy(utf8.begin(), utf8.end(), m_lastBytes.begin());
    m_bytesRead = true;
    m_last = QVariant();
    return m_date;
}

void ListedDates::read(const QVariant& value, QDate& day, QTime& time)
{
    if (storedForm(value, day, time) && plainDay(day))
        return;
    const QDateTime date = read(value);
    day = date.isValid() ? date.date() : QDate();
    time = date.isValid() ? date.time() : QTime();
}

bool ListedDates::plainDay(QDate day)
{
    if (day != m_checkedDay) {
        // Local time runs with the clock all day when the day's first and last second are on it
        // and lie a day less a second apart: no hour skipped (where a stored time would move)
        // and none repeated.
        const QTime first(0, 0), last(23, 59, 59);
        const QDateTime from(day, first), to(day, last);
        m_plain = from.date() == day && from.time() == first && to.date() == day && to.time() == last &&
                  from.secsTo(to) == 86399;
        m_checkedDay = day;
    }
    return m_plain;
}

} // namespace mdlDataAccess::detail
