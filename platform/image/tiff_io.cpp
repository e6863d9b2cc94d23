#include "platform/image/tiff_io.h"
#include "platform/image/bilevel.h"
#include "platform/image/file_text.h"
#include "platform/image/tiff_memory.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <mutex>

namespace img::detail {
namespace {

// Names libtiff shows for the private tags in its own messages.
const TIFFFieldInfo kFields[] = {
    {8761, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("HeatNumbers")},
    {8762, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("PartNumbers")},
    {8763, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("PurchaseOrder")},
    {8764, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("VendorName")},
    {8765, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("ManufacturerName")},
};

TIFFExtendProc g_parentExtender = nullptr;

void extendTags(TIFF* tif)
{
    TIFFMergeFieldInfo(tif, kFields, int(std::size(kFields)));
    if (g_parentExtender)
        g_parentExtender(tif);
}

QString tagAttributeName(ttag_t tag) { return QString("TIFF_TAG_%1").arg(tag); }

void setPageFields(TIFF* tif, int width, int height, double xdpi, double ydpi)
{
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(xdpi > 0 ? xdpi : 200));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(ydpi > 0 ? ydpi : 200));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

// The page's resolution in dots per inch; 200 where the file gives none.
void resolutionOf(TIFF* tif, double& xdpi, double& ydpi)
{
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    float x = 0, y = 0;
    const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) == 1 && std::isfinite(x) && x > 0;
    const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) == 1 && std::isfinite(y) && y > 0;
    xdpi = unit != RESUNIT_NONE && hasX ? x * perInch : 200;
    ydpi = unit != RESUNIT_NONE && hasY ? y * perInch : xdpi;
    if (xdpi > 100000 || ydpi > 100000)
        xdpi = ydpi = 200;
}

std::optional<QByteArray> readRawStrip(TIFF* tif)
{
    uint64_t* counts = nullptr;
    if (TIFFNumberOfStrips(tif) != 1 || TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || !counts)
        return std::nullopt;
    const uint64_t size = counts[0];
    if (size == 0 || size > uint64_t(kMaxPixels / 4))
        return std::nullopt;
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    if (TIFFReadRawStrip(tif, 0, data.data(), tmsize_t(size)) != tmsize_t(size))
        return std::nullopt;
    return data;
}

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

void registerTiffTagsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_parentExtender = TIFFSetTagExtender(extendTags); });
}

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
        if (!tif || !writeTiffPage(tif.get(), TiffPageOut{page, {}}, 0, 1)) {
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

// ---- reading files ----

struct TiffReader::Impl {
    TiffMessages messages;
    TiffHandle tif;
    int pages = 0;

    int current = 0;   // the directory libtiff has read

    // Makes `page` the current directory: at once when it is, by reading the next one when it is
    // the next (as a copy goes through the pages), else from the first.
    bool select(int page)
    {
        if (page < 0 || page >= pages)
            return false;
        if (page == current)
            return true;
        const bool ok = page == current + 1 ? TIFFReadDirectory(tif.get()) == 1 : TIFFSetDirectory(tif.get(), tdir_t(page)) == 1;
        current = ok ? page : -1;
        return ok;
    }
};

TiffReader::TiffReader(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
TiffReader::~TiffReader() = default;

std::unique_ptr<TiffReader> TiffReader::open(const QString& path, Status* status)
{
    if (Status readable = readableFile(path); !readable) {
        *status = readable;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->tif = openTiffFile(path, "rm", impl->messages);
    if (!impl->tif) {
        *status = Status::fail(Failure::BadFormat, impl->messages.text("not a TIFF file") + ": " + path);
        return nullptr;
    }
    const tdir_t count = TIFFNumberOfDirectories(impl->tif.get());
    impl->pages = int(std::min<tdir_t>(count, 65535));
    impl->current = int(TIFFCurrentDirectory(impl->tif.get()));
    if (impl->pages <= 0) {
        *status = Status::fail(Failure::BadFormat, "The TIFF file holds no page: " + path);
        return nullptr;
    }
    *status = Status::success();
    return std::unique_ptr<TiffReader>(new TiffReader(std::move(impl)));
}

int TiffReader::pageCount() const { return d->pages; }

std::optional<G4Page> TiffReader::storedG4(int page)
{
    if (!d->select(page))
        return std::nullopt;
    TIFF* tif = d->tif.get();
    uint32_t w = 0, h = 0, t6 = 0;
    uint16_t bps = 0, spp = 0, compression = 0, photometric = 0, fill = FILLORDER_MSB2LSB;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fill);
    TIFFGetField(tif, TIFFTAG_T6OPTIONS, &t6);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 || photometric != PHOTOMETRIC_MINISWHITE)
        return std::nullopt;
    if (bps != 1 || spp != 1 || compression != COMPRESSION_CCITTFAX4 || (t6 & GROUP4OPT_UNCOMPRESSED) || TIFFIsTiled(tif)
        || !pageFits(w, h))
        return std::nullopt;
    uint32_t rowsPerStrip = h;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip < h)
        return std::nullopt;
    std::optional<QByteArray> data = readRawStrip(tif);
    if (!data)
        return std::nullopt;
    if (fill == FILLORDER_LSB2MSB)
        TIFFReverseBits(reinterpret_cast<uint8_t*>(data->data()), tmsize_t(data->size()));
    G4Page out{*data, int(w), int(h)};
    resolutionOf(tif, out.xdpi, out.ydpi);
    return out;
}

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

ImageAttributes TiffReader::tags(int page)
{
    ImageAttributes out;
    if (!d->select(page))
        return out;
    char* text = nullptr;
    if (TIFFGetField(d->tif.get(), TIFFTAG_SOFTWARE, &text) == 1 && text)
        out.add("SOFTWARE", fromFileText(QByteArray(text)));
    for (const TIFFFieldInfo& f : kFields) {
        text = nullptr;
        if (TIFFGetField(d->tif.get(), f.field_tag, &text) == 1 && text)
            out.add(tagAttributeName(f.field_tag), fromFileText(QByteArray(text)));
    }
    return out;
}

// ---- writing files ----

bool writeTiffPage(TIFF* tif, const TiffPageOut& out, int index, int total)
{
    const G4Page& page = out.page;
    setPageFields(tif, page.width, page.height, page.xdpi, page.ydpi);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, std::min(index, 65535), std::min(total, 65535));
    if (const auto software = out.tags.value("SOFTWARE"))
        TIFFSetField(tif, TIFFTAG_SOFTWARE, toFileText(*software).constData());
    for (const TIFFFieldInfo& f : kFields)
        if (const auto value = out.tags.value(tagAttributeName(f.field_tag)))
            TIFFSetField(tif, f.field_tag, toFileText(*value).constData());
    return TIFFWriteRawStrip(tif, 0, const_cast<char*>(page.data.constData()), tmsize_t(page.data.size())) >= 0
        && TIFFWriteDirectory(tif) == 1;
}

} // namespace img::detail
