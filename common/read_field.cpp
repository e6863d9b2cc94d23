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

QChar readChar(FieldLine& line)
{
    if (line.at >= line.bytes.size())
        throw RunError(InputPastEndOfFile);
    return cp1252::decodeByte(line.bytes[line.at++]);
}

template <typename In>
QString readFieldText(In& in)
{
    QString text;
    QChar c = readChar(in);
    if (c == ',')
        return text;
    if (c == '\r') {
        readChar(in);   // its line feed
        return text;
    }
    QChar delimiter = ',';
    if (c == '"' || c == '#')
        delimiter = c;
    else
        text += c;
    for (;;) {
        c = readChar(in);
        if (c == delimiter) {
            if (delimiter != ',')
                c = readChar(in);
            if (c == ',')
                return text;
        }
        if (c == '\r') {
            readChar(in);
            return text;
        }
        text += c;
    }
}

template <typename In>
void readDate(QDateTime& target, In& in)
{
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
void ReadField(qint32& target, FieldLine& line) { target = mdlCommon::ToInt32(readFieldText(line)); }

void ReadField(QDateTime& target, QIODevice& file) { readDate(target, file); }
void ReadField(QDateTime& target, FieldLine& line) { readDate(target, line); }

} // namespace mdlQuorva
