#pragma once
// Between the page operations of lept_ops.h and the Leptonica module (quorva-lept.so, the only
// code that sees Leptonica). Internal.

#include <QImage>

namespace img::detail {

struct LeptModule {
    QImage (*toBiLevel)(const QImage& page);
    QImage (*rotateOrth)(const QImage& page, int quartersClockwise);
    QImage (*rotate)(const QImage& page, double degreesClockwise, bool whiteFill);
    QImage (*deskew)(const QImage& page, double* degreesFound);
    QImage (*scale)(const QImage& page, int width, int height);
};

} // namespace img::detail
