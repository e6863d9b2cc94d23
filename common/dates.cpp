/*
 * Converts between dates and text in the regional format, and reads the fixed yyyy-MM-dd form that
 * stored and exported data uses. Reading tries that fixed form first with plain character tests,
 * then falls back to regular expressions that also take the regional order, other separators and
 * AM/PM times. Writing goes through an object that remembers the last day and the times it has
 * formatted, which pays off over many rows. The field checks at the end build on the reader and
 * rewrite the caller's text in place.
 */
#include "common/dates.h"
#include "common/error_frame.h"
#include "common/text_routines.h"
#include "platform/sys/regional_dates.h"

#include <QLocale>
#include <QRegularExpression>

namespace mdlCommon {
namespace {

// The order of day, month and year in the regional short date, as a text like "Mdy", and the
// separator characters it uses (the numeric form has letters and separators only).
void regionalOrder(QString& order, QString& separators)
{
    // Repeated letters collapse: "M/d/yyyy" gives the order "Mdy" and the separator "/".
    order.clear();
    separators.clear();
    for (const QChar c : sys::shortDateFormat()) {
        QString& into = c.isLetter() ? order : separators;
        if (!into.contains(c))
            into += c;
    }
}

// Any marker other than PM counts as AM, so the caller must have refused unknown markers before.
std::optional<QTime> timeOfDay(const QString& hours, const QString& minutes, const QString& seconds,
                               const QString& ampm)
{
    int h = hours.toInt();
    if (!ampm.isEmpty()) {
        const QLocale l;
        const bool pm = ampm.compare("PM", Qt::CaseInsensitive) == 0 || ampm.compare(l.pmText(), Qt::CaseInsensitive) == 0;
        if (h < 1 || h > 12)
            return std::nullopt;
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        h = (h % 12) + (pm ? 12 : 0);
    }
    const QTime t(h, minutes.toInt(), seconds.isEmpty() ? 0 : seconds.toInt());
    return t.isValid() ? std::optional<QTime>(t) : std::nullopt;
}

// Two digits fall between 1930 and 2029: "29" is 2029 and "30" is 1930. The 0 for three digits is
// refused by the caller's test for years below 100.
int windowedYear(const QString& digits)
{
    const int y = digits.toInt();
    if (digits.size() == 4)
        return y;
    if (digits.size() <= 2)
        return y < 30 ? 2000 + y : 1900 + y;
    return 0;   // three digits: no year
}

} // namespace

QString ShortDateFormat() { return sys::shortDateFormat(); }

QString LongTimeFormat() { return sys::longTimeFormat(); }

// A new object for each call reads the regional format again and remembers nothing; for many
// values keep one DateTexts and call its text().
QString DateToText(const QDateTime& value) { return DateTexts().text(value); }

DateTexts::DateTexts() : m_dateFormat(ShortDateFormat()) {}

QString DateTexts::text(const QDateTime& value) { return text(value.date(), value.time()); }

QString DateTexts::text(QDate day, QTime time, QStringView lead)
{
    // The null test forces the first formatting, whatever day m_day starts with.
    if (m_dayText.isNull() || day != m_day) {
        m_dayText = QLocale().toString(day, m_dateFormat);
        m_day = day;
    }
    // Midnight counts as no time, so such a value shows its date alone.
    const bool timed = time.isValid() && time != QTime(0, 0);
    QString timeText;
    if (timed) {
        if (m_timeFormat.isNull())
            m_timeFormat = LongTimeFormat();
        // The remembered times are keyed by whole seconds of the day (13:05:00 is 47100). A time
        // with milliseconds would share the key of its second, so it is formatted afresh.
        if (time.msec() != 0) {
            timeText = QLocale().toString(time, m_timeFormat);
        } else {
            QString& known = m_times[time.msecsSinceStartOfDay() / 1000];
            if (known.isNull())
                known = QLocale().toString(time, m_timeFormat);
            timeText = known;
        }
    }
    if (!timed && lead.isEmpty())
        return m_dayText;
    QString out;
    out.reserve(lead.size() + m_dayText.size() + (timed ? 1 + timeText.size() : 0));
    out.append(lead).append(m_dayText);
    if (timed)
        out.append(u' ').append(timeText);
    return out;
}

namespace {

// The code of the character at `i`: a text or the bytes of one (read as they stand, so that a
// byte of a longer UTF-8 character never passes for a digit or a separator).
char16_t codeAt(QStringView text, qsizetype i) { return text[i].unicode(); }
char16_t codeAt(QByteArrayView text, qsizetype i) { return char16_t(uchar(text[i])); }

// The number written with `count` ASCII digits at `at`; -1 when another character stands there.
template <typename Text>
int asciiNumber(Text text, int at, int count)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const char16_t u = codeAt(text, i);
        if (u < u'0' || u > u'9')
            return -1;
        value = value * 10 + (u - u'0');
    }
    return value;
}

// The day of "yyyy-MM-dd" at the text's start (at least 10 characters).
template <typename Text>
bool readStoredDay(Text text, QDate& day)
{
    const int year = asciiNumber(text, 0, 4), month = asciiNumber(text, 5, 2), date = asciiNumber(text, 8, 2);
    if (year < 0 || month < 0 || date < 0 || codeAt(text, 4) != u'-' || codeAt(text, 7) != u'-')
        return false;
    day = QDate(year, month, date);
    return day.isValid();
}

template <typename Text>
bool readStoredForm(Text text, QDate& day, QTime& time)
{
    // The length is tested first because the reads that follow use fixed positions up to 18. `day`
    // may already be set when the time turns out wrong; callers may use the results only after
    // true.
    if (text.size() != 19 || !readStoredDay(text, day) || codeAt(text, 10) != u' ' || codeAt(text, 13) != u':' ||
        codeAt(text, 16) != u':')
        return false;
    const int hour = asciiNumber(text, 11, 2), minute = asciiNumber(text, 14, 2), second = asciiNumber(text, 17, 2);
    if (hour < 0 || minute < 0 || second < 0)
        return false;
    time = QTime(hour, minute, second);
    return time.isValid();
}

// The form export files write, yyyy-mm-dd or yyyy-mm-dd hh:mm:ss in ASCII digits, read without
// the expressions. nullopt for anything else, a day or a time that does not exist included: the
// general way then answers.
std::optional<QDateTime> exportedDate(const QString& text)
{
    QDate day;
    QTime time(0, 0);
    // Ten characters are a day alone and keep the midnight set above; any other length must be the
    // full 19 characters.
    const bool read = text.size() == 10 ? readStoredDay(QStringView(text), day) : ReadStoredForm(text, day, time);
    if (!read || day.year() < 100)
        return std::nullopt;
    return QDateTime(day, time);
}

} // namespace

bool ReadStoredForm(QStringView text, QDate& day, QTime& time) { return readStoredForm(text, day, time); }

bool ReadStoredForm(QByteArrayView utf8, QDate& day, QTime& time) { return readStoredForm(utf8, day, time); }

std::optional<QDateTime> TextToDate(const QString& input)
{
    // This quick way does not trim: a stored date with blanks around it is read by the general
    // way.
    if (auto exported = exportedDate(input))
        return exported;
    return detail::TextToDateGeneral(input);
}

std::optional<QDateTime> detail::TextToDateGeneral(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Its groups are hours, minutes, seconds and marker. Both date patterns have three groups
    // before it, so the hours are group 4 in either.
    static const QString timePattern =
        QStringLiteral("(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([^\\d\\s:]+)?)?");

    static const QRegularExpression iso("^(\\d{4})-(\\d{1,2})-(\\d{1,2})" + timePattern + "$");
    QRegularExpressionMatch m = iso.match(text);
    int year = 0, month = 0, day = 0;
    int timeGroup = 4;
    if (m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else {
        QString order, separators;
        regionalOrder(order, separators);
        // Slash, dot and hyphen are accepted in every region; other regional separators are added
        // escaped, so that none acts as a special character inside the brackets.
        QString sepClass = "/.\\-";
        for (const QChar c : separators)
            if (!QString("/.-").contains(c))
                sepClass += QRegularExpression::escape(QString(c));
        // The expression is made again only when the regional separators change: making one
        // (and compiling it at its first match) costs far more than the match.
        thread_local QString regionalSeparators;
        // Each thread has its own expression and separators, so no lock is needed; an empty
        // pattern marks the thread's first use.
        thread_local QRegularExpression regional;
        if (regional.pattern().isEmpty() || regionalSeparators != sepClass) {
            const QString sep = "\\s*[" + sepClass + "]\\s*";
            regional = QRegularExpression("^(\\d{1,4})" + sep + "(\\d{1,4})" + sep + "(\\d{1,4})\\.?" + timePattern + "$");
            regionalSeparators = sepClass;
        }
        m = regional.match(text);
        if (!m.hasMatch())
            return std::nullopt;
        // With the order "Mdy", "5/1/14" is May 1, 2014; with "dMy" it is 5 January 2014. More
        // than two digits are accepted only in the year's place.
        for (int i = 0; i < 3; ++i) {
            const QString field = m.captured(i + 1);
            if (order[i] == 'y') {
                year = windowedYear(field);
            } else if (field.size() > 2) {
                return std::nullopt;
            } else if (order[i] == 'd') {
                day = field.toInt();
            } else {
                month = field.toInt();
            }
        }
    }
    const QDate date(year, month, day);
    if (year < 100 || !date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    if (m.hasCaptured(timeGroup)) {
        const QString ampm = m.captured(timeGroup + 3);
        if (!ampm.isEmpty()) {
            const QLocale l;
            const bool known = ampm.compare("AM", Qt::CaseInsensitive) == 0 || ampm.compare("PM", Qt::CaseInsensitive) == 0 ||
                               ampm.compare(l.amText(), Qt::CaseInsensitive) == 0 ||
                               ampm.compare(l.pmText(), Qt::CaseInsensitive) == 0;
            // An unknown word after the time refuses the whole text, so it is not silently read as
            // a morning time.
            if (!known)
                return std::nullopt;
        }
        const auto t = timeOfDay(m.captured(timeGroup), m.captured(timeGroup + 1), m.captured(timeGroup + 2), ampm);
        if (!t)
            return std::nullopt;
        time = *t;
    }
    return QDateTime(date, time);
}

QString DateBoxText(QDate day) { return sys::shortDateText(day); }

QString VerifyDate(QString& text)
{
    QString result;
    Procedure p("VerifyDate");
    p.run([&] {
        if (text.isEmpty())
            return;
        const auto d = TextToDate(text);
        if (!d)
            return;
        // The order is month, day, year in any region, and a time is dropped: "2014-05-01
        // 13:05:00" becomes "5/1/2014". For empty or unreadable text the result is empty and
        // `text` stays as typed.
        const QString normal = QString("%1/%2/%3").arg(d->date().month()).arg(d->date().day()).arg(d->date().year(), 4, 10, QChar('0'));
        text = normal;
        result = normal;
    });
    return result;
}

} // namespace mdlCommon

namespace mdlQuorva {

// An empty field passes, so a required date needs its own test. Unreadable text is left as typed
// after the message; a good date is rewritten in the regional short form without its time.
bool CheckDate(QString& text)
{
    if (text.isEmpty())
        return true;
    const auto d = mdlCommon::TextToDate(text);
    if (!d) {
        mdlCommon::MsgBox("Invalid Date", ui::vbOKOnly);
        return false;
    }
    text = mdlCommon::DateBoxText(d->date());
    return true;
}

} // namespace mdlQuorva
