/*
 * Holds one page of a TIFF or PDF at a time as pixels, with its resolution and, where there is
 * one, its stored G4 form. Opening a file and turning to another page both go through loadPage,
 * and the new state is put in place only after the page has loaded. setImage and replaceImage drop
 * the G4 form, because saveAs prefers it to the pixels. Saving takes its tags from the caller, not
 * from the opened file, and holds a lock while it writes over or appends to an existing file.
 */
#include "platform/image/image_document_impl.h"
#include "platform/image/bilevel.h"
#include "platform/image/file_text.h"
#include "platform/image/stored_document.h"
#include "platform/door/safe_file.h"

#include <QFileInfo>
#include <QPainter>

namespace img {
namespace {

struct LoadedPage {
    detail::DecodedPage decoded;
    std::optional<detail::G4Page> stored;
};

// `tiff` is used when it is set; otherwise `pdf` is used unchecked, so one of the two must be
// there. `page` counts from 0, while the messages count from 1.
std::optional<LoadedPage> loadPage(const detail::PdfDrawing& drawing, detail::TiffReader* tiff, detail::PdfReader* pdf, int page,
                                   Status* status)
{
    LoadedPage out;
    if (tiff) {
        out.stored = tiff->storedG4(page);
        std::optional<detail::DecodedPage> decoded = tiff->read(page, status);
        if (!decoded)
            return std::nullopt;
        out.decoded = *decoded;
        return out;
    }
    out.stored = pdf->storedG4(page);
    // A PDF page with a G4 form is decoded from it at its own resolution, so `drawing` has no
    // effect on it; other PDF pages are drawn with those settings.
    if (out.stored) {
        QString why;
        QImage image = detail::decodeG4(*out.stored, &why);
        if (image.isNull()) {
            *status = Status::fail(Failure::BadFormat, QString("Page %1 is damaged: %2").arg(page + 1).arg(why));
            return std::nullopt;
        }
        out.decoded = {image, out.stored->xdpi, out.stored->ydpi};
        *status = Status::success();
        return out;
    }
    std::optional<detail::DecodedPage> decoded = pdf->read(page, drawing, status);
    if (!decoded)
        return std::nullopt;
    out.decoded = *decoded;
    return out;
}

// 0 stands for an unknown resolution, which lets setImage go on to its next fallback. 7874 dots
// per metre give 7874 * 0.0254, about 200 dpi.
double dpiOf(int dotsPerMeter) { return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : 0; }

} // namespace

void registerTiffTags() { detail::registerTiffTagsOnce(); }

ImageDocument::ImageDocument() : d(std::make_unique<Impl>()) {}
ImageDocument::~ImageDocument() = default;

Status ImageDocument::open(const QString& path)
{
    // Closing first means that a failed open leaves the document empty, not still on its former
    // file.
    close();
    Status status, read;
    const FileKind kind = fileKindOfContent(path, &read);
    std::unique_ptr<detail::TiffReader> tiff;
    std::unique_ptr<detail::PdfReader> pdf;
    if (kind == FileKind::Tiff)
        tiff = detail::TiffReader::open(path, &status);
    else if (kind == FileKind::Pdf)
        pdf = detail::PdfReader::open(path, &status);
    else
        return noDocumentKind(path, read);
    if (!tiff && !pdf)
        return status;
    std::optional<LoadedPage> first = loadPage(d->drawing, tiff.get(), pdf.get(), 0, &status);
    if (!first)
        return status;

    auto attributes = std::make_shared<ImageAttributes>();
    if (tiff)
        *attributes = tiff->tags(0);
    else if (const auto keywords = pdf->keywords())
        attributes->add("KEYWORDS", detail::fromFileText(*keywords));
    // Both readers stay in locals until page 0 has loaded, so no failure above leaves the document
    // half filled.
    d->path = path;
    d->kind = kind;
    d->pages = tiff ? tiff->pageCount() : pdf->pageCount();
    d->page = 0;
    d->tiff = std::move(tiff);
    d->pdf = std::move(pdf);
    d->image = first->decoded.image;
    d->xdpi = first->decoded.xdpi;
    d->ydpi = first->decoded.ydpi;
    d->stored = first->stored;
    d->attributes = attributes;
    return Status::success();
}

void ImageDocument::close()
{
    d->path.clear();
    d->kind = FileKind::None;
    d->tiff.reset();
    d->pdf.reset();
    d->pages = 0;
    d->page = 0;
    d->image = QImage();
    d->stored.reset();
    // A new object, not the old one emptied: whoever still shares the former attributes keeps them
    // unchanged. The drawing settings and the append switch are left alone and so hold for the
    // next file.
    d->attributes = std::make_shared<ImageAttributes>();
}

QString ImageDocument::path() const { return d->path; }
FileKind ImageDocument::fileKind() const { return d->kind; }

bool ImageDocument::setPdfResolution(int dpi)
{
    // A refused value leaves the former setting. An accepted one counts from the next page load;
    // the page already held is not drawn again.
    if (dpi < 1 || dpi > 2400)
        return false;
    d->drawing.dpi = dpi;
    return true;
}

int ImageDocument::pdfResolution() const { return d->drawing.dpi; }
void ImageDocument::setPdfBiLevel(bool biLevel) { d->drawing.biLevel = biLevel; }
void ImageDocument::setPdfPageWidth(int width, double yPerX)
{
    d->drawing.width = std::max(width, 0);
    d->drawing.yPerX = yPerX > 0 ? yPerX : 1;
}
int ImageDocument::pageCount() const { return d->pages; }
int ImageDocument::pageNumber() const { return d->page; }

Status ImageDocument::setPageNumber(int page)
{
    if (d->pages == 0)
        return Status::fail(Failure::NoImage, "No file is loaded");
    // With 5 pages, asking for page 5 is refused as "There is no page 6".
    if (page < 0 || page >= d->pages)
        return Status::fail(Failure::InvalidValue,
                            QString("There is no page %1; the file has %2").arg(page + 1).arg(d->pages));
    Status status;
    std::optional<LoadedPage> loaded = loadPage(d->drawing, d->tiff.get(), d->pdf.get(), page, &status);
    if (!loaded)
        return status;
    // Reached only after a successful load, so a failure keeps the current page. The attributes
    // are not reloaded and remain those of page 0.
    d->page = page;
    d->image = loaded->decoded.image;
    d->xdpi = loaded->decoded.xdpi;
    d->ydpi = loaded->decoded.ydpi;
    d->stored = loaded->stored;
    return Status::success();
}

bool ImageDocument::hasImage() const { return !d->image.isNull(); }
const QImage& ImageDocument::image() const { return d->image; }

// Each resolution comes from the argument, else from the image's dots per metre; then x falls back
// to 200 and y to x. With 0, 0 and an image stating 7874 across and nothing down, both become
// about 200. The open file stays, so setPageNumber can still load its pages.
void ImageDocument::setImage(const QImage& image, double xdpi, double ydpi)
{
    d->image = image;
    d->stored.reset();
    d->xdpi = xdpi > 0 ? xdpi : dpiOf(image.dotsPerMeterX());
    d->ydpi = ydpi > 0 ? ydpi : dpiOf(image.dotsPerMeterY());
    if (d->xdpi <= 0)
        d->xdpi = 200;
    if (d->ydpi <= 0)
        d->ydpi = d->xdpi;
}

// Takes over only the picture, its resolution and its G4 form; path, page count, attributes and
// settings stay this document's own.
void ImageDocument::copyFrom(const ImageDocument& other)
{
    if (&other == this)
        return;
    d->image = other.d->image;
    d->xdpi = other.d->xdpi;
    d->ydpi = other.d->ydpi;
    d->stored = other.d->stored;
}

void ImageDocument::replaceImage(const QImage& image)
{
    d->image = image;
    d->stored.reset();
}

int ImageDocument::width() const { return d->image.width(); }
int ImageDocument::height() const { return d->image.height(); }
double ImageDocument::xResolution() const { return d->xdpi; }
double ImageDocument::yResolution() const { return d->ydpi; }

// A value of 0 or less keeps that axis as it was. The G4 form can stay, since saveAs puts the
// current resolution on it.
void ImageDocument::setResolution(double xdpi, double ydpi)
{
    if (xdpi > 0)
        d->xdpi = xdpi;
    if (ydpi > 0)
        d->ydpi = ydpi;
}

const AttributesRef& ImageDocument::attributes() const { return d->attributes; }
void ImageDocument::setAppendImage(bool on) { d->append = on; }
bool ImageDocument::appendImage() const { return d->append; }

Status ImageDocument::saveAs(const QString& path, const ImageAttributes* attributes)
{
    if (!hasImage())
        return Status::fail(Failure::NoImage, "There is no image to save");
    Status status;
    // Writing the stored form spares encoding the pixels again; storeForm is needed only where
    // there is none.
    std::optional<detail::G4Page> page = d->stored;
    if (!page)
        page = detail::storeForm(d->image, d->xdpi, d->ydpi, &status);
    if (!page)
        return status;
    // Must come before `out` is built, which takes its own copy of the page.
    page->xdpi = d->xdpi;
    page->ydpi = d->ydpi;

    const FileKind kind = saveKindForPath(path);
    const detail::TiffPageOut out{*page, attributes ? *attributes : ImageAttributes()};
    detail::PdfInfo info;
    if (kind == FileKind::Pdf) {
        if (const auto keywords = out.tags.value("KEYWORDS"))
            info.keywords = detail::toFileText(*keywords);
        if (const auto software = out.tags.value("SOFTWARE"))
            info.producer = detail::toFileText(*software);
    }
    // Whoever reads the document and writes it again (another append, a replacement) waits.
    std::optional<sys::FileLock> lock;
    // The lock lives to the end of the function, past the write. It also tells below that a file
    // exists: appending to a missing one writes a new single-page document.
    if (QFileInfo(path).isFile()) {
        lock.emplace(path);
        if (!lock->locked())
            return Status::fail(Failure::AccessDenied, "Cannot lock " + path + ": " + lock->error());
    }
    if (!d->append || !lock)
        return detail::writeSinglePage(path, kind, out, info);
    return detail::appendPage(path, kind, out, info, d->drawing.dpi);
}

void ImageDocument::render(QPainter& painter, const QRectF& target) const
{
    if (!d->image.isNull())
        painter.drawImage(target, d->image);
}

// `status` must not be null, as it is written and read without a check. The result is -1 when no
// reader opens.
int documentPages(const QString& path, Status* status)
{
    Status read;
    const FileKind kind = fileKindOfContent(path, &read);
    std::unique_ptr<detail::TiffReader> tiff;
    std::unique_ptr<detail::PdfReader> pdf;
    if (kind == FileKind::Tiff)
        tiff = detail::TiffReader::open(path, status);
    else if (kind == FileKind::Pdf)
        pdf = detail::PdfReader::open(path, status);
    if (tiff || pdf)
        return tiff ? tiff->pageCount() : pdf->pageCount();
    // A reason given by a reader's open is kept; the general message only replaces a status that
    // still says success.
    if (kind == FileKind::None)
        *status = noDocumentKind(path, read);
    else if (status->ok())
        *status = Status::fail(Failure::BadFormat, "Neither a TIFF nor a PDF file: " + path);
    return -1;
}

Status copyDocument(const QString& source, const QString& target, const QList<int>& pages, int pdfDpi)
{
    return detail::copyDocument(source, target, pages, pdfDpi, detail::recodePage);
}

} // namespace img
