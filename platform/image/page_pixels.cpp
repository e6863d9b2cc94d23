// The pixel half of the engine's readers and writers: pages decoded into Qt's images, reduced to
// two colours and encoded as G4. Kept apart from the file half (tiff_io.cpp, pdf_reader.cpp,
// stored_document.cpp) so that a process that only carries stored G4 pages over links no image
// classes of Qt (see SourceDocument::open).
#include "platform/image/bilevel.h"
#include "platform/image/lept_ops.h"
#include "platform/image/reader_impl.h"
#include "platform/image/stored_document.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace img::detail {
namespace {

// The current directory's bi-level image, decoded straight into a new page: every row is written
// by the decoder, so the page is not cleared first. A null image when the data is damaged.
QImage readBiLevel(TIFF* tif, uint32_t w, uint32_t h, bool zeroIsBlack)
{
    QImage image(int(w), int(h), QImage::Format_Mono);
    if (image.isNull())
        return image;
    image.setColorTable(zeroIsBlack ? QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}
                                    : QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const qsizetype row = packedRowBytes(int(w)), stride = image.bytesPerLine();
    if (TIFFScanlineSize64(tif) != uint64_t(row))
        return {};
    if (row == stride && TIFFNumberOfStrips(tif) == 1) {
        const tmsize_t size = tmsize_t(row) * tmsize_t(h);
        if (TIFFReadEncodedStrip(tif, 0, image.bits(), size) != size)
            return {};
    } else {
        for (uint32_t y = 0; y < h; ++y) {
            uchar* line = image.scanLine(int(y));
            if (TIFFReadScanline(tif, line, y, 0) < 0)
                return {};
            std::memset(line + row, 0, size_t(stride - row));
        }
    }
    return zeroIsBlack ? canonicalBiLevel(image) : image;
}

} // namespace

// ---- G4 pages ----

std::optional<G4Page> encodeG4(const QImage& page, double xdpi, double ydpi, QString* error)
{
    const QImage mono = canonicalBiLevel(page);
    const int w = mono.width(), h = mono.height();
    MemoryTiff file;
    file.reserve(qsizetype(w) * h / 40 + 4096);
    {
        TiffMessages messages;
        TiffHandle tif = openMemoryTiff(file, "w", messages);
        if (!tif) {
            if (error)
                *error = messages.text("cannot start a G4 page");
            return std::nullopt;
        }
        setPageFields(tif.get(), w, h, xdpi, ydpi);
        for (int y = 0; y < h; ++y)
            if (TIFFWriteScanline(tif.get(), const_cast<uchar*>(mono.constScanLine(y)), uint32_t(y), 0) < 0) {
                if (error)
                    *error = messages.text("G4 encoding failed");
                return std::nullopt;
            }
    }   // closing writes the directory
    TiffMessages messages;
    file.rewind();
    TiffHandle tif = openMemoryTiff(file, "r", messages);
    std::optional<QByteArray> strip = tif ? readRawStrip(tif.get()) : std::nullopt;
    if (!strip) {
        if (error)
            *error = messages.text("G4 encoding failed");
        return std::nullopt;
    }
    return G4Page{*strip, w, h, xdpi, ydpi};
}

QImage decodeG4(const G4Page& page, QString* error)
{
    if (!pageFits(page.width, page.height)) {
        if (error)
            *error = "the page is too large";
        return {};
    }
    // libtiff decodes G4 inside a TIFF: the page goes into a one-page file in memory.
    MemoryTiff file;
    file.reserve(page.data.size() + 1024);
    TiffMessages messages;
    {
        TiffHandle tif = openMemoryTiff(file, "w", messages);
        if (!tif || !writeTiffPage(tif.get(), TiffPageOut{page, {}}, 0)) {
            if (error)
                *error = messages.text("the page cannot be decoded");
            return {};
        }
    }
    file.rewind();
    messages.clear();
    TiffHandle tif = openMemoryTiff(file, "r", messages);
    QImage out = tif ? readBiLevel(tif.get(), uint32_t(page.width), uint32_t(page.height), false) : QImage();
    if (out.isNull() || messages.errors > 0) {
        if (error)
            *error = messages.text("the page's G4 data is damaged");
        return {};
    }
    return out;
}

std::optional<G4Page> storeForm(const QImage& page, double xdpi, double ydpi, Status* status)
{
    const QImage mono = isBiLevel(page) ? canonicalBiLevel(page) : leptToBiLevel(page);
    QString why;
    std::optional<G4Page> out = mono.isNull() ? std::nullopt : encodeG4(mono, xdpi, ydpi, &why);
    if (!out && mono.isNull() && !leptUnavailable().isEmpty())
        *status = Status::fail(Failure::NotFound, leptUnavailable());   // the page operations' module is missing
    else if (!out)
        *status = Status::fail(Failure::TooLarge, why.isEmpty() ? QString("not enough memory for the page") : why);
    return out;
}

std::optional<G4Page> recodePage(TiffReader* tiff, PdfReader* pdf, int index, int pdfDpi, Status* status)
{
    std::optional<DecodedPage> decoded = tiff ? tiff->read(index, status) : pdf->read(index, pdfDpi, status);
    if (!decoded)
        return std::nullopt;
    return storeForm(decoded->image, decoded->xdpi, decoded->ydpi, status);
}

// ---- reading pages ----

std::optional<DecodedPage> TiffReader::read(int page, Status* status)
{
    d->messages.clear();
    if (!d->select(page)) {
        *status = Status::fail(Failure::BadFormat, d->messages.text(QString("page %1 cannot be read").arg(page + 1)));
        return std::nullopt;
    }
    TIFF* tif = d->tif.get();
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 0, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (w == 0 || h == 0) {
        *status = Status::fail(Failure::BadFormat, QString("page %1 has no size").arg(page + 1));
        return std::nullopt;
    }
    if (!pageFits(w, h)) {
        *status = Status::fail(Failure::TooLarge, QString("page %1 is too large (%2 x %3)").arg(page + 1).arg(w).arg(h));
        return std::nullopt;
    }
    DecodedPage out;
    resolutionOf(tif, out.xdpi, out.ydpi);
    if (bps == 1 && spp == 1 && !TIFFIsTiled(tif)
        && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK)) {
        out.image = readBiLevel(tif, w, h, photometric == PHOTOMETRIC_MINISBLACK);
        if (out.image.isNull()) {
            *status = Status::fail(Failure::BadFormat, d->messages.text(QString("page %1 is damaged").arg(page + 1)));
            return std::nullopt;
        }
    } else {
        if (qint64(w) * qint64(h) > kMaxColourPixels) {
            *status = Status::fail(Failure::TooLarge, QString("page %1 is too large (%2 x %3)").arg(page + 1).arg(w).arg(h));
            return std::nullopt;
        }
        std::vector<uint32_t> raster(size_t(w) * size_t(h));
        if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) != 1) {
            *status = Status::fail(Failure::BadFormat, d->messages.text(QString("page %1 cannot be decoded").arg(page + 1)));
            return std::nullopt;
        }
        QImage image(int(w), int(h), QImage::Format_RGB32);
        if (image.isNull()) {
            *status = Status::fail(Failure::TooLarge, "not enough memory for the page");
            return std::nullopt;
        }
        for (uint32_t y = 0; y < h; ++y) {
            const uint32_t* s = raster.data() + size_t(y) * w;
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            for (uint32_t x = 0; x < w; ++x)
                line[x] = qRgb(int(TIFFGetR(s[x])), int(TIFFGetG(s[x])), int(TIFFGetB(s[x])));
        }
        out.image = image;
    }
    *status = Status::success();
    return out;
}

std::optional<DecodedPage> PdfReader::read(int index, int dpi, Status* status)
{
    if (index < 0 || index >= pageCount()) {
        *status = Status::fail(Failure::InvalidValue, QString("There is no page %1").arg(index + 1));
        return std::nullopt;
    }
    QString damage;
    if (const std::optional<G4Page> stored = storedG4(index, &damage)) {
        QString why;
        QImage image = decodeG4(*stored, &why);
        if (image.isNull()) {
            *status = Status::fail(Failure::BadFormat, QString("Page %1 is damaged: %2").arg(index + 1).arg(why));
            return std::nullopt;
        }
        *status = Status::success();
        return DecodedPage{image, stored->xdpi, stored->ydpi};
    }
    if (!damage.isEmpty()) {
        *status = Status::fail(Failure::BadFormat, QString("Page %1 is damaged: %2").arg(index + 1).arg(damage));
        return std::nullopt;
    }
    if (dpi <= 0 || dpi > 2400)
        dpi = 200;
    const std::optional<QSizeF> points = d->file->renderedSize(index);
    if (!points) {
        *status = Status::fail(Failure::BadFormat, QString("Page %1 cannot be read").arg(index + 1));
        return std::nullopt;
    }
    const double pw = std::ceil(points->width() / 72.0 * dpi), ph = std::ceil(points->height() / 72.0 * dpi);
    if (!(pw >= 1 && ph >= 1) || !pageFits(qint64(pw), qint64(ph)) || pw * ph > double(kMaxColourPixels)) {
        *status = Status::fail(Failure::TooLarge, QString("Page %1 is too large to render").arg(index + 1));
        return std::nullopt;
    }
    QString refused;
    QImage image = d->file->render(index, dpi, &refused);
    if (!refused.isEmpty()) {
        *status = Status::fail(Failure::TooLarge, QString("Page %1 is too large to render: %2").arg(index + 1).arg(refused));
        return std::nullopt;
    }
    if (image.isNull()) {
        *status = Status::fail(Failure::BadFormat, QString("Page %1 cannot be rendered").arg(index + 1));
        return std::nullopt;
    }
    *status = Status::success();
    return DecodedPage{image.convertToFormat(QImage::Format_RGB32), double(dpi), double(dpi)};
}

} // namespace img::detail
