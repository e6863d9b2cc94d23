#include "platform/image/page_scaling.h"

#include <array>
#include <vector>

namespace img {
namespace {

// Set bits of each byte value (a table: the machine may have no population count instruction).
constexpr std::array<uchar, 256> kBits = [] {
    std::array<uchar, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int b = v; b; b >>= 1)
            t[size_t(v)] = uchar(t[size_t(v)] + (b & 1));
    return t;
}();

// Black pixels among the first `x` pixels of a row, with `prefix` the black count before each
// byte and `msbFirst` the bit order.
inline int blackBefore(const uchar* row, const std::vector<int>& prefix, int x, bool msbFirst, uchar blackMask)
{
    const int byte = x >> 3, bits = x & 7;
    if (bits == 0)
        return prefix[size_t(byte)];
    const uchar keep = msbFirst ? uchar(0xff << (8 - bits)) : uchar(0xff >> (8 - bits));
    return prefix[size_t(byte)] + kBits[uchar((row[byte] ^ blackMask) & keep)];
}

} // namespace

QImage scaledForScreen(const QImage& page, QSize size)
{
    const bool mono = page.format() == QImage::Format_Mono || page.format() == QImage::Format_MonoLSB;
    if (!mono || size.isEmpty() || size.width() > page.width() || size.height() > page.height())
        return page.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const int w = page.width(), h = page.height(), tw = size.width(), th = size.height();
    const bool msbFirst = page.format() == QImage::Format_Mono;
    // which bit value is black: the darker of the two table entries (without a table, 0 is black)
    const QRgb c0 = page.colorCount() > 0 ? page.color(0) : qRgb(0, 0, 0);
    const QRgb c1 = page.colorCount() > 1 ? page.color(1) : qRgb(255, 255, 255);
    const uchar blackMask = qGray(c1) < qGray(c0) ? 0x00 : 0xff;   // xor that makes black bits 1

    std::vector<int> x0(size_t(tw) + 1);
    for (int tx = 0; tx <= tw; ++tx)
        x0[size_t(tx)] = int(qint64(tx) * w / tw);
    const int bytes = (w + 7) / 8;
    std::vector<int> prefix(size_t(bytes) + 1);
    std::vector<int> black(static_cast<size_t>(tw));

    QImage out(size, QImage::Format_Grayscale8);
    const uchar lastMask = uchar(w % 8 == 0 ? 0xff : (msbFirst ? 0xff << (8 - w % 8) : 0xff >> (8 - w % 8)));
    for (int ty = 0; ty < th; ++ty) {
        const int y0 = int(qint64(ty) * h / th), y1 = int(qint64(ty + 1) * h / th);
        std::fill(black.begin(), black.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uchar* row = page.constScanLine(y);
            prefix[0] = 0;
            for (int b = 0; b < bytes; ++b) {
                const uchar v = uchar((row[b] ^ blackMask) & (b == bytes - 1 ? lastMask : 0xff));
                prefix[size_t(b) + 1] = prefix[size_t(b)] + kBits[v];
            }
            int before = 0;
            for (int tx = 0; tx < tw; ++tx) {
                const int after = blackBefore(row, prefix, x0[size_t(tx) + 1], msbFirst, blackMask);
                black[size_t(tx)] += after - before;
                before = after;
            }
        }
        uchar* line = out.scanLine(ty);
        const int rows = y1 - y0;
        for (int tx = 0; tx < tw; ++tx) {
            const int area = rows * (x0[size_t(tx) + 1] - x0[size_t(tx)]);
            line[tx] = uchar(area > 0 ? 255 - (255 * black[size_t(tx)] + area / 2) / area : 255);
        }
    }
    return out;
}

} // namespace img
