#include "platform/sys/regional_dates.h"

#include <QLocale>
#include <QStringList>

namespace sys {
namespace {

// Calls `f` for each run of format characters outside quotes: (letter, run length) for letters,
// (character, 0) for everything else.
template <typename F>
void eachToken(const QString& format, F f)
{
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == '\'') {
            quoted = !quoted;
            f(c, 0, true);
            ++i;
            continue;
        }
        if (quoted || !c.isLetter()) {
            f(c, 0, quoted);
            ++i;
            continue;
        }
        qsizetype n = 1;
        while (i + n < format.size() && format[i + n] == c)
            ++n;
        f(c, n, false);
        i += n;
    }
}

// The regional short date as three numeric fields in the regional order: a month name becomes
// the month number, a weekday and other text go, a separator of blanks or letters becomes "/",
// and the year takes four digits. The C/POSIX locale (whose own short form names the month)
// writes month/day/year.
QString numericShortFormat()
{
    const QLocale l;
    if (l.language() == QLocale::C)
        return QStringLiteral("M/d/yyyy");
    QStringList fields;
    QStringList separators{QString()};
    eachToken(l.dateFormat(QLocale::ShortFormat), [&](QChar c, qsizetype n, bool quoted) {
        if (n == 0) {
            if (!quoted && c != '\'' && c != ' ' && !c.isLetterOrNumber())
                separators.last() += c;
            return;
        }
        if (c == 'd' && n <= 2)
            fields << QString(n, c);
        else if (c == 'M')
            fields << (n <= 2 ? QString(n, c) : QStringLiteral("MM"));
        else if (c == 'y')
            fields << QStringLiteral("yyyy");
        else
            return;
        separators << QString();
    });
    QString order;
    for (const QString& f : fields)
        if (!order.contains(f[0]))
            order += f[0];
    if (fields.size() != 3 || order.size() != 3)
        return QStringLiteral("M/d/yyyy");
    QString out = fields[0];
    for (int i = 1; i < 3; ++i)
        out += (separators[i].isEmpty() ? QStringLiteral("/") : separators[i]) + fields[i];
    return out;
}

} // namespace

QString shortDateFormat() { return numericShortFormat(); }

QString longTimeFormat()
{
    QString out;
    eachToken(QLocale().timeFormat(QLocale::LongFormat), [&](QChar c, qsizetype n, bool) {
        if (n == 0)
            out += c;
        else if (c != 't')
            out += QString(n, c);
    });
    return out.simplified();
}

QString shortDateText(QDate day) { return QLocale().toString(day, numericShortFormat()); }

} // namespace sys
