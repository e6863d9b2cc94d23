#pragma once
// The Windows-1252 code page's characters above Latin-1's controls, for the code that reads such
// text without Qt (cp1252.h has the conversions).

namespace cp1252 {

// Code points of bytes 0x80..0x9F; 0 where the code page leaves the byte undefined (the byte then
// stands for the control character of the same number).
inline constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// One byte's character.
constexpr char16_t codePoint(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F && kHigh[byte - 0x80] ? kHigh[byte - 0x80] : char16_t(byte);
}

// One UTF-16 unit's byte: "?" for a character the code page cannot hold.
constexpr char byteOf(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return char(unit);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == unit || (kHigh[i] == 0 && unit == 0x80 + i))
            return char(0x80 + i);
    return '?';
}

} // namespace cp1252
