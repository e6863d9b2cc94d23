#pragma once
// The helper's answers in the form the programs read them with QDataStream (its default version
// and byte order: numbers big-endian, a double in eight bytes, a text in UTF-16 after its length
// in bytes, a byte array after its length, a null text or byte array as the length 0xFFFFFFFF, a
// list after its count), written without Qt for the helper's TIFF side and its PDF side alike.
// Internal to quorva-render.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace img::detail {

class WireOut {
public:
    WireOut& u32(std::uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            m_bytes += char((v >> shift) & 0xFF);
        return *this;
    }
    WireOut& i32(std::int32_t v) { return u32(std::uint32_t(v)); }
    WireOut& f64(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u32(std::uint32_t(bits >> 32));
        return u32(std::uint32_t(bits));
    }
    WireOut& boolean(bool v)
    {
        m_bytes += char(v ? 1 : 0);
        return *this;
    }
    WireOut& nullBytes() { return u32(0xFFFFFFFFu); }
    WireOut& byteArray(std::string_view bytes)
    {
        u32(std::uint32_t(bytes.size()));
        m_bytes += bytes;
        return *this;
    }
    // A null text, or one of UTF-16 units.
    WireOut& nullText() { return u32(0xFFFFFFFFu); }
    WireOut& text(std::u16string_view units)
    {
        u32(std::uint32_t(units.size() * 2));
        for (const char16_t unit : units)
            m_bytes += {char(unit >> 8), char(unit & 0xFF)};
        return *this;
    }
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// UTF-8 as UTF-16 (a byte of no character read as U+FFFD).
std::u16string utf16(std::string_view utf8);
// Text of a file (Windows-1252) as UTF-16.
std::u16string utf16FromFileText(std::string_view bytes);
// UTF-16 (whole pairs) as UTF-8.
std::string utf8(std::u16string_view units);
// UTF-8 as text of a file: each UTF-16 unit of it a byte, "?" for one the code page cannot hold.
std::string fileTextFromUtf8(std::string_view utf8);

} // namespace img::detail
