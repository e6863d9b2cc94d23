/*
 * Holds the checks that decide what a settings box may keep, as plain functions of a text without
 * any window. Some return a corrected text, some an optional that is empty for a refused entry,
 * and some only yes or no. None keeps state between calls, so they can be called in any order.
 */
#include "settings/frm_info_rules.h"
#include "common/numbers.h"
#include "common/run_error.h"

#include <QRegularExpression>

#include <cmath>

namespace infoRules {

QString SettingText(const QString& text)
{
    QString out = text;
    out.remove(QChar('\r'));
    out.remove(QChar('\n'));
    out.remove(QChar(u'\0'));
    return out;
}

QStringList WholeEntries(const QString& drvMap)
{
    QStringList entries;
    // "F=CG=DX" gives "F=C" and "G=D"; at 6 fewer than three characters remain and the loop ends.
    for (qsizetype i = 0; i + 3 <= drvMap.size(); i += 3)
        entries << drvMap.mid(i, 3);
    return entries;
}

std::optional<QString> DriveMapEntry(const QString& text)
{
    const QString e = text.toUpper();
    const auto letter = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    if (e.size() != 3 || !letter(e[0]) || !letter(e[2]) || e[0] == e[2] || e[1] != u'=')
        return std::nullopt;
    return e;
}

std::optional<qint32> ImageNumber(const QString& text)
{
    const QString t = text.trimmed();
    // Ten digits suffice for 2147483647, and the limit keeps the 64-bit conversion from
    // overflowing.
    if (t.isEmpty() || t.size() > 10)
        return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const qint64 n = t.toLongLong();
    if (n < 1 || n > 2147483647)
        return std::nullopt;
    return qint32(n);
}

QString Brightness(const QString& text)
{
    const double n = mdlCommon::RoundHalfEven(mdlCommon::LeadingNumber(text));
    // NaN is replaced first, as clamp would let it through and converting it to an integer is
    // undefined.
    const double held = std::isnan(n) ? 0 : std::clamp(n, -1000.0, 1000.0);
    return QString::number(qint32(held));
}

QString FontSize(const QString& text)
{
    const qint16 n = mdlCommon::ToInt16(text);
    return QString::number(std::clamp<qint16>(n, 6, 36));
}

QString Resolution(const QString& text)
{
    if (text.isEmpty())
        return text;
    const double n = mdlCommon::LeadingNumber(text);
    if (n == 0 || n > 9999 || std::isnan(n))
        return QString();
    return QString::number(n, 'g', 15);
}

bool PagesValid(const QString& text)
{
    if (text.isEmpty() || text == "All")
        return true;
    for (QChar c : text)
        if (c != u',' && (c < u'0' || c > u'9'))
            return false;
    return true;
}

bool ServerName(const QString& text)
{
    // "[::1]:5432" matches with port 5432. The pattern admits up to five digits, so the range is
    // tested separately.
    static const QRegularExpression form(R"(^(?:([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)|\[([0-9A-Fa-f:.]+)\])(?::([0-9]{1,5}))?$)");
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    const QString port = m.captured(3);
    return port.isEmpty() || (port.toInt() >= 1 && port.toInt() <= 65535);
}

QString GridLabel(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.isPrint() && c != u'|')
            out += c;
    return out;
}

} // namespace infoRules
