/*
 * Writes strings, string lists and byte arrays to a stream in quotes, the list through the string
 * overload.
 */
#include "tests/support/text_printing.h"

void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[';
    for (qsizetype i = 0; i < l.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(l[i], os);
    }
    *os << ']';
}

void PrintTo(const QByteArray& b, std::ostream* os)
{
    static const char hex[] = "0123456789abcdef";
    *os << '"';
    for (const char c : b) {
        // Unsigned, so that a byte from 0x80 up gives valid indexes: 0xe9 becomes \xe9.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\')
            *os << c;
        else
            *os << "\\x" << hex[u >> 4] << hex[u & 15];
    }
    *os << '"';
}
