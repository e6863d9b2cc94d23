// The drawing helper writes its answers without Qt (render/render_wire.h) for the programs to read
// with QDataStream: every kind of value it sends comes out as QDataStream writes it, byte for
// byte, and its texts convert as Qt's do (UTF-8 that is no UTF-8, characters of no code page).
#include "render/render_wire.h"
#include "platform/sys/cp1252.h"

#include <QDataStream>
#include <QIODevice>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace img::detail;

namespace {

template <typename Write>
QByteArray streamed(Write write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    write(out);
    return bytes;
}

QByteArray bytesOf(const WireOut& out) { return QByteArray::fromStdString(out.bytes()); }

// Texts as a file or a renderer may hold them: plain, past Latin-1 and past the BMP, and UTF-8
// broken in each way (a lone continuation, a sequence cut short or ended early, an overlong one, a
// surrogate, one past Unicode).
const std::string kTexts[] = {"",
                              "page 3 of 7",
                              "M\xC3\xBCller \xE2\x82\xAC 12 \xE2\x80\x93 \xE4\xB8\xAD \xF0\x9F\x98\x80",
                              "\x80 lone",
                              "cut \xE2\x82",
                              "ended \xE2\x82" "A",
                              "overlong \xC0\x80 \xE0\x80\x80",
                              "surrogate \xED\xA0\x80",
                              "past \xF4\x90\x80\x80 \xF8\x88\x80\x80\x80",
                              std::string("nul \0 inside", 12)};

} // namespace

TEST(ImageHelperWire, NumbersFlagsAndByteArraysAreWrittenAsQDataStreamWritesThem)
{
    for (const std::int32_t v : {0, 1, -1, 500, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}) {
        WireOut out;
        out.i32(v);
        EXPECT_EQ(bytesOf(out), streamed([&](QDataStream& s) { s << qint32(v); })) << v;
    }
    for (const double v : {0.0, -0.0, 0.1, 1.9e9, 16e9, 1e300, std::numeric_limits<double>::infinity()}) {
        WireOut out;
        out.f64(v);
        EXPECT_EQ(bytesOf(out), streamed([&](QDataStream& s) { s << v; })) << v;
    }
    for (const bool v : {false, true}) {
        WireOut out;
        out.boolean(v);
        EXPECT_EQ(bytesOf(out), streamed([&](QDataStream& s) { s << v; }));
    }
    // An absent byte array is a null one; a present one, empty or not, has its length.
    WireOut none;
    none.nullBytes();
    EXPECT_EQ(bytesOf(none), streamed([](QDataStream& s) { s << QByteArray(); }));
    for (const std::string& bytes : {std::string(""), std::string("Keywords"), std::string("\0\xFF\x80 raw", 7)}) {
        WireOut out;
        out.byteArray(bytes);
        EXPECT_EQ(bytesOf(out), streamed([&](QDataStream& s) { s << QByteArray(bytes.data(), qsizetype(bytes.size())); }))
            << bytes;
    }
}

TEST(ImageHelperWire, TextsAreWrittenAndConvertedAsQtDoes)
{
    WireOut none;
    none.nullText();
    EXPECT_EQ(bytesOf(none), streamed([](QDataStream& s) { s << QString(); }));
    for (const std::string& text : kTexts) {
        const QString qt = QString::fromUtf8(text.data(), qsizetype(text.size()));
        WireOut out;
        out.text(utf16(text));
        EXPECT_EQ(bytesOf(out), streamed([&](QDataStream& s) { s << qt; })) << text;
        EXPECT_EQ(QByteArray::fromStdString(utf8(utf16(text))), qt.toUtf8()) << text;
        EXPECT_EQ(QByteArray::fromStdString(fileTextFromUtf8(text)), cp1252::encode(qt)) << text;
    }
}
