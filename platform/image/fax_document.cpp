#include "platform/image/fax_document.h"
#include "platform/image/image_document.h"
#include "platform/image/tiff_memory.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cmath>
#include <cstdio>

namespace img {
namespace {

constexpr double kMetresPerInch = 0.0254;

bool isFaxPage(const QImage& page)
{
    return page.width() == kFaxWidth && page.format() == QImage::Format_Mono && page.colorCount() == 2 &&
           page.color(0) == qRgb(255, 255, 255) && page.color(1) == qRgb(0, 0, 0) &&
           std::lround(page.dotsPerMeterY() * kMetresPerInch) == std::lround(kFaxYDpi);
}

double dpiOf(int dotsPerMetre) { return dotsPerMetre > 0 ? dotsPerMetre * kMetresPerInch : 200.0; }

// Writes one page as the next directory: the fields of class F and the page in one G4 strip.
bool writePage(TIFF* tif, const QImage& page, int index, int total)
{
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height()));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(kFaxXDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(kFaxYDpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(total));
    TIFFSetField(tif, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
    const int rowBytes = (page.width() + 7) / 8;
    QByteArray packed(qsizetype(rowBytes) * page.height(), Qt::Uninitialized);
    for (int y = 0; y < page.height(); ++y)
        memcpy(packed.data() + qsizetype(y) * rowBytes, page.constScanLine(y), size_t(rowBytes));
    if (TIFFWriteEncodedStrip(tif, 0, packed.data(), tmsize_t(packed.size())) < 0)
        return false;
    return TIFFWriteDirectory(tif) == 1;
}

} // namespace

QImage faxPage(const QImage& page, double xdpi, double ydpi)
{
    if (page.isNull())
        return {};
    if (xdpi <= 0)
        xdpi = 200;
    if (ydpi <= 0)
        ydpi = xdpi;
    const double scale = (kFaxWidth / kFaxXDpi) / (page.width() / xdpi);
    const int rows = std::max(1, int(std::lround(page.height() / ydpi * scale * kFaxYDpi)));
    ImageDocument doc;
    doc.setImage(page, xdpi, ydpi);
    if (doc.imageColors() > 2 && !doc.reduceToBiLevel())
        return {};
    if (!doc.scale(kFaxWidth, rows))
        return {};
    QImage out = doc.image().convertToFormat(QImage::Format_Mono, {qRgb(255, 255, 255), qRgb(0, 0, 0)});
    out.setDotsPerMeterX(int(std::lround(kFaxXDpi / kMetresPerInch)));
    out.setDotsPerMeterY(int(std::lround(kFaxYDpi / kMetresPerInch)));
    return out;
}

Status writeFaxPages(const QList<QImage>& pages, const QString& target)
{
    if (pages.isEmpty())
        return Status::fail(Failure::InvalidValue, "A fax needs at least one page");
    const QFileInfo info(target);
    // A work file of this run beside the target: what a killed run left goes with the folder's
    // clean-up by a later one.
    QFile temp(sys::newWorkFile(info.absolutePath(), info.fileName()));
    if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Status::fail(Failure::AccessDenied, "Cannot write in " + info.absolutePath());
    temp.close();
    bool placed = false;
    const auto removeTemp = qScopeGuard([&] {
        if (!placed)
            temp.remove();
    });
    detail::TiffMessages messages;
    {
        detail::TiffHandle tif = detail::openTiffFile(temp.fileName(), "w", messages);
        if (!tif)
            return Status::fail(Failure::WriteFailed, messages.text("Cannot write " + target));
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const QImage& given = pages[i];
            const QImage page = isFaxPage(given)
                ? given
                : faxPage(given, dpiOf(given.dotsPerMeterX()), dpiOf(given.dotsPerMeterY()));
            if (page.isNull())
                return Status::fail(Failure::InvalidValue, QString("Page %1 cannot be made a fax page").arg(i + 1));
            if (!writePage(tif.get(), page, int(i), int(pages.size())))
                return Status::fail(Failure::WriteFailed, messages.text("Cannot write " + target));
        }
    }
    if (messages.errors > 0)
        return Status::fail(Failure::WriteFailed, messages.text("Cannot write " + target));
    temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return Status::fail(Failure::WriteFailed, "Cannot replace " + target);
    placed = true;
    return Status::success();
}

Status writeFaxDocument(const QStringList& sources, const QString& target, int* pageCount)
{
    if (pageCount)
        *pageCount = 0;
    if (sources.isEmpty())
        return Status::fail(Failure::InvalidValue, "No document to fax");
    QList<QImage> pages;
    for (const QString& source : sources) {
        ImageDocument doc;
        if (Status s = doc.open(source); !s)
            return s;
        for (int n = 0; n < doc.pageCount(); ++n) {
            if (n != doc.pageNumber())
                if (Status s = doc.setPageNumber(n); !s)
                    return s;
            const QImage page = faxPage(doc.image(), doc.xResolution(), doc.yResolution());
            if (page.isNull())
                return Status::fail(Failure::InvalidValue, QString("Page %1 of %2 cannot be faxed").arg(n + 1).arg(source));
            pages << page;
        }
    }
    if (Status s = writeFaxPages(pages, target); !s)
        return s;
    if (pageCount)
        *pageCount = int(pages.size());
    return Status::success();
}

Status readFaxDocument(const QString& path, int* pageCount)
{
    FaxDocumentFacts facts;
    const Status s = readFaxDocument(path, &facts);
    if (pageCount)
        *pageCount = facts.pages;
    return s;
}

Status readFaxDocument(const QString& path, FaxDocumentFacts* facts)
{
    FaxDocumentFacts found;
    if (facts)
        *facts = found;
    if (Status s = readableFile(path); !s)
        return s;
    detail::TiffMessages messages;
    detail::TiffHandle tif = detail::openTiffFile(path, "r", messages);
    if (!tif)
        return Status::fail(Failure::BadFormat, messages.text("Not a fax document: " + path));
    do {
        uint32_t width = 0, length = 0;
        uint16_t compression = 0, bits = 0, unit = RESUNIT_INCH;
        float ydpi = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &length);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        if (width != uint32_t(kFaxWidth) || compression != COMPRESSION_CCITTFAX4 || bits != 1)
            return Status::fail(Failure::BadFormat,
                                QString("Page %1 of %2 is no fax page").arg(found.pages + 1).arg(path));
        // A page without a usable resolution is taken as fine, as this layer writes every page.
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
        if (!TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &ydpi) || !(ydpi > 0))
            ydpi = float(kFaxYDpi);
        else if (unit == RESUNIT_CENTIMETER)
            ydpi *= 2.54f;
        found.coarsestYDpi = found.pages == 0 ? ydpi : std::min(found.coarsestYDpi, double(ydpi));
        found.longestInches = std::max(found.longestInches, length / double(ydpi));
        ++found.pages;
    } while (TIFFReadDirectory(tif.get()) == 1);
    if (facts)
        *facts = found;
    return Status::success();
}

} // namespace img
