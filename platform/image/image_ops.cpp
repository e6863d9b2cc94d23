// The page operations of ImageDocument: colours, turning, straightening, sizes.
#include "platform/image/bilevel.h"
#include "platform/image/image_document_impl.h"
#include "platform/image/lept_ops.h"

#include <cstring>

namespace img {
namespace {

Status noImage() { return Status::fail(Failure::NoImage, "There is no image"); }
// Null results from the image helpers carry no reason, so callers come here for the text. A reason
// given by leptUnavailable() goes first, and the memory text is used only when that is empty; both
// are reported as TooLarge.
Status outOfMemory()
{
    if (const QString missing = detail::leptUnavailable(); !missing.isEmpty())
        return Status::fail(Failure::TooLarge, missing);
    return Status::fail(Failure::TooLarge, "Not enough memory for the image");
}

} // namespace

// Judged by the pixel format alone, never by the colours in use: an RGB32 page that holds only
// greys still counts as 16777216.
int ImageDocument::imageColors() const
{
    const QImage& image = d->image;
    if (image.isNull())
        return 0;
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 2;
    case QImage::Format_Indexed8: return image.colorCount();
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16: return 256;
    default: return 16777216;
    }
}

Status ImageDocument::reduceToBiLevel()
{
    if (!hasImage())
        return noImage();
    // Returning before replaceImage() matters here: the stored G4 data survives, so an unchanged
    // page can still be saved without encoding it again.
    if (detail::isBiLevel(d->image))
        return Status::success();
    const QImage mono = detail::leptToBiLevel(d->image);
    if (mono.isNull())
        return outOfMemory();
    replaceImage(mono);
    return Status::success();
}

Status ImageDocument::invert()
{
    if (!hasImage())
        return noImage();
    // In an indexed image inverting would flip the table indexes (3 becomes 252) and not the
    // colours they stand for, so it is turned into RGB first.
    QImage image = d->image.format() == QImage::Format_Indexed8 ? d->image.convertToFormat(QImage::Format_RGB32) : d->image;
    image.invertPixels();
    replaceImage(image);
    return Status::success();
}

QColor ImageDocument::paletteColor(int index) const
{
    if (!detail::isBiLevel(d->image) || index < 0 || index > 1)
        return {};
    if (index < d->image.colorCount())
        return QColor::fromRgb(d->image.color(index));
    // A table too short for the index is read as black for 0 and white for 1, the same pair
    // setPaletteColor() starts from.
    return index == 0 ? QColor(Qt::black) : QColor(Qt::white);
}

Status ImageDocument::setPaletteColor(int index, const QColor& colour)
{
    if (!detail::isBiLevel(d->image))
        return Status::fail(Failure::InvalidValue, "The image has no palette");
    if (index < 0 || index > 1 || !colour.isValid())
        return Status::fail(Failure::InvalidValue, QString("There is no palette entry %1").arg(index));
    QImage image = d->image;
    QList<QRgb> table = image.colorTable();
    // Both entries must exist before one is set; with an empty table, index 1 would lie past its
    // end.
    if (table.size() < 2)
        table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    table[index] = colour.rgb();
    image.setColorTable(table);
    replaceImage(image);
    return Status::success();
}

Status ImageDocument::rotate(int hundredthsCounterClockwise, const QColor& fill)
{
    if (!hasImage())
        return noImage();
    // In C++ the remainder keeps the sign of the dividend, hence the second step: -9000 stays
    // -9000, plus 36000 is 27000. A full turn such as 36000 ends as 0 and leaves the image alone.
    const int angle = ((hundredthsCounterClockwise % 36000) + 36000) % 36000;
    if (angle == 0)
        return Status::success();
    QImage turned;
    if (angle % 9000 == 0) {
        // 9000 gives 3 clockwise quarters, 18000 gives 2 and 27000 gives 1; 0 has already
        // returned, so 4 cannot occur.
        turned = detail::leptRotateOrth(d->image, 4 - angle / 9000);   // counter-clockwise as clockwise quarters
        // After a quarter turn rows have become columns, so a 204 x 98 dpi page is now 98 x 204. A
        // half turn keeps the axes, and a failed turn must not touch the resolution.
        if (!turned.isNull() && angle != 18000)
            std::swap(d->xdpi, d->ydpi);
    } else {
        // The helper is given clockwise degrees, so 4500 is passed as -45.0. The last argument
        // picks the lighter corner filling from a grey value of 128 upwards.
        turned = detail::leptRotate(d->image, -angle / 100.0, qGray(fill.rgb()) >= 128);
    }
    if (turned.isNull())
        return outOfMemory();
    replaceImage(turned);
    return Status::success();
}

Status ImageDocument::deskew(double* degreesFound)
{
    if (!hasImage())
        return noImage();
    const QImage straight = detail::leptDeskew(d->image, degreesFound);
    if (straight.isNull())
        return outOfMemory();
    replaceImage(straight);
    return Status::success();
}

// The resolution is not adjusted, so the printed size changes with the pixels: 1728 pixels at 200
// dpi are 8.64 inches, and scaled to 864 they are 4.32. A caller who wants the old size must call
// setResolution() as well.
Status ImageDocument::scale(int width, int height)
{
    if (!hasImage())
        return noImage();
    if (!detail::pageFits(width, height))
        return Status::fail(Failure::InvalidValue, QString("Cannot scale to %1 x %2").arg(width).arg(height));
    if (width == d->image.width() && height == d->image.height())
        return Status::success();
    const QImage scaled = detail::leptScale(d->image, width, height);
    if (scaled.isNull())
        return outOfMemory();
    replaceImage(scaled);
    return Status::success();
}

Status ImageDocument::crop(const QRect& area)
{
    if (!hasImage())
        return noImage();
    // An area reaching past the edges is cut to the image: 100 x 300 from the top of a 100 x 200
    // page keeps the whole page, which then returns unchanged with its stored data.
    const QRect kept = area.intersected(d->image.rect());
    if (kept.isEmpty())
        return Status::fail(Failure::InvalidValue, "The area lies outside the image");
    if (kept == d->image.rect())
        return Status::success();
    if (kept.left() == 0 && kept.width() == d->image.width()) {
        // Whole rows (a page cut to its length): copied row block by row block, which QImage::copy
        // does pixel by pixel for bi-level images.
        const QImage& from = d->image;
        QImage rows(kept.width(), kept.height(), from.format());
        if (rows.isNull())
            return outOfMemory();
        // A new QImage takes neither colour table nor dots per metre from the source. Without the
        // table, a page whose bit 0 shows white could come out reversed.
        rows.setColorTable(from.colorTable());
        rows.setDotsPerMeterX(from.dotsPerMeterX());
        rows.setDotsPerMeterY(from.dotsPerMeterY());
        // Rows may be padded differently in the two images, so the shorter row length is copied;
        // the longer could run past the end of a row.
        const qsizetype n = std::min(rows.bytesPerLine(), from.bytesPerLine());
        for (int y = 0; y < kept.height(); ++y)
            std::memcpy(rows.scanLine(y), from.constScanLine(kept.top() + y), size_t(n));
        replaceImage(rows);
        return Status::success();
    }
    replaceImage(d->image.copy(kept));
    return Status::success();
}

Status ImageDocument::newImage(int width, int height, ImageKind kind, double dpi)
{
    if (!detail::pageFits(width, height))
        return Status::fail(Failure::InvalidValue, QString("Cannot make an image of %1 x %2").arg(width).arg(height));
    QImage image;
    switch (kind) {
    case ImageKind::BiLevel: image = detail::newBiLevel(width, height); break;
    case ImageKind::Grey: image = QImage(width, height, QImage::Format_Grayscale8); break;
    case ImageKind::Colour: image = QImage(width, height, QImage::Format_RGB32); break;
    }
    if (image.isNull())
        return outOfMemory();
    // The pixels of a fresh QImage are undefined until filled. The bi-level page is left out and
    // relies on newBiLevel() for its content.
    if (kind != ImageKind::BiLevel)
        image.fill(Qt::white);
    replaceImage(image);
    // Set after replaceImage(), which keeps the previous image's resolution. A dpi of 0 or less
    // becomes 200.
    d->xdpi = d->ydpi = dpi > 0 ? dpi : 200;
    return Status::success();
}

} // namespace img
