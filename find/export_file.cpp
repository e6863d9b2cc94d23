#include "find/export_file.h"
#include "common/cp1252.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace exportfile {

namespace {

// A line is written into room made for it at the end of the buffer: an export writes hundreds of
// thousands of lines, and a byte array grown field by field spends its time growing.

// The most bytes a text field takes: every character a doubled quote, and the two quotes.
qsizetype TextRoom(const QString& value) { return 2 * value.size() + 2; }
constexpr qsizetype kNumberRoom = 20;
constexpr qsizetype kDateRoom = 48;

char* PutBytes(char* p, const char* text, qsizetype n)
{
    std::memcpy(p, text, size_t(n));
    return p + n;
}

char* PutNumber(char* p, qint64 value) { return std::to_chars(p, p + kNumberRoom, value).ptr; }

char* PutText(char* p, const QString& value)
{
    *p++ = '"';
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            *p++ = cp1252::encode(QString(c)).at(0);   // one byte a character
        else if (u == '"')
            p = PutBytes(p, "\"\"", 2);
        else if (u == '\r' || u == '\n')
            *p++ = ' ';
        else
            *p++ = char(u);
    }
    *p++ = '"';
    return p;
}

char* PutDate(char* p, const QDateTime& value)
{
    if (!value.isValid())
        return PutBytes(p, "##", 2);
    int year = 0, month = 0, day = 0;
    value.date().getDate(&year, &month, &day);
    const QTime t = value.time();
    if (year < 0 || year > 9999) {
        const int n = t == QTime(0, 0)
                          ? std::snprintf(p, kDateRoom, "#%04d-%02d-%02d#", year, month, day)
                          : std::snprintf(p, kDateRoom, "#%04d-%02d-%02d %02d:%02d:%02d#", year, month, day,
                                          t.hour(), t.minute(), t.second());
        return p + n;
    }
    auto put = [&p](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            p[i] = char('0' + value % 10);
        p += digits;
    };
    *p++ = '#';
    put(year, 4);
    *p++ = '-';
    put(month, 2);
    *p++ = '-';
    put(day, 2);
    if (t != QTime(0, 0)) {
        *p++ = ' ';
        put(t.hour(), 2);
        *p++ = ':';
        put(t.minute(), 2);
        *p++ = ':';
        put(t.second(), 2);
    }
    *p++ = '#';
    return p;
}

// Room for `room` more bytes at the end of `out`, and the end of what was written in it.
char* MakeRoom(QByteArray& out, qsizetype room)
{
    const qsizetype at = out.size();
    out.resize(at + room);
    return out.data() + at;
}

void EndAt(QByteArray& out, const char* end) { out.truncate(end - out.constData()); }

} // namespace

void AppendImgLine(QByteArray& out, const mdlDataAccess::ImageRec& image)
{
    char* p = MakeRoom(out, 16 + kNumberRoom + kDateRoom + TextRoom(image.Size) + TextRoom(image.Type));
    p = PutBytes(p, "\"IMG\",", 6);
    p = PutNumber(p, image.ImageNo);
    *p++ = ',';
    p = PutDate(p, image.EntryDate);
    *p++ = ',';
    p = PutText(p, image.Size);
    *p++ = ',';
    p = PutText(p, image.Type);
    EndAt(out, PutBytes(p, "\r\n", 2));
}

QByteArray ImgLine(const mdlDataAccess::ImageRec& image)
{
    QByteArray out;
    AppendImgLine(out, image);
    return out;
}

void AppendInfLine(QByteArray& out, qint32 imageNumber, const mdlDataAccess::InfoRec& entry)
{
    const QString* texts[] = {&entry.Heat, &entry.Part, &entry.PO, &entry.Vend, &entry.Mfg};
    qsizetype room = 16 + kNumberRoom + kDateRoom;
    for (const QString* text : texts)
        room += 1 + TextRoom(*text);
    char* p = PutBytes(MakeRoom(out, room), "\"INF\",", 6);
    p = PutNumber(p, imageNumber);
    for (const QString* text : texts) {
        *p++ = ',';
        p = PutText(p, *text);
    }
    *p++ = ',';
    p = PutDate(p, entry.EntryDate);
    EndAt(out, PutBytes(p, "\r\n", 2));
}

QByteArray InfLine(qint32 imageNumber, const mdlDataAccess::InfoRec& entry)
{
    QByteArray out;
    AppendInfLine(out, imageNumber, entry);
    return out;
}

} // namespace exportfile
