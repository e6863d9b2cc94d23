#include "platform/image/bilevel.h"

#include <array>
#include <cstring>

namespace img::detail {
namespace {

const QList<QRgb>& engineTable()
{
    static const QList<QRgb> table{qRgb(255, 255, 255), qRgb(0, 0, 0)};
    return table;
}

// For each byte of a bi-level row, the eight grey pixels it stands for.
const std::array<std::array<uchar, 8>, 256>& greyOfByte()
{
    static const auto lut = [] {
        std::array<std::array<uchar, 8>, 256> t{};
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k)
                t[b][k] = (b & (0x80 >> k)) ? 0 : 255;
        return t;
    }();
    return lut;
}

} // namespace

bool isBiLevel(const QImage& image)
{
    return image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
}

QImage canonicalBiLevel(const QImage& mono)
{
    QImage out = mono.format() == QImage::Format_Mono ? mono : mono.convertToFormat(QImage::Format_Mono);
    // Which bit value is the darker one; a page without a table is read as Qt reads it (0 black).
    const QRgb c0 = out.colorCount() > 0 ? out.color(0) : qRgb(0, 0, 0);
    const QRgb c1 = out.colorCount() > 1 ? out.color(1) : qRgb(255, 255, 255);
    const bool oneIsBlack = qGray(c1) < qGray(c0);
    if (oneIsBlack) {
        if (out.colorTable() != engineTable())
            out.setColorTable(engineTable());
        return out;
    }
    out.detach();
    out.invertPixels();
    out.setColorTable(engineTable());
    return out;
}

QImage newBiLevel(int width, int height)
{
    QImage out(width, height, QImage::Format_Mono);
    if (out.isNull())
        return out;
    out.setColorTable(engineTable());
    out.fill(0);
    return out;
}

QImage biLevelToGrey(const QImage& mono)
{
    const int w = mono.width(), h = mono.height();
    QImage out(w, h, QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    out.setDotsPerMeterX(mono.dotsPerMeterX());
    out.setDotsPerMeterY(mono.dotsPerMeterY());
    const auto& lut = greyOfByte();
    const int whole = w / 8, rest = w % 8;
    for (int y = 0; y < h; ++y) {
        const uchar* src = mono.constScanLine(y);
        uchar* dst = out.scanLine(y);
        for (int i = 0; i < whole; ++i, dst += 8)
            std::memcpy(dst, lut[src[i]].data(), 8);
        if (rest)
            std::memcpy(dst, lut[src[whole]].data(), size_t(rest));
    }
    return out;
}

QImage luminance(const QImage& page)
{
    if (page.format() == QImage::Format_Grayscale8)
        return page;
    // Qt's own conversion to grey weighs the colours as light, not as they look: a full red comes
    // out at 127 or 128, on the white side of the middle.
    const QImage rgb = page.format() == QImage::Format_RGB32 ? page : page.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width(), h = rgb.height();
    QImage out(w, h, QImage::Format_Grayscale8);
    if (rgb.isNull() || out.isNull())
        return {};
    out.setDotsPerMeterX(page.dotsPerMeterX());
    out.setDotsPerMeterY(page.dotsPerMeterY());
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < w; ++x)
            dst[x] = uchar((qRed(src[x]) * 299 + qGreen(src[x]) * 587 + qBlue(src[x]) * 114 + 500) / 1000);
    }
    return out;
}

namespace {

// A colour page straight to bi-level: black where the luminance is below `threshold`, as
// greyToBiLevel(luminance(page)) makes it, without the grey page in between.
QImage colourToBiLevel(const QImage& page, int threshold)
{
    const int w = page.width(), h = page.height();
    QImage out = newBiLevel(w, h);
    if (out.isNull())
        return out;
    out.setDotsPerMeterX(page.dotsPerMeterX());
    out.setDotsPerMeterY(page.dotsPerMeterY());
    // (r * 299 + g * 587 + b * 114 + 500) / 1000 < threshold, without the division.
    const int below = threshold * 1000 - 500;
    // An RGB32 pixel is opaque by its format, whatever its top byte holds.
    const bool opaque = page.format() == QImage::Format_RGB32;
    auto dark = [&](QRgb c) {
        if (!opaque && qAlpha(c) != 255)
            c = qPremultiply(c);   // as Qt's conversion to RGB32 takes it
        return qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114 < below;
    };
    const int whole = w / 8;
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int i = 0; i < whole; ++i, src += 8) {
            // Eight opaque white pixels, as most of a page is, are one white byte.
            if ((src[0] & src[1] & src[2] & src[3] & src[4] & src[5] & src[6] & src[7]) == 0xFFFFFFFFu && threshold <= 255)
                continue;
            uchar b = 0;
            for (int k = 0; k < 8; ++k)
                b |= uchar(dark(src[k])) << (7 - k);
            dst[i] = b;
        }
        for (int x = whole * 8; x < w; ++x, ++src)
            if (dark(*src))
                dst[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return out;
}

} // namespace

QImage greyToBiLevel(const QImage& grey, int threshold)
{
    if (grey.format() == QImage::Format_RGB32 || grey.format() == QImage::Format_ARGB32)
        return colourToBiLevel(grey, threshold);
    const QImage g = luminance(grey);
    if (g.isNull())
        return {};
    const int w = g.width(), h = g.height();
    QImage out = newBiLevel(w, h);
    if (out.isNull())
        return out;
    out.setDotsPerMeterX(grey.dotsPerMeterX());
    out.setDotsPerMeterY(grey.dotsPerMeterY());
    const int whole = w / 8, rest = w % 8;
    for (int y = 0; y < h; ++y) {
        const uchar* src = g.constScanLine(y);
        uchar* dst = out.scanLine(y);
        for (int i = 0; i < whole; ++i, src += 8) {
            quint64 eight;
            std::memcpy(&eight, src, 8);
            if (eight == ~quint64(0) && threshold <= 255)
                continue;   // eight white pixels, as most of a page is
            uchar b = 0;
            for (int k = 0; k < 8; ++k)
                b |= uchar(src[k] < threshold) << (7 - k);
            dst[i] = b;
        }
        if (rest) {
            uchar b = 0;
            for (int k = 0; k < rest; ++k)
                b |= uchar(src[k] < threshold) << (7 - k);
            dst[whole] = b;
        }
    }
    return out;
}

} // namespace img::detail
