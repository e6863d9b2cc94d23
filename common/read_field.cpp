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

} // namespace

QString ReadFieldText(QIODevice& file)
{
    QString text;
    QChar c = readChar(file);
    if (c == ',')
        return text;
    if (c == '\r') {
        readChar(file);   // its line feed
        return text;
    }
    QChar delimiter = ',';
    if (c == '"' || c == '#')
        delimiter = c;
    else
        text += c;
    for (;;) {
        c = readChar(file);
        if (c == delimiter) {
            if (delimiter != ',')
                c = readChar(file);
            if (c == ',')
                return text;
        }
        if (c == '\r') {
            readChar(file);
            return text;
        }
        text += c;
    }
}

void ReadField(QString& target, QIODevice& file) { target = ReadFieldText(file); }

void ReadField(qint32& target, QIODevice& file) { target = mdlCommon::ToInt32(ReadFieldText(file)); }

void ReadField(QDateTime& target, QIODevice& file)
{
    const auto date = mdlCommon::TextToDate(ReadFieldText(file));
    if (!date)
        throw RunError(rt::TypeMismatch);
    target = *date;
}

} // namespace mdlQuorva
