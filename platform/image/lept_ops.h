#pragma once
// Page operations done by Leptonica. Each takes a page in any QImage format and returns a new one:
// bi-level pages stay bi-level (engine form, see bilevel.h), grey pages Format_Grayscale8 and
// colour pages Format_RGB32. A null QImage means the operation failed (out of memory, or the
// Leptonica module quorva-lept.so, loaded at the first operation, could not be loaded).

#include <QImage>

namespace img::detail {

// Two colours: grey below 128 (colour by its luminance) becomes black.
QImage leptToBiLevel(const QImage& page);
// Quarter turns clockwise (1, 2 or 3); exact.
QImage leptRotateOrth(const QImage& page, int quartersClockwise);
// Any angle, clockwise positive; the page grows so that nothing is cut off, and the corners
// brought in are white or black.
QImage leptRotate(const QImage& page, double degreesClockwise, bool whiteFill);
// Straightened page and the angle found (degrees, clockwise positive; 0 when none was found).
QImage leptDeskew(const QImage& page, double* degreesFound);
// Scaled to exactly width x height pixels.
QImage leptScale(const QImage& page, int width, int height);

// Why the Leptonica module could not be loaded; "" when it was.
QString leptUnavailable();

} // namespace img::detail
