// Listings: running them and reading their dates.

#include "database/listing.h"
#include "database/connection.h"
#include "database/sql.h"
#include "database/state.h"

#include <QSqlDriver>

namespace mdlDataAccess::detail {

namespace {

// The number in text[from, from + count) when all are digits, else -1.
int digits(const QString& text, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

namespace {

// The statements prepared on the shared connection, newest last. A statement of a connection
// that has been closed since is dropped (its driver is gone, and the statement with it).
struct Prepared {
    QString sql;
    QSqlQuery query;
};

QList<Prepared>& preparedListings()
{
    static QList<Prepared> list;
    return list;
}

constexpr qsizetype kPreparedListings = 8;

QSqlQuery preparedListing(const QString& sql)
{
    QList<Prepared>& list = preparedListings();
    const QSqlDriver* driver = SharedConnection().driver();
    list.removeIf([&](const Prepared& p) { return !p.query.driver() || p.query.driver() != driver; });
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].sql == sql) {
            list.move(i, list.size() - 1);
            return list.last().query;
        }
    }
    QSqlQuery q(SharedConnection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(q.lastError());
    if (list.size() == kPreparedListings)
        list.removeFirst();
    list.append({sql, q});
    return q;
}

} // namespace

Listing::Listing(const QString& shown, const QString& sql, const QVariantList& values)
{
    SetLastSql(shown);
    if (!ConnectionOpen())
        throw RunError(3704, "Operation is not allowed when the object is closed.");
    m_query = preparedListing(RenderSql(sql));
    for (int i = 0; i < values.size(); ++i)
        m_query.bindValue(i, values[i]);
    if (!m_query.exec())
        throw DbError(m_query.lastError());
}

Listing::~Listing() { m_query.finish(); }

QDateTime ListedDate(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' &&
            text[16] == ':') {
            const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
            const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2));
            if (date.isValid() && time.isValid())
                return QDateTime(date, time);
        }
    }
    return DateOf(value);
}

QDateTime ListedDates::read(const QVariant& value)
{
    if (m_last.isValid() && value.typeId() == QMetaType::QString && m_last.typeId() == QMetaType::QString &&
        value.toString() == m_last.toString())
        return m_date;
    m_date = ListedDate(value);
    m_last = value;
    return m_date;
}

} // namespace mdlDataAccess::detail
