#pragma once
// Texts of a PDF's document information are literal strings: "(", ")" and "\" inside them are
// written with a backslash before them, line breaks and NUL as escapes, every other byte as it
// is (tabs included). The Keywords entry stands in the byte form other programs search for:
// CR, "/Keywords (", the escaped text, ")", NUL.

#include <QByteArray>

namespace img {

QByteArray escapePdfLiteral(const QByteArray& text);
// Undoes the escapes of a literal string's bytes (a backslash before any other byte is dropped,
// as PDF readers do).
QByteArray unescapePdfLiteral(const QByteArray& escaped);

} // namespace img
