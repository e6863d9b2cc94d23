// Listings: running them and reading their dates.

#include "database/listing.h"
#include "database/connection.h"
#include "database/sql.h"
#include "database/state.h"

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

QSqlQuery RunListing(const QString& shown, const QString& sql, const QVariantList& values)
{
    SetLastSql(shown);
    if (!ConnectionOpen())
        throw RunError(3704, "Operation is not allowed when the object is closed.");
    QSqlQuery q(SharedConnection());
    q.setForwardOnly(true);
    ExecPrepared(q, RenderSql(sql), values);
    return q;
}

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
