#include "find/export_file.h"
#include "common/cp1252.h"
#include "common/run_error.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

namespace exportfile {

namespace {

// A line is written into room made for it at the end of the buffer: an export writes hundreds of
// thousands of lines, and a byte array grown field by field spends its time growing.

// The most bytes a text field takes: every character a doubled quote, and the two quotes.
qsizetype TextRoom(QStringView value) { return 2 * value.size() + 2; }
constexpr qsizetype kNumberRoom = 20;
constexpr qsizetype kDateRoom = 48;

char* PutBytes(char* p, const char* text, qsizetype n)
{
    std::memcpy(p, text, size_t(n));
    return p + n;
}

char* PutNumber(char* p, qint64 value) { return std::to_chars(p, p + kNumberRoom, value).ptr; }

char* PutText(char* p, QStringView value)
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

// The most bytes a text in UTF-8 takes: it has no more characters than bytes.
qsizetype TextRoom(QByteArrayView utf8) { return 2 * utf8.size() + 2; }

// A text in UTF-8 written as PutText writes it decoded; one in ASCII, as most are, byte by byte.
char* PutText(char* p, QByteArrayView utf8)
{
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) >= 0x80; }))
        return PutText(p, QString::fromUtf8(utf8.data(), utf8.size()));
    *p++ = '"';
    for (const char c : utf8) {
        if (c == '"')
            p = PutBytes(p, "\"\"", 2);
        else if (c == '\r' || c == '\n')
            *p++ = ' ';
        else
            *p++ = c;
    }
    *p++ = '"';
    return p;
}

// A value that is no date has no form the import reads back: it stops the line before any of it
// is written.
void CheckDate(const QDateTime& value)
{
    if (!value.isValid())
        throw RunError(rt::TypeMismatch);
}

char* PutDate(char* p, const QDateTime& value)
{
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
    CheckDate(image.EntryDate);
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

namespace {

template <typename Text>
void appendInfLine(QByteArray& out, qint32 imageNumber, const std::array<Text, 5>& texts, const QDateTime& entryDate)
{
    CheckDate(entryDate);
    qsizetype room = 16 + kNumberRoom + kDateRoom;
    for (const Text& text : texts)
        room += 1 + TextRoom(text);
    char* p = PutBytes(MakeRoom(out, room), "\"INF\",", 6);
    p = PutNumber(p, imageNumber);
    for (const Text& text : texts) {
        *p++ = ',';
        p = PutText(p, text);
    }
    *p++ = ',';
    p = PutDate(p, entryDate);
    EndAt(out, PutBytes(p, "\r\n", 2));
}

} // namespace

void AppendInfLine(QByteArray& out, qint32 imageNumber, const mdlDataAccess::InfoRec& entry)
{
    const std::array<QStringView, 5> texts{entry.Heat, entry.Part, entry.PO, entry.Vend, entry.Mfg};
    appendInfLine(out, imageNumber, texts, entry.EntryDate);
}

void AppendInfLine(QByteArray& out, qint32 imageNumber, const std::array<QByteArrayView, 5>& texts,
                   const QDateTime& entryDate)
{
    appendInfLine(out, imageNumber, texts, entryDate);
}

QByteArray InfLine(qint32 imageNumber, const mdlDataAccess::InfoRec& entry)
{
    QByteArray out;
    AppendInfLine(out, imageNumber, entry);
    return out;
}

namespace {

// The number a record line names: its second field, after the quoted kind; none for any other line.
std::optional<qint64> RecordNumber(QByteArrayView line)
{
    if (!line.startsWith('"'))
        return std::nullopt;
    const qsizetype kindEnd = line.indexOf('"', 1);
    if (kindEnd < 0 || kindEnd + 1 >= line.size() || line[kindEnd + 1] != ',')
        return std::nullopt;
    qint64 value = 0;
    qsizetype at = kindEnd + 2;
    const qsizetype first = at;
    for (; at < line.size() && at - first < 12 && line[at] >= '0' && line[at] <= '9'; ++at)
        value = value * 10 + (line[at] - '0');
    if (at == first || at >= line.size() || line[at] != ',')
        return std::nullopt;
    return value;
}

} // namespace

QByteArray WithoutDocuments(const QByteArray& content, std::span<const qint32> numbers)
{
    QByteArray out;
    out.reserve(content.size());
    for (qsizetype from = 0; from < content.size();) {
        qsizetype end = content.indexOf('\n', from);
        end = end < 0 ? content.size() : end + 1;
        const QByteArrayView line = QByteArrayView(content).sliced(from, end - from);
        from = end;
        const std::optional<qint64> number = RecordNumber(line);
        if (!number || !std::binary_search(numbers.begin(), numbers.end(), *number))
            out.append(line);
    }
    return out;
}

} // namespace exportfile
