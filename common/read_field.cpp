/*
 * Takes comma-separated fields one at a time from a device or from bytes in memory, and converts
 * them to text, number or date. Two readers follow the same field rules, one character by
 * character and one by runs of bytes, so a change to one must be matched in the other. Conversion
 * starts only after the reader has finished, so a field that fails to convert is already consumed
 * and the next call reads the one after it.
 */
#include "common/read_field.h"
#include "common/cp1252.h"
#include "common/dates.h"
#include "common/numbers.h"
#include "common/run_error.h"

namespace mdlQuorva {
namespace {

constexpr qint32 InputPastEndOfFile = 62;

QChar readChar(QIODevice& file)
{
    char c = 0;
    if (!file.getChar(&c))
        throw RunError(InputPastEndOfFile);
    return cp1252::decodeByte(c);
}

QString readFieldText(QIODevice& in)
{
    QString text;
    QChar c = readChar(in);
    if (c == ',')
        return text;
    if (c == '\r') {
        readChar(in);   // its line feed
        return text;
    }
    // A quote or number sign delimits only as the first character: in 5"x it is plain text.
    QChar delimiter = ',';
    if (c == '"' || c == '#')
        delimiter = c;
    else
        text += c;
    for (;;) {
        c = readChar(in);
        if (c == delimiter) {
            // The character after a closing delimiter decides: a comma ends the field, a CR ends
            // the line too, anything else joins the text. So "a""b" gives a"b, the second quote
            // being the one kept.
            if (delimiter != ',')
                c = readChar(in);
            if (c == ',')
                return text;
        }
        // A CR ends the field even before the closing delimiter, so a quoted text cannot span
        // lines.
        if (c == '\r') {
            readChar(in);
            return text;
        }
        text += c;
    }
}

// The same field from bytes in memory: the runs of the field's own bytes are found, then decoded
// in one go.
QString readFieldText(FieldLine& in)
{
    const char* bytes = in.bytes.data();
    const qsizetype size = in.bytes.size();
    auto next = [&] {
        if (in.at >= size)
            throw RunError(InputPastEndOfFile);
        return bytes[in.at++];
    };
    QString text;
    qsizetype from = in.at;   // the run of the field's bytes read since
    auto take = [&](qsizetype end) {
        const qsizetype had = text.size();
        text.resize(had + end - from);
        QChar* out = text.data() + had;
        for (qsizetype i = from; i < end; ++i)
            *out++ = cp1252::decodeByte(bytes[i]);
    };
    char c = next();
    if (c == ',')
        return text;
    if (c == '\r') {
        next();   // its line feed
        return text;
    }
    char delimiter = ',';
    if (c == '"' || c == '#') {
        delimiter = c;
        from = in.at;
    }
    for (;;) {
        c = next();
        if (c == delimiter) {
            // next() has moved past the delimiter, so in.at - 1 leaves it out. For "a""b", the
            // runs are bytes 1 to 1 and 3 to 4, giving a and then "b.
            take(in.at - 1);
            if (delimiter != ',')
                c = next();
            if (c == ',')
                return text;
            from = in.at - 1;   // the character after a closing delimiter is the field's
        }
        if (c == '\r') {
            take(in.at - 1);
            next();
            return text;
        }
    }
}

template <typename In>
void readDate(QDateTime& target, In& in)
{
    // The target keeps its old value when this throws.
    const auto date = mdlCommon::TextToDate(readFieldText(in));
    if (!date)
        throw RunError(rt::TypeMismatch);
    target = *date;
}

} // namespace

QString ReadFieldText(QIODevice& file) { return readFieldText(file); }
QString ReadFieldText(FieldLine& line) { return readFieldText(line); }

void ReadField(QString& target, QIODevice& file) { target = readFieldText(file); }
void ReadField(QString& target, FieldLine& line) { target = readFieldText(line); }

void ReadField(qint32& target, QIODevice& file) { target = mdlCommon::ToInt32(readFieldText(file)); }
void ReadField(qint32& target, FieldLine& line)
{
    // One to nine ASCII digits alone (the export file's numbers) are that number under the
    // general rules too.
    const QString text = readFieldText(line);
    // Nine digits reach at most 999,999,999, below the qint32 limit of 2,147,483,647, so the sum
    // cannot overflow.
    if (text.size() >= 1 && text.size() <= 9) {
        qint32 value = 0;
        for (const QChar c : text) {
            // The digits summed so far are dropped and the whole text is converted afresh.
            if (c < u'0' || c > u'9')
                return void(target = mdlCommon::ToInt32(text));
            value = value * 10 + (c.unicode() - u'0');
        }
        target = value;
        return;
    }
    target = mdlCommon::ToInt32(text);
}

void ReadField(QDateTime& target, QIODevice& file) { readDate(target, file); }
void ReadField(QDateTime& target, FieldLine& line) { readDate(target, line); }

} // namespace mdlQuorva
