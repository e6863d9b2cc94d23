#pragma once
// What the listings of index entries and documents share (not for callers outside the layer).

#include "platform/sqlite/sqlite_driver.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace mdlDataAccess::detail {

// A listing run on the shared connection with its values bound; LastSql shows `shown`, the
// statement in the system's own form with the criteria text written in. Throws the DbError.
// The statement stays prepared on the connection for the next listing of the same form (a
// search typed again, the next page of a window); the rows are let go when the Listing ends,
// so no read stays open on the database after it.
class Listing {
public:
    Listing(const QString& shown, const QString& sql, const QVariantList& values);
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    QSqlQuery& query() { return m_query; }

private:
    QSqlQuery m_query;
};

// A date column as DateOf reads it (Null as an empty date), taking the stored form
// "yyyy-MM-dd HH:mm:ss" without the general date parser, which a long listing would feel.
QDateTime ListedDate(const QVariant& value);

// Reads the dates of one listing: the entries of a document share their date and come one
// after another, so a date that repeats the one before is not converted again (a local date
// and time costs the system a look at its time zone).
class ListedDates {
public:
    QDateTime read(const QVariant& value);
    // The same for a text column read as its UTF-8 bytes (sqlite::ColumnTexts).
    QDateTime read(QByteArrayView utf8);
    // The date and time of day of read(value), both invalid where that is no date-time. The stored form on a day
    // whose clock neither skips nor repeats an hour is taken as it stands, without making the
    // local date-time, which a long listing would feel as well.
    void read(const QVariant& value, QDate& day, QTime& time);

private:
    bool plainDay(QDate day);

    QVariant m_last;
    QByteArray m_lastBytes;   // the bytes read last, when the value was read so
    bool m_bytesRead = false;
    QDateTime m_date;
    QDate m_checkedDay;
    bool m_plain = false;
};

// A column whose rows mostly repeat the value above (the folder, the one-letter codes): its value is
// made again only when its text differs from the one before.
class RepeatedColumn {
public:
    template <typename Make>
    const QString& value(const sqlite::ColumnTexts& texts, const QSqlQuery& q, int field, Make make)
    {
        const std::optional<QByteArrayView> text = texts.text(field);
        if (text && m_known && *text == QByteArrayView(m_text))
            return m_value;
        m_value = make(q.value(field));
        m_known = text.has_value();
        if (m_known)
            m_text = text->toByteArray();
        return m_value;
    }

private:
    QByteArray m_text;
    QString m_value;
    bool m_known = false;
};

} // namespace mdlDataAccess::detail
