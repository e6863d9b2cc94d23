#pragma once
// Bi-level pages in memory: QImage::Format_Mono with the colour table {white, black}, so a set bit
// is a black pixel, rows first bit first. This is the bit order of a TIFF page in MINISWHITE, of
// CCITT data and of Leptonica's 1 bpp images, so pages move between them row by row.

#include "platform/image/page_limits.h"

#include <QImage>

#include <algorithm>

namespace img::detail {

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

} // namespace img::detail
