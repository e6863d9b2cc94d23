#pragma once
// The sizes a page and a document may have, for the engine and the drawing helper alike (which
// reads TIFF files without Qt). No Qt here.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace img::detail {

// The largest page the engine holds in memory, in pixels (about 17 by 22 inches at 600 dpi).
constexpr std::int64_t kMaxPixels = 140'000'000;
inline bool pageFits(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= 1'000'000 && height <= 1'000'000 && width * height <= kMaxPixels;
}
// The most a document may hold, for the readers and for every writer alike (an append or a save
// that would go beyond them is refused, so that no document is written that cannot be read):
// pages, and the work of all its pages together in pixels, each page counted at least as a fax page however small it is (every page of a
// document costs its own decoding and conversion, whether or not it shares its data with others).
constexpr int kMaxReadPages = 32767;
// The largest document file a work copy is made of, in bytes: more than a document of
// kMaxDocumentPixels stored a bit a pixel without compression. A larger file (a sparse one among
// them) is refused by its size before a byte of a copy is written.
constexpr std::int64_t kMaxDocumentBytes = std::int64_t(2) << 30;
constexpr double kMaxDocumentPixels = 16e9;
constexpr double kLeastPagePixels = 1728.0 * 2200.0;
// A side past the largest number by a side of none is no number of pixels: such a page counts as
// more than any document may hold, as a side past the largest number by any other side does (a
// sum that is no number would pass every limit).
inline double pageWork(double width, double height)
{
    const double pixels = width * height;
    return std::isnan(pixels) ? std::numeric_limits<double>::infinity() : std::max(pixels, kLeastPagePixels);
}
// What decoding any page costs besides its pixels, counted as pixels.
constexpr double kLeastDecodePixels = 65536.0;
// Grey and colour pages take up to 8 bytes a pixel while they are decoded: a smaller limit.
constexpr std::int64_t kMaxColourPixels = 50'000'000;

// Packed rows of (width + 7) / 8 bytes, as libtiff reads and writes them.
inline int packedRowBytes(int width) { return (width + 7) / 8; }

} // namespace img::detail
