#pragma once
// Dates typed by users and dates written as text. The workstation's regional short date is used
// with a four-digit year; the ISO form yyyy-mm-dd[ hh:mm:ss] of export files is read as well.
// Everything reads QLocale() (the default locale), so a test can switch it.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace mdlCommon {

// The regional short date format as numbers in the regional order, the year in four digits
// ("M/d/yyyy", "dd/MM/yyyy", "dd.MM.yyyy"); month/day/year under the C/POSIX locale. What it
// writes, TextToDate reads back.
QString ShortDateFormat();
// The regional long time format without a time-zone field.
QString LongTimeFormat();

// A date as the run time writes it: the short date, then a blank and the long time when the time
// of day is not midnight.
QString DateToText(const QDateTime& value);

// DateToText for many dates in a row (a listing): the regional formats are read once, the date
// part of a day is written once while the days repeat, and each whole second of the day once.
class DateTexts {
public:
    DateTexts();
    QString text(const QDateTime& value);
    // The same for the date and time of day a local date-time reads, written after `lead` (a
    // listing's row made in one piece).
    QString text(QDate day, QTime time, QStringView lead = {});

private:
    QString m_dateFormat, m_timeFormat;
    QDate m_day;
    QString m_dayText;
    QHash<int, QString> m_times;   // by the second of the day
};

// The text as a date: a regional short date (day, month and year in the regional order, any of
// the format's separators, "/", "." or "-" between them; a year of one or two digits counts from
// 1930 to 2029), optionally followed by a time (h:mm or h:mm:ss, optionally AM/PM); or the ISO
// form yyyy-mm-dd with an optional time hh:mm[:ss]. Blanks around the text are ignored.
// std::nullopt for anything else, including a calendar day that does not exist.
std::optional<QDateTime> TextToDate(const QString& text);

// The date and time of "yyyy-MM-dd HH:mm:ss" in ASCII digits, the form the database keeps and
// export files write; false for any other text, a day or a time that does not exist included.
bool ReadStoredForm(QStringView text, QDate& day, QTime& time);
// The same for the text in UTF-8.
bool ReadStoredForm(QByteArrayView utf8, QDate& day, QTime& time);

namespace detail {
// TextToDate without its quick way for the form export files write (yyyy-mm-dd[ hh:mm:ss]); the
// two give the same answer for every text.
std::optional<QDateTime> TextToDateGeneral(const QString& text);
}

// A day as the date boxes show it: the regional short date (ShortDateFormat), which TextToDate
// reads back as the same day.
QString DateBoxText(QDate day);

// Checks a date typed for a search and writes it as month/day/four-digit year without leading
// zeros, whatever the regional order. "" (and `text` unchanged) when the text is empty or no
// date; otherwise `text` also receives the normalised date. Standard error handler.
QString VerifyDate(QString& text);

} // namespace mdlCommon

namespace mdlQuorva {

// The one check of a typed date, which every date box makes. True when the text is empty or a
// date (TextToDate: the regional order, or yyyy-mm-dd); a date is rewritten in `text` as the
// regional short date (DateBoxText), in the order it was typed in. A text that is no date in that
// order (12/16/2026 on a day.month desktop) is not guessed at: "Invalid Date", false, and `text`
// unchanged.
bool CheckDate(QString& text);

} // namespace mdlQuorva
