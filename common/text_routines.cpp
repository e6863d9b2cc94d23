/*
 * Turns database values into text and cuts text to width or into words. VariantText does the
 * conversion for both null helpers, which differ in what an empty value becomes. CountWords works
 * on its own copy, which GetNext eats from the front word by word.
 */
#include "common/text_routines.h"
#include "common/dates.h"
#include "common/error_frame.h"

#include <QDateTime>
#include <cmath>

namespace mdlCommon {

QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == ' ')
        ++first;
    while (last > first && text[last - 1] == ' ')
        --last;
    return text.mid(first, last - first);
}

QString CutToWidth(const QString& text, qint16 size)
{
    if (size <= 0 || text.size() <= size)
        return text;
    // Counts a surrogate pair as one character, so none is split: size 2 on "a", a pair, "b" (four
    // units) moves end to 1, then 3.
    qsizetype end = 0;
    for (qint16 n = 0; n < size && end < text.size(); ++n)
        end += text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
    return text.left(end);
}

QString VariantText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime: return DateToText(value.toDateTime());
    case QMetaType::QDate: return DateToText(QDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::Bool: return value.toBool() ? "True" : "False";
    case QMetaType::Double:
    case QMetaType::Float: {
        // The range check comes before the cast, as qint64 cannot take infinity or huge values.
        // Fifteen digits hide binary noise: 0.1 + 0.2 gives "0.3".
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default: return value.toString();
    }
}

QString NullToBlank(const QVariant& value)
{
    const QString text = TrimBlanks(VariantText(value));
    // Null, empty and all-blank values become one space, so the result is never empty.
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

QString NullToEmpty(const QVariant& value) { return VariantText(value); }

QString GetNext(QString& text)
{
    QString result;
    Procedure p("GetNext");
    p.run([&] {
        // Only trailing control characters go, such as a line end; a tab between words stays part
        // of a word.
        while (!text.isEmpty() && text.back().unicode() < 32)
            text.chop(1);
        const qsizetype blank = text.indexOf(' ');
        if (blank >= 0) {
            result = TrimBlanks(text.left(blank));
            // Trimming the rest makes a run of blanks one separator: "a  b" leaves "b".
            text = TrimBlanks(text.mid(blank + 1));
        } else {
            result = TrimBlanks(text);
            text.clear();
        }
    });
    return result;
}

qint32 CountWords(const QString& text)
{
    QString rest = TrimBlanks(text);
    qint32 count = 0;
    while (!rest.isEmpty()) {
        const qsizetype before = rest.size();
        // A list of control characters alone has no word in it.
        if (!GetNext(rest).isEmpty())
            ++count;
        // Stops the loop if a call took nothing off, which would otherwise repeat forever.
        if (rest.size() >= before)
            break;
    }
    return count;
}

} // namespace mdlCommon
