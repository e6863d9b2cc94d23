/*
 * Converts text and doubles to numbers with two degrees of strictness. LeadingNumber takes what it
 * can from the start of a text and gives 0 when there is nothing, while WholeNumber throws unless
 * the entire text is a number. For LeadingNumber, numberText first collects the usable characters
 * in C form and from_chars then converts them. The integer conversions round first and check the
 * range afterwards.
 */
#include "common/numbers.h"
#include "common/run_error.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>

namespace mdlCommon {
namespace {

bool skipped(QChar c) { return c == ' ' || c == '\t' || c == '\n'; }

// The characters that can make up the number, with the skipped ones taken out, stopping at the
// first character that cannot continue it.
QByteArray numberText(const QString& text)
{
    QByteArray out;
    // The state only moves forward, which allows one sign, one point and one exponent. "1 2.5.7"
    // gives "12.5" and "1d3x" gives "1e3".
    enum { Sign, Mantissa, ExpSign, ExpDigits } state = Sign;
    bool point = false;
    for (const QChar c : text) {
        if (skipped(c))
            continue;
        // A character outside ASCII becomes '\0', which fits no state and so ends the number.
        const char ch = c.unicode() < 128 ? char(c.unicode()) : '\0';
        const bool digit = ch >= '0' && ch <= '9';
        if (state == Sign) {
            // Left before the character is looked at, so a second sign stops the reading: "+-5"
            // yields "+" and finally 0.
            state = Mantissa;
            if (ch == '+' || ch == '-') {
                out += ch;
                continue;
            }
        }
        if (state == Mantissa) {
            if (digit) {
                out += ch;
            } else if (ch == '.' && !point) {
                point = true;
                out += ch;
            } else if (ch == 'e' || ch == 'E' || ch == 'd' || ch == 'D') {
                out += 'e';
                state = ExpSign;
            } else {
                break;
            }
            continue;
        }
        if (state == ExpSign) {
            state = ExpDigits;
            if (ch == '+' || ch == '-') {
                out += ch;
                continue;
            }
        }
        if (!digit)
            break;
        out += ch;
    }
    return out;
}

} // namespace

double LeadingNumber(const QString& text)
{
    QByteArray s = numberText(text);
    // An exponent mark without digits, or a lone sign or point, counts as nothing.
    while (!s.isEmpty() && (s.endsWith('e') || s.endsWith('+') || s.endsWith('-')))
        s.chop(1);
    // Searched after the trimming above, so "12e-" has become "12" and no exponent is found.
    qsizetype e = s.indexOf('e');
    const QByteArray mantissa = e < 0 ? s : s.left(e);
    bool anyDigit = false;
    for (char c : mantissa)
        anyDigit = anyDigit || (c >= '0' && c <= '9');
    // Covers texts such as ".e5", where only the exponent has digits.
    if (!anyDigit)
        return 0.0;
    // from_chars reads the C form whatever the process locale says the decimal point is.
    double value = 0.0;
    const char* begin = s.constData();
    // from_chars accepts a leading minus but no plus.
    if (*begin == '+')
        ++begin;
    const auto [end, ec] = std::from_chars(begin, s.constData() + s.size(), value);
    // from_chars leaves value unchanged here, so the result is chosen from the signs: "1e-999"
    // gives 0 and "-1e999" minus infinity, which the integer conversions reject as overflow.
    if (ec == std::errc::result_out_of_range) {
        const bool tiny = e >= 0 && s.mid(e + 1).startsWith('-');
        const bool negative = s.startsWith('-');
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return value;
}

double RoundHalfEven(double value)
{
    // For an infinity the difference below would be NaN, so such values are handed back for the
    // caller's range check.
    if (!std::isfinite(value))
        return value;
    const double down = std::floor(value);
    const double diff = value - down;
    if (diff > 0.5)
        return down + 1;
    if (diff < 0.5)
        return down;
    // Also holds below zero: -2.5 has down = -3, which is odd, so the result is -2.
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

qint16 ToInt16(double value)
{
    const double r = RoundHalfEven(value);
    // Written as a negated range test so that NaN fails too. Rounding comes first: 32767.4 fits,
    // 32767.5 becomes 32768 and overflows, and -32768.5 becomes -32768 and fits.
    if (!(r >= std::numeric_limits<qint16>::min() && r <= std::numeric_limits<qint16>::max()))
        throw RunError(rt::Overflow);
    return qint16(r);
}

qint32 ToInt32(double value)
{
    const double r = RoundHalfEven(value);
    if (!(r >= std::numeric_limits<qint32>::min() && r <= std::numeric_limits<qint32>::max()))
        throw RunError(rt::Overflow);
    return qint32(r);
}

double WholeNumber(const QString& text)
{
    bool ok = false;
    // Fractions are kept: "1.5" gives 1.5, and rounding is left to the caller.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw RunError(rt::TypeMismatch);
    return value;
}

qint16 ToInt16(const QString& text) { return ToInt16(LeadingNumber(text)); }
qint32 ToInt32(const QString& text) { return ToInt32(LeadingNumber(text)); }

} // namespace mdlCommon
