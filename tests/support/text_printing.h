#pragma once
// Texts, text lists and byte strings as GoogleTest shows them in failure messages (in place of
// their bytes). Every test program sees these: test_support puts this header in front of each
// of their sources.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

void PrintTo(const QString& s, std::ostream* os);
void PrintTo(const QStringList& l, std::ostream* os);
// Printable ASCII as it is; any other byte as \xNN.
void PrintTo(const QByteArray& b, std::ostream* os);

// A literal compared with a text or byte string is shown as text (GoogleTest shows a character
// pointer compared with anything but its own string types as an address).
#include <gtest/gtest-printers.h>

namespace testing::internal {
template <typename CharType>
struct LiteralBesideText {
    static std::string Format(CharType* value) { return value ? '"' + std::string(value) + '"' : "NULL"; }
};
template <>
class FormatForComparison<char*, QString> : public LiteralBesideText<char> {};
template <>
class FormatForComparison<const char*, QString> : public LiteralBesideText<const char> {};
template <>
class FormatForComparison<char*, QByteArray> : public LiteralBesideText<char> {};
template <>
class FormatForComparison<const char*, QByteArray> : public LiteralBesideText<const char> {};
} // namespace testing::internal
