// quorva-render: reads one PDF or TIFF file for the programs (a TIFF file on its own side,
// render_helper_tiff.cpp); of a PDF file, for the PDF module (its structure with qpdf, its pages with
// poppler, which also reads a file qpdf cannot follow), in a process of its own under the limits
// the module sets (address space, processor time), so that a file or a page that asks for more
// than it may ends this process and not the program. Started with the file's path; requests and
// answers go over the socket on standard input, a drawn page in the page block. A document let go
// cleanly leaves nothing behind, and the helper then serves the next one it is handed.
#include "platform/image/bilevel.h"
#include "platform/image/file_text.h"
#include "render/pdf_page_cost.h"
#include "render/pdf_pages.h"
#include "render/render_helper_errors.h"
#include "render/render_helper_tiff.h"
#include "platform/image/render_protocol.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QVariant>

#include <poppler-qt6.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace img::detail;

// Every allocation of this process goes through these (the renderer's, its codecs', Qt's): one
// that cannot be had under the limit on memory is noted. A renderer that meets one leaves out
// what it was for (an image, a shading) and draws the rest of the page, which is then not the
// page: the request that met it is answered as one that needed more memory than it may have.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

std::atomic<bool> allocationFailed{false};

// `block` as an allocator gave it; a null one for an allocation that asked for bytes is noted.
void* noted(void* block, bool asked)
{
    if (!block && asked)
        allocationFailed.store(true, std::memory_order_relaxed);
    return block;
}

} // namespace

extern "C" void* malloc(size_t size) noexcept { return noted(__libc_malloc(size), size != 0); }
extern "C" void* calloc(size_t count, size_t size) noexcept
{
    return noted(__libc_calloc(count, size), count != 0 && size != 0);
}
extern "C" void* realloc(void* old, size_t size) noexcept { return noted(__libc_realloc(old, size), size != 0); }

// The aligned forms too: the JPEG 2000 decoder takes its image planes with posix_memalign, and
// an aligned operator new comes here through aligned_alloc.
extern "C" void* memalign(size_t alignment, size_t size) noexcept
{
    return noted(__libc_memalign(alignment, size), size != 0);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

extern "C" int posix_memalign(void** block, size_t alignment, size_t size) noexcept
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    void* got = memalign(alignment, size);
    if (!got && size != 0)
        return ENOMEM;
    *block = got;
    return 0;
}

extern "C" void* valloc(size_t size) noexcept { return noted(__libc_valloc(size), size != 0); }
extern "C" void* pvalloc(size_t size) noexcept { return noted(__libc_pvalloc(size), true); }

// The renderer refuses some allocations without asking for them (a size it will not compute: an
// image scaled over tens of thousands of points), and says so only on its standard error, in its
// own words, before it goes on without what it was for: those words are noted as a failed
// allocation.
extern "C" size_t _IO_fwrite(const void* data, size_t size, size_t count, FILE* stream);
extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    if (stream == stderr && data) {
        const std::string_view text(static_cast<const char*>(data), size * count);
        if (text.starts_with("Bogus memory allocation size") || text.starts_with("Out of memory"))
            allocationFailed.store(true, std::memory_order_relaxed);
    }
    return _IO_fwrite(data, size, count, stream);
}

namespace {

constexpr int kSocket = 0;

bool writeAll(const void* data, size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(kSocket, p, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        size -= size_t(put);
    }
    return true;
}

double secondsUsed()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The request may take `seconds` of processor time from now: beyond it the kernel ends the process.
void allowSeconds(int seconds)
{
    rlimit limit{};
    getrlimit(RLIMIT_CPU, &limit);
    rlim_t soft = rlim_t(std::ceil(secondsUsed())) + rlim_t(std::max(seconds, 1));
    if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max)
        soft = limit.rlim_max;
    limit.rlim_cur = soft;
    setrlimit(RLIMIT_CPU, &limit);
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

bool reply(RenderReply r, const QByteArray& text = {})
{
    r.textBytes = std::int32_t(text.size());
    r.seconds = secondsUsed();
    return writeAll(&r, sizeof r) && writeAll(text.constData(), size_t(text.size()));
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
    allocationFailed.store(false);
    // What was asked for came out short of memory: whatever the renderer made of it is not it.
    auto shortOfMemory = [&r] {
        if (!allocationFailed.load())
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
    allocationFailed.store(false);   // from here on, the page's drawing
    std::unique_ptr<Poppler::Page> page = file.page(request.page);
    if (request.depth == 1)
        file.greyRenderer();
    beginPageErrors();
    const bool resolution = request.xdpi > 0 && request.xdpi <= 2400 && request.ydpi > 0 && request.ydpi <= 2400;
    // A bi-level page goes as one: an eighth of its grey, a thirty-second of its colour.
    QImage image = !page || !resolution ? QImage()
                   : request.depth == 1 ? file.biLevelPage(request.page, request.xdpi, request.ydpi)
                                        : page->renderToImage(request.xdpi, request.ydpi);
    const std::string drawingError = endPageErrors();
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

// The page block as a TIFF file's pages are put in it: mapped from page to page (its pages are
// many and each decodes faster than a block is mapped and let go), and let go with the document.
void* tiffBlock = nullptr;
size_t tiffBlockBytes = 0;

void unmapPageBlock()
{
    if (tiffBlock)
        munmap(tiffBlock, tiffBlockBytes);
    tiffBlock = nullptr;
    tiffBlockBytes = 0;
}

// A decoded page of a TIFF file into the page block.
bool putPageInBlock(const QImage& image)
{
    const std::int64_t bytes = std::int64_t(image.bytesPerLine()) * image.height();
    if (bytes <= 0 || bytes > kPageBlockBytes)
        return false;
    if (size_t(bytes) > tiffBlockBytes) {
        unmapPageBlock();
        tiffBlock = mmap(nullptr, size_t(bytes), PROT_WRITE, MAP_SHARED, kPageBlock, 0);
        tiffBlockBytes = tiffBlock == MAP_FAILED ? 0 : size_t(bytes);
        if (tiffBlock == MAP_FAILED) {
            tiffBlock = nullptr;
            return false;
        }
    }
    std::memcpy(tiffBlock, image.constBits(), size_t(bytes));
    return true;
}

// A request about a TIFF file, answered by the helper's TIFF side.
bool answer(TiffDocument& document, const RenderRequest& request)
{
    allocationFailed.store(false);
    TiffAnswer a = answerTiff(document, request);
    RenderReply r = a.reply;
    if (allocationFailed.load() || (r.kind == 'I' && !putPageInBlock(a.image))) {
        r = RenderReply();
        r.kind = 'M';
        return reply(r);
    }
    if (r.kind == 'I') {
        r.width = a.image.width();
        r.height = a.image.height();
        r.bytesPerLine = int(a.image.bytesPerLine());
        r.format = int(a.image.format());
    }
    return reply(r, a.text.size() <= kReplyTextBytes ? a.text : QByteArray());
}

} // namespace

namespace {

// The next request whole, and a descriptor that came with it in `handed` (-1 when none; any more
// are closed).
bool readRequest(RenderRequest* request, int* handed)
{
    *handed = -1;
    auto* p = reinterpret_cast<char*>(request);
    size_t left = sizeof *request;
    while (left > 0) {
        iovec part{p, left};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(kSocket, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (*handed < 0)
                    *handed = fd;
                else
                    ::close(fd);
            }
        }
        if (got <= 0) {
            if (*handed >= 0)
                ::close(*handed);
            *handed = -1;
            return false;
        }
        p += got;
        left -= size_t(got);
    }
    return true;
}

// How serving a document ended.
enum class Served { Released, Ended, Failed };

// Serves the document at `path` until the program lets it go ('Z') or closes the socket. Nothing
// of it outlives this call: its structure, its renderers and its TIFF handle go with it.
Served serve(const QString& path)
{
    File file;
    file.path = path;
    const TiffDocumentHandle tiff = tiffDocumentAt(path);
    RenderRequest request;
    int handed = -1;
    while (readRequest(&request, &handed)) {
        if (handed >= 0)
            ::close(handed);   // a descriptor comes only with the next document
        if (request.op == 'Z')
            return Served::Released;
        allowSeconds(request.seconds);
        if (!(tiff ? answer(*tiff, request) : answer(file, request)))
            return Served::Failed;
    }
    return Served::Ended;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    signal(SIGXCPU, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    std::set_new_handler([] { _exit(kHelperOutOfMemory); });
    // The program that started this helper is gone (ended, or killed mid-page) once its end of the
    // socket closes: the helper ends at once, whatever it is drawing.
    std::thread([] {
        pollfd watch{kSocket, POLLRDHUP, 0};
        while (poll(&watch, 1, -1) < 0 || !(watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
        }
        _exit(0);
    }).detach();
    QString path = QFile::decodeName(argv[1]);
    for (;;) {
        const Served served = serve(path);
        if (served != Served::Released)
            return served == Served::Ended ? 0 : 1;
        // The document let go: its descriptor is closed (its number held by /dev/null, so that
        // nothing else takes it), the memory its reading took and the page block's mapping given
        // back (the address space they held would be the next document's less), and the next one
        // awaited.
        unmapPageBlock();
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, kDocumentDescriptor) < 0)
            return 1;
        ::close(null);
        malloc_trim(0);
        RenderReply released;
        released.kind = 'Z';
        if (!reply(released))
            return 1;
        RenderRequest request;
        int handed = -1;
        if (!readRequest(&request, &handed))
            return 0;
        const bool taken = request.op == 'F' && handed >= 0 && ::dup2(handed, kDocumentDescriptor) >= 0;
        if (handed >= 0)
            ::close(handed);
        if (!taken)
            return 1;
        path = "/proc/self/fd/" + QString::number(kDocumentDescriptor);
        RenderReply took;
        took.kind = 'F';
        if (!reply(took))
            return 1;
    }
}
