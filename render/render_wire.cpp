/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, with UTF-16 as the middle form: UTF-8
 * bound for a file is decoded to units first, then mapped unit by unit through the code page
 * table. No function keeps state or reports failure; malformed UTF-8 shows only as U+FFFD in the
 * result.
 */
#include "render/render_wire.h"
#include "platform/sys/cp1252_table.h"

namespace img::detail {

std::u16string utf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Continuation bytes the lead byte calls for; -1 for a byte that cannot start a character.
        const int more = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        char32_t c = more == 0 ? b : more == 1 ? b & 0x1F : more == 2 ? b & 0x0F : b & 0x07;
        bool whole = more >= 0 && i + size_t(more) < s.size();
        for (int k = 1; whole && k <= more; ++k) {
            const auto next = static_cast<unsigned char>(s[i + size_t(k)]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        // The test of whole comes first, as it keeps least from being indexed with -1. An overlong
        // form such as C0 80 decodes to 0, below 0x80, and is refused.
        if (!whole || c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\uFFFD';
            // One byte only, so that E2 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, which gives D83D and DE00.
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += size_t(more) + 1;
    }
    return out;
}

std::string utf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A surrogate without its partner is not joined and comes out as three bytes, which utf16
        // would refuse.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        } else {
            out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                    char(0x80 | (c & 0x3F))};
        }
    }
    return out;
}

std::string fileTextFromUtf8(std::string_view text)
{
    const std::u16string units = utf16(text);
    // A character above U+FFFF is two units, so it takes two bytes here.
    std::string out(units.size(), '\0');
    for (size_t i = 0; i < units.size(); ++i)
        out[i] = cp1252::byteOf(units[i]);
    return out;
}

std::u16string utf16FromFileText(std::string_view bytes)
{
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = cp1252::codePoint(static_cast<unsigned char>(bytes[i]));
    return out;
}

} // namespace img::detail
