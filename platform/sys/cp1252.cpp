#include "platform/sys/cp1252.h"
#include "platform/sys/cp1252_table.h"

namespace cp1252 {
namespace {

// Whether every character is one whose byte is its own code point (the code page differs from
// Latin-1 only at 0x80..0x9F): such text, nearly every file, goes through Latin-1 at once. The
// loops are kept plain so that they run over many characters at a time.
bool latin1Text(const QString& s)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    bool other = false;
    for (qsizetype i = 0; i < s.size(); ++i)
        other |= p[i] > 0xFF || char16_t(p[i] - 0x80) < 0x20;
    return !other;
}

bool latin1Bytes(const QByteArray& b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b.constData());
    bool other = false;
    for (qsizetype i = 0; i < b.size(); ++i)
        other |= (unsigned char)(p[i] - 0x80) < 0x20;
    return !other;
}

} // namespace

QByteArray encode(const QString& s)
{
    if (latin1Text(s))
        return s.toLatin1();
    QByteArray out(s.size(), Qt::Uninitialized);
    char* d = out.data();
    for (const QChar c : s)
        *d++ = byteOf(c.unicode());
    return out;
}

QChar decodeByte(char byte)
{
    return QChar(codePoint(static_cast<unsigned char>(byte)));
}

QString decode(const QByteArray& b)
{
    if (latin1Bytes(b))
        return QString::fromLatin1(b);
    QString out(b.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < b.size(); ++i)
        d[i] = decodeByte(b[i]);
    return out;
}

} // namespace cp1252
