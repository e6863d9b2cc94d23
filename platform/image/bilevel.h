#pragma once
// Bi-level pages in memory: QImage::Format_Mono with the colour table {white, black}, so a set bit
// is a black pixel, rows first bit first. This is the bit order of a TIFF page in MINISWHITE, of
// CCITT data and of Leptonica's 1 bpp images, so pages move between them row by row.

#include <QImage>

#include <algorithm>

namespace img::detail {

// The largest page the engine holds in memory, in pixels (about 17 by 22 inches at 600 dpi).
constexpr qint64 kMaxPixels = 140'000'000;
inline bool pageFits(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= 1'000'000 && height <= 1'000'000 && width * height <= kMaxPixels;
}
// The most a document may hold, for the readers and for every writer alike (an append or a save
// that would go beyond them is refused, so that no document is written that cannot be read):
// pages, and the work of all its pages together in pixels, each page counted at least as a fax page however small it is (every page of a
// document costs its own decoding and conversion, whether or not it shares its data with others).
constexpr int kMaxReadPages = 32767;
constexpr double kMaxDocumentPixels = 16e9;
constexpr double kLeastPagePixels = 1728.0 * 2200.0;
inline double pageWork(double width, double height) { return std::max(width * height, kLeastPagePixels); }
// What decoding any page costs besides its pixels, counted as pixels.
constexpr double kLeastDecodePixels = 65536.0;
// Grey and colour pages take up to 8 bytes a pixel while they are decoded: a smaller limit.
constexpr qint64 kMaxColourPixels = 50'000'000;

bool isBiLevel(const QImage& image);            // Format_Mono or Format_MonoLSB
// The page in the engine's form, whatever the colour table of `mono` says is black.
QImage canonicalBiLevel(const QImage& mono);
// A white bi-level page.
QImage newBiLevel(int width, int height);
// The page's luminance, one grey byte a pixel: each colour by its weighted sum as the eye sees it
// (0.299 red, 0.587 green, 0.114 blue, of the values as stored), so that a red (255,0,0) is as
// dark as a grey of 76, and a grey page as it is. A null image when memory fails.
QImage luminance(const QImage& page);
// Grey 0 (black) / 255 (white) from an engine-form page, and back: grey below `threshold` is
// black; a colour page is taken by its luminance, so the default maps each pixel to the nearer of
// black and white.
QImage biLevelToGrey(const QImage& mono);
QImage greyToBiLevel(const QImage& grey, int threshold = 128);
// Packed rows of (width + 7) / 8 bytes, as libtiff reads and writes them.
inline int packedRowBytes(int width) { return (width + 7) / 8; }

} // namespace img::detail
