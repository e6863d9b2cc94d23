#include "platform/image/tiff_io.h"
#include "platform/image/bilevel.h"
#include "platform/image/file_text.h"
#include "platform/image/reader_impl.h"

#include <cmath>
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

} // namespace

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

void registerTiffTagsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_parentExtender = TIFFSetTagExtender(extendTags); });
}

// ---- reading files ----

TiffReader::TiffReader(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
TiffReader::~TiffReader() = default;

namespace {

// Refuses a file of more pages, or of more work over all its pages, than a document may hold
// (pages that share their data are each counted: each is decoded and converted on its own). Each
// page is counted as it is, from its own directory: its pixels and the least work of decoding any
// page, so that many small pages are taken up to the page limit and no large page is taken for a
// small one.
Status boundedWork(TIFF* tif, tdir_t count, const QString& path)
{
    if (count > tdir_t(kMaxReadPages))
        return Status::fail(Failure::TooLarge,
                            QString("The document holds more than %1 pages: %2").arg(kMaxReadPages).arg(path));
    double work = 0;
    bool read = TIFFSetDirectory(tif, 0);   // then each next one in turn, never from the first again
    for (tdir_t i = 0; i < count; ++i) {
        uint32_t w = 0, h = 0;
        if (read) {
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
            read = i + 1 < count && TIFFReadDirectory(tif);
        }
        work += double(w) * double(h) + kLeastDecodePixels;
        if (work > kMaxDocumentPixels) {
            TIFFSetDirectory(tif, 0);
            return Status::fail(Failure::TooLarge,
                                QString("The document's %1 pages hold more than %2 million pixels together, more "
                                        "than a document may: %3")
                                    .arg(count)
                                    .arg(kMaxDocumentPixels / 1e6, 0, 'f', 0)
                                    .arg(path));
        }
    }
    TIFFSetDirectory(tif, 0);
    return Status::success();
}

} // namespace

std::unique_ptr<TiffReader> TiffReader::open(const QString& path, Status* status)
{
    if (Status readable = readableFile(path); !readable) {
        *status = readable;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->tif = openTiffForReading(path, impl->messages);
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
    if (Status bounded = boundedWork(impl->tif.get(), count, path); !bounded) {
        *status = bounded;
        return nullptr;
    }
    impl->current = int(TIFFCurrentDirectory(impl->tif.get()));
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

bool writeTiffPage(TIFF* tif, const TiffPageOut& out, int index)
{
    const G4Page& page = out.page;
    setPageFields(tif, page.width, page.height, page.xdpi, page.ydpi);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, std::min(index, 65535), 0);
    if (const auto software = out.tags.value("SOFTWARE"))
        TIFFSetField(tif, TIFFTAG_SOFTWARE, toFileText(*software).constData());
    for (const TIFFFieldInfo& f : kFields)
        if (const auto value = out.tags.value(tagAttributeName(f.field_tag)))
            TIFFSetField(tif, f.field_tag, toFileText(*value).constData());
    return TIFFWriteRawStrip(tif, 0, const_cast<char*>(page.data.constData()), tmsize_t(page.data.size())) >= 0
        && TIFFWriteDirectory(tif) == 1;
}

} // namespace img::detail
