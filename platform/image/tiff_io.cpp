/*
 * Opens TIFF files for reading through a helper, and writes G4 pages through libtiff. open()
 * checks the path, opens the file, gives the helper that descriptor and keeps what it answers
 * about the document. The page calls then answer from the kept copy or ask the same helper again.
 * On the writing side, writeTiffPage() sets the fields of a page first, then stores its G4 data as
 * it is and ends the directory.
 */
#include "platform/image/tiff_io.h"
#include "platform/image/bilevel.h"
#include "platform/image/file_text.h"
#include "platform/image/reader_impl.h"

#include <fcntl.h>

namespace img::detail {

// Describes a page held in one G4 strip: ROWSPERSTRIP is the full height, which is why
// writeTiffPage() writes strip 0 alone. MINISWHITE and MSB2LSB must agree with how the data in a
// G4Page is coded, or the page reads inverted or garbled. A resolution of zero or less is stored
// as 200.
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

// ---- reading files ----

TiffReader::TiffReader(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
TiffReader::~TiffReader() = default;

std::unique_ptr<TiffReader> TiffReader::open(const QString& path, Status* status)
{
    if (Status readable = readableFile(path); !readable) {
        *status = readable;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // The file is opened here, through the door, and the helper reads this descriptor: a link
    // planted in the shared folder is refused, and a swap after the open changes nothing.
    sys::OpenedFile opened = sys::openNoForeignLinks(path, O_RDONLY);
    if (!opened.ok()) {
        *status = Status::fail(opened.refused ? Failure::AccessDenied : Failure::NotFound, opened.error);
        return nullptr;
    }
    // The reader keeps the descriptor open, since the path given to the helper is built from its
    // number.
    impl->opened = std::move(opened.fd);
    const QString reading = "/proc/self/fd/" + QString::number(impl->opened.get());
    impl->helper = std::make_unique<RenderClient>(renderHelper(), reading, processHelpers());
    QString failed;
    const std::optional<RenderClient::Opened> document = impl->helper->open(&failed);
    if (!document) {
        failed = namingDocument(failed, path);   // the helper names the descriptor it was given
        *status = Status::fail(Failure::BadFormat, "The TIFF file " + path + " cannot be read: " + failed);
        return nullptr;
    }
    // There must be facts for each page, because facts() looks them up by page number without a
    // check of its own. The reason gets a capital and the path, as in "Not a TIFF file:
    // /in/a.tif".
    if (document->pages <= 0 || document->facts.size() != document->pages) {
        const auto kind = document->failure == int(Failure::TooLarge) ? Failure::TooLarge : Failure::BadFormat;
        const QString why = document->why.isEmpty() ? QString("not a TIFF file") : namingDocument(document->why, path);
        *status = Status::fail(kind, why.left(1).toUpper() + why.mid(1) + ": " + path);
        return nullptr;
    }
    impl->document = *document;
    *status = Status::success();
    // The constructor is private, out of reach of make_unique.
    return std::unique_ptr<TiffReader>(new TiffReader(std::move(impl)));
}

int TiffReader::pageCount() const { return d->document.pages; }

// The reference points into the reader and must not outlive it.
const TiffPageFacts& TiffReader::facts(int page) const { return d->document.facts.at(page); }

std::optional<G4Page> TiffReader::storedG4(int page)
{
    // A helper that could not answer is met again, and named, when the page is read.
    QString damage, failed;
    if (page < 0 || page >= pageCount())
        return std::nullopt;
    return d->helper->storedG4(page, &damage, &failed);
}

ImageAttributes TiffReader::tags(int page)
{
    ImageAttributes out;
    QString failed;
    if (page < 0 || page >= pageCount())
        return out;
    for (const auto& [name, value] : d->helper->tags(page, &failed))
        out.add(name, value);
    return out;
}

// ---- writing files ----

bool writeTiffPage(TIFF* tif, const TiffPageOut& out, int index)
{
    const G4Page& page = out.page;
    setPageFields(tif, page.width, page.height, page.xdpi, page.ydpi);
    // The tag holds 16-bit numbers, so index 70000 is written as 65535.
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, std::min(index, 65535), 0);
    if (const auto software = out.tags.value("SOFTWARE"))
        TIFFSetField(tif, TIFFTAG_SOFTWARE, toFileText(*software).constData());
    int count = 0;
    const TIFFFieldInfo* fields = engineTagFields(&count);
    for (int i = 0; i < count; ++i)
        if (const auto value = out.tags.value(tagAttributeName(fields[i].field_tag)))
            TIFFSetField(tif, fields[i].field_tag, toFileText(*value).constData());
    // The data is already G4, so it goes in raw, past libtiff's encoder. The directory is written
    // only once the strip is stored; that ends this page, and fields set afterwards belong to the
    // next one.
    return TIFFWriteRawStrip(tif, 0, const_cast<char*>(page.data.constData()), tmsize_t(page.data.size())) >= 0
        && TIFFWriteDirectory(tif) == 1;
}

} // namespace img::detail
