// The drawing helper's PDF side: of a PDF file, the structure with qpdf and the pages with poppler
// (which also reads a file qpdf cannot follow), under the limits of the helper that loaded it
// (render_pdf.h). The helper's allocations, its standard error and its JPEG decoder's errors are
// the helper's own (render_helper.cpp, render_helper_errors.cpp), whoever calls them here.
#include "render/render_pdf.h"
#include "platform/image/bilevel.h"
#include "platform/image/file_text.h"
#include "render/pdf_page_cost.h"
#include "render/pdf_pages.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QVariant>

#include <poppler-qt6.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <sys/mman.h>

// poppler's error callback (poppler/Error.h), with the kinds it reports.
enum ErrorCategory {
    errSyntaxWarning,
    errSyntaxError,
    errConfig,
    errCommandLine,
    errIO,
    errNotAllowed,
    errUnimplemented,
    errInternal
};
void setErrorCallback(void (*callback)(ErrorCategory category, long long at, const char* text));

using namespace img::detail;

namespace {

const PdfHost* host = nullptr;

// A warning is what the renderer works around with the page as it should be. An object the
// cross-reference table does not find is not an error either: the renderer rebuilds the table and
// reads the object where it finds it.
void noteError(ErrorCategory category, long long, const char* text)
{
    if (category == errSyntaxWarning || !text || std::string_view(text).starts_with("Invalid XRef entry"))
        return;
    host->noteError(text);
}

// Puts the helper's error callback in poppler's place again (loading a document through either of
// poppler's interfaces sets the interface's own).
void listenToRenderer() { setErrorCallback(noteError); }

bool reply(RenderReply r, const QByteArray& text = {})
{
    r.textBytes = std::int32_t(text.size());
    return host->reply(r, text.constData(), size_t(text.size()));
}

// The image's rows into the page block, one after another; false when they do not fit or the
// block cannot be mapped.
bool putInBlock(const QImage& image)
{
    const std::int64_t bytes = std::int64_t(image.bytesPerLine()) * image.height();
    if (bytes <= 0 || bytes > kPageBlockBytes)
        return false;
    void* block = mmap(nullptr, size_t(bytes), PROT_WRITE, MAP_SHARED, kPageBlock, 0);
    if (block == MAP_FAILED)
        return false;
    std::memcpy(block, image.constBits(), size_t(bytes));
    munmap(block, size_t(bytes));
    return true;
}

struct File {
    QString path;
    PdfPages structure;
    std::unique_ptr<Poppler::Document> poppler;
    bool structureRead = false, rendererRead = false;

    // The pages as qpdf finds them, for the count of what a page draws and the pages stored as G4.
    void readStructure()
    {
        if (!structureRead)
            structure = readPdfPages(path);
        structureRead = true;
    }
    QPDFPageObjectHelper* structurePage(int index)
    {
        readStructure();
        return index >= 0 && index < int(structure.pages.size()) ? &structure.pages[size_t(index)] : nullptr;
    }

    Poppler::Document* renderer()
    {
        if (!rendererRead) {
            rendererRead = true;
            Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
            poppler = Poppler::Document::load(path);
            listenToRenderer();
            if (poppler && poppler->isLocked())
                poppler.reset();
        }
        return poppler.get();
    }

    std::unique_ptr<Poppler::Page> page(int index)
    {
        Poppler::Document* doc = renderer();
        return doc && index >= 0 && index < doc->numPages() ? doc->page(index) : nullptr;
    }

    // The page drawn bi-level: drawn in grey, one byte a pixel, by the renderer's other interface
    // (the Qt one draws only in colour, four bytes a pixel, which the reduction then reads again),
    // and reduced. The renderer takes a colour's grey by its weighted sum as the eye sees it, as
    // the reduction does (a full red is a grey of 77, below the middle). A null image when it
    // cannot be drawn.
    // The file as that interface reads it; read before a page is drawn, so that what the renderer
    // says of the file as it reads it is not taken for what it says of the page.
    poppler::document* greyRenderer()
    {
        if (!greyRead) {
            greyRead = true;
            renderer();   // the file as the Qt interface reads it first, as every request does
            poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
            grey.reset(poppler::document::load_from_file(std::string(QFile::encodeName(path).constData())));
            listenToRenderer();   // loading set the interface's own
            if (grey && grey->is_locked())
                grey.reset();
        }
        return grey.get();
    }

    QImage biLevelPage(int index, double xdpi, double ydpi)
    {
        greyRenderer();
        if (!grey || index < 0 || index >= grey->pages())
            return QImage();
        const std::unique_ptr<poppler::page> page(grey->create_page(index));
        if (!page)
            return QImage();
        poppler::page_renderer drawer;
        drawer.set_image_format(poppler::image::format_gray8);
        const poppler::image drawn = drawer.render_page(page.get(), xdpi, ydpi);
        if (!drawn.is_valid() || drawn.format() != poppler::image::format_gray8)
            return QImage();
        const QImage view(reinterpret_cast<const uchar*>(drawn.const_data()), drawn.width(), drawn.height(),
                          drawn.bytes_per_row(), QImage::Format_Grayscale8);
        return greyToBiLevel(view);
    }

    std::unique_ptr<poppler::document> grey;
    bool greyRead = false;
};

// The document as it opens: qpdf's pages and information, or, for a file qpdf cannot follow, the
// pages the renderer rebuilds of it. A page tree that is no tree of pages a document may have is
// refused as it is, not handed to the renderer.
template <typename ShortOfMemory>
bool opened(File& file, RenderReply& r, ShortOfMemory shortOfMemory)
{
    file.readStructure();
    const PdfPages& pages = file.structure;
    qint32 count = pages.count;
    double work = pages.work;
    std::optional<QByteArray> keywords = pages.keywords;
    QString why = pages.refused.isEmpty() ? pages.failed : pages.refused;
    if (count == 0 && pages.refused.isEmpty()) {
        if (Poppler::Document* doc = file.renderer()) {
            count = std::clamp(doc->numPages(), 0, kMaxReadPages + 1);
            work = count * kLeastPagePixels;
            const QString text = doc->info("Keywords");
            keywords = text.isEmpty() ? std::optional<QByteArray>() : toFileText(text);
        }
    }
    if (shortOfMemory())
        return reply(r);
    QByteArray text;
    QDataStream out(&text, QIODevice::WriteOnly);
    out << count << work << bool(pages.qpdf) << keywords.has_value() << keywords.value_or(QByteArray())
        << pages.producer.has_value() << pages.producer.value_or(QByteArray()) << why;
    r.kind = text.size() <= kReplyTextBytes ? 'O' : 'N';
    return reply(r, r.kind == 'O' ? text : QByteArray());
}

bool answer(File& file, const RenderRequest& request)
{
    RenderReply r;
    host->allocationFailed->store(false);
    // What was asked for came out short of memory: whatever the renderer made of it is not it.
    auto shortOfMemory = [&r] {
        if (!host->allocationFailed->load())
            return false;
        r = RenderReply();
        r.kind = 'M';
        return true;
    };
    if (request.op == 'O')
        return opened(file, r, shortOfMemory);
    if (request.op == 'G') {
        QString damage;
        QPDFPageObjectHelper* page = file.structurePage(request.page);
        const std::optional<G4Page> g4 = page ? storedG4(*page, &damage) : std::nullopt;
        if (shortOfMemory())
            return reply(r);
        if (!g4) {
            r.kind = damage.isEmpty() ? 'N' : 'D';
            return reply(r, damage.toUtf8());
        }
        if (g4->data.size() > kReplyTextBytes) {
            r.kind = 'N';
            return reply(r);
        }
        r.kind = 'G';
        r.width = g4->width;
        r.height = g4->height;
        r.pointsWide = g4->xdpi;
        r.pointsHigh = g4->ydpi;
        return reply(r, g4->data);
    }
    if (request.op == 'S') {
        std::unique_ptr<Poppler::Page> page = file.page(request.page);
        if (shortOfMemory())
            return reply(r);
        if (!page) {
            r.kind = 'N';
            file.readStructure();
            // Said as what it is: the renderer reads fewer pages than the file's page tree lists.
            const int found = file.poppler ? file.poppler->numPages() : 0;
            QString why = found == 1 ? QString("the renderer reads only 1 page of the file")
                                     : QString("the renderer reads only %1 pages of the file").arg(found);
            if (file.structure.listedTwice)
                why = "its page tree lists one page more than once, and " + why;
            return reply(r, why.toUtf8());
        }
        const QSizeF size = page->pageSizeF();
        r.kind = 'S';
        r.pointsWide = size.width();
        r.pointsHigh = size.height();
        return reply(r);
    }
    if (QPDFPageObjectHelper* structured = file.structurePage(request.page)) {
        QString damaged;
        const QString refused = pageTooCostly(*structured, &damaged);
        if (!refused.isEmpty() || !damaged.isEmpty()) {
            r.kind = refused.isEmpty() ? 'U' : 'X';
            return reply(r, (refused.isEmpty() ? "the renderer cannot read part of it (" + damaged + ")" : refused).toUtf8());
        }
    }
    host->allocationFailed->store(false);   // from here on, the page's drawing
    std::unique_ptr<Poppler::Page> page = file.page(request.page);
    if (request.depth == 1)
        file.greyRenderer();
    host->beginPageErrors();
    const bool resolution = request.xdpi > 0 && request.xdpi <= 2400 && request.ydpi > 0 && request.ydpi <= 2400;
    // A bi-level page goes as one: an eighth of its grey, a thirty-second of its colour.
    QImage image = !page || !resolution ? QImage()
                   : request.depth == 1 ? file.biLevelPage(request.page, request.xdpi, request.ydpi)
                                        : page->renderToImage(request.xdpi, request.ydpi);
    const std::string drawingError = host->endPageErrors();
    if (shortOfMemory())
        return reply(r);
    if (!drawingError.empty()) {
        r.kind = 'U';
        return reply(r, QString("the renderer cannot read part of it (%1)").arg(QString::fromStdString(drawingError).trimmed()).toUtf8());
    }
    if (image.isNull() || !pageFits(image.width(), image.height())) {
        r.kind = 'N';
        return reply(r);
    }
    if (!putInBlock(image)) {
        r.kind = 'M';
        return reply(r);
    }
    r.kind = 'I';
    r.width = image.width();
    r.height = image.height();
    r.bytesPerLine = int(image.bytesPerLine());
    r.format = int(image.format());
    return reply(r);
}

void* openDocument(const char* path)
{
    auto* file = new File;
    file->path = QFile::decodeName(path);
    return file;
}

bool answerRequest(void* document, const RenderRequest& request) { return answer(*static_cast<File*>(document), request); }

void closeDocument(void* document) { delete static_cast<File*>(document); }

} // namespace

extern "C" __attribute__((visibility("default"))) const PdfSide* quorva_render_pdf(const PdfHost* given)
{
    static const PdfSide side{openDocument, answerRequest, closeDocument};
    host = given;
    return &side;
}
