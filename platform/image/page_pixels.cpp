// The pixel half of the engine's readers and writers: pages decoded into Qt's images, reduced to
// two colours and encoded as G4. Kept apart from the file half (tiff_io.cpp, pdf_reader.cpp,
// stored_document.cpp) so that a process that only carries stored G4 pages over links no image
// classes of Qt (see SourceDocument::open).
#include "platform/image/bilevel.h"
#include "platform/image/lept_ops.h"
#include "platform/image/reader_impl.h"
#include "platform/image/stored_document.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace img::detail {
namespace {

// The rows of the last decoded page that nothing holds any more, kept by the thread that let it
// go: the next page that fits is decoded into them. Fresh memory for every page costs more than
// decoding it (each of its pages is faulted in and cleared by the system), which a document of
// many pages otherwise pays page after page. One block per thread, and none of a large page.
constexpr size_t kSpareMaxBytes = size_t(16) << 20;
constexpr size_t kBlockHead = 64;   // the block's size, before its rows (which stay aligned)

struct SpareRows {
    uchar* block = nullptr;
    bool closed = false;   // the thread is ending: blocks let go now are freed
};
thread_local SpareRows t_spare;   // trivially destroyed: still there while the closer runs
struct SpareCloser {
    ~SpareCloser()
    {
        std::free(t_spare.block);
        t_spare = SpareRows{nullptr, true};
    }
};
thread_local SpareCloser t_spareCloser;

size_t blockSize(const uchar* block)
{
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    return size;
}

void keepRows(void* info)
{
    auto* block = static_cast<uchar*>(info);
    if (t_spare.closed || t_spare.block || blockSize(block) > kSpareMaxBytes) {
        std::free(block);
        return;
    }
    (void)t_spareCloser;   // constructed with the thread's first spare, to free it at the end
    t_spare.block = block;
}

// A bi-level page whose rows are not cleared, in the spare rows when they fit.
QImage uninitialisedBiLevel(int w, int h)
{
    const qsizetype stride = ((qsizetype(w) + 31) / 32) * 4;
    const size_t size = size_t(stride) * size_t(h);
    uchar* block = std::exchange(t_spare.block, nullptr);
    if (block && (blockSize(block) < size || blockSize(block) > 2 * size + 65536)) {
        std::free(block);
        block = nullptr;
    }
    if (!block) {
        block = static_cast<uchar*>(std::malloc(kBlockHead + size));
        if (!block)
            return {};
        std::memcpy(block, &size, sizeof size);
    }
    return QImage(block + kBlockHead, w, h, stride, QImage::Format_Mono, keepRows, block);
}

} // namespace

// ---- G4 pages ----

std::optional<G4Page> encodeG4(const QImage& page, double xdpi, double ydpi, QString* error)
{
    const QImage mono = canonicalBiLevel(page);
    const int w = mono.width(), h = mono.height();
    // The page is encoded row by row from its own rows (no packed copy of it is made) as the one
    // strip of a TIFF in memory. The file's 8-byte header is kept apart from its bytes (a base
    // of 8), so that the strip, written first, is the start of them.
    MemoryTiff file;
    file.setBase(8);
    file.reserve(qsizetype(w) * h / 40 + 4096);
    // The encoder's output goes through a buffer of this stack into the file (libtiff's own
    // would be as large as the page's rows, fresh memory for each page); it outlives the handle.
    uint8_t buffer[32768];
    TiffMessages messages;
    TiffHandle tif = openMemoryTiff(file, "w", messages);
    auto failed = [&](const char* what) {
        if (error)
            *error = messages.text(what);
        return std::nullopt;
    };
    if (!tif)
        return failed("cannot start a G4 page");
    setPageFields(tif.get(), w, h, xdpi, ydpi);
    if (TIFFWriteBufferSetup(tif.get(), buffer, tmsize_t(sizeof buffer)) != 1)
        return failed("cannot start a G4 page");
    for (int y = 0; y < h; ++y)
        if (TIFFWriteScanline(tif.get(), const_cast<uchar*>(mono.constScanLine(y)), uint32_t(y), 0) < 0)
            return failed("G4 encoding failed");
    // The strip's last bytes go into the file; the page is its bytes, taken without reading the
    // file again (its directory, written when it closes, is not wanted).
    if (TIFFFlushData(tif.get()) != 1 || messages.errors > 0)
        return failed("G4 encoding failed");
    const uint64_t at = TIFFGetStrileOffset(tif.get(), 0), count = TIFFGetStrileByteCount(tif.get(), 0);
    tif.reset();
    QByteArray& bytes = file.bytes();
    if (count == 0 || at < 8 || at - 8 + count > uint64_t(bytes.size()))
        return failed("G4 encoding failed");
    if (at > 8)
        bytes.remove(0, qsizetype(at - 8));
    bytes.truncate(qsizetype(count));
    return G4Page{file.takeBytes(), w, h, xdpi, ydpi};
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
    QImage out = tif ? readBiLevelInto(tif.get(), uninitialisedBiLevel(page.width, page.height), false) : QImage();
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
    // The stored form is bi-level: a PDF page is drawn as one.
    std::optional<DecodedPage> decoded = tiff ? tiff->read(index, status) : pdf->read(index, PdfDrawing{pdfDpi, true}, status);
    if (!decoded)
        return std::nullopt;
    return storeForm(decoded->image, decoded->xdpi, decoded->ydpi, status);
}

// ---- reading pages ----

std::optional<DecodedPage> TiffReader::read(int page, Status* status)
{
    if (page < 0 || page >= pageCount()) {
        *status = Status::fail(Failure::InvalidValue, QString("There is no page %1").arg(page + 1));
        return std::nullopt;
    }
    QString refused, failed, damaged;
    QImage image = d->helper->draw(page, 0, 0, 0, &refused, &failed, &damaged);
    if (image.isNull()) {
        if (!refused.isEmpty())
            *status = Status::fail(Failure::TooLarge, refused);
        else if (!damaged.isEmpty())
            *status = Status::fail(Failure::BadFormat, damaged);
        else
            *status = Status::fail(Failure::TooLarge, QString("page %1 could not be read: %2")
                                                          .arg(page + 1)
                                                          .arg(failed.isEmpty() ? QString("the helper gave no page") : failed));
        return std::nullopt;
    }
    const TiffPageFacts& f = facts(page);
    *status = Status::success();
    return DecodedPage{image, f.xdpi, f.ydpi};
}

std::optional<DecodedPage> PdfReader::read(int index, const PdfDrawing& drawing, Status* status)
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
    const int dpi = drawing.dpi <= 0 || drawing.dpi > 2400 ? 200 : drawing.dpi;
    QString failed, unreadable;
    const std::optional<QSizeF> points = d->file->renderedSize(index, &failed, &unreadable);
    if (!points) {
        *status = !failed.isEmpty()
                      ? Status::fail(Failure::TooLarge, QString("Page %1 could not be drawn: %2").arg(index + 1).arg(failed))
                      : Status::fail(Failure::BadFormat, QString("Page %1 cannot be read").arg(index + 1)
                                                             + (unreadable.isEmpty() ? QString() : ": " + unreadable));
        return std::nullopt;
    }
    double xdpi = dpi, ydpi = dpi;
    // A page too narrow to be drawn that wide at any resolution the renderer takes is drawn at
    // `dpi`, and scaled to the width by its caller.
    if (const double wide = points->width() > 0 ? drawing.width * 72.0 / points->width() : 0;
        drawing.width > 0 && drawing.yPerX > 0 && wide <= 2400 && wide * drawing.yPerX <= 2400) {
        xdpi = wide;
        ydpi = wide * drawing.yPerX;
    }
    const double pw = std::ceil(points->width() / 72.0 * xdpi), ph = std::ceil(points->height() / 72.0 * ydpi);
    if (!(pw >= 1 && ph >= 1) || !(xdpi <= 2400 && ydpi <= 2400) || !pageFits(qint64(pw), qint64(ph))
        || pw * ph > double(kMaxColourPixels)) {
        *status = Status::fail(Failure::TooLarge, QString("Page %1 is too large to render").arg(index + 1));
        return std::nullopt;
    }
    QString refused;
    QImage image = d->file->render(index, xdpi, ydpi, drawing.biLevel, &refused, &failed);
    if (!refused.isEmpty()) {
        *status = Status::fail(Failure::TooLarge, QString("Page %1 is too large to render: %2").arg(index + 1).arg(refused));
        return std::nullopt;
    }
    if (!failed.isEmpty()) {
        *status = Status::fail(Failure::TooLarge, QString("Page %1 could not be drawn: %2").arg(index + 1).arg(failed));
        return std::nullopt;
    }
    if (image.isNull()) {
        *status = Status::fail(Failure::BadFormat, QString("Page %1 cannot be rendered").arg(index + 1));
        return std::nullopt;
    }
    *status = Status::success();
    return DecodedPage{isBiLevel(image) ? canonicalBiLevel(image) : image.convertToFormat(QImage::Format_RGB32), xdpi, ydpi};
}

} // namespace img::detail
