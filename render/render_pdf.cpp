// The drawing helper's PDF side: of a PDF file, the structure with qpdf and the pages with
// poppler's C++ interface (which also reads a file qpdf cannot follow), under the limits of the
// helper that loaded it (render_pdf.h). The helper's allocations, its standard error and its JPEG
// decoder's errors are the helper's own (render_helper.cpp, render_helper_errors.cpp), whoever
// calls them here. Nothing here draws with Qt: a page goes from poppler's bitmap into the page
// block, a bi-level one reduced on the way.
#include "render/render_pdf.h"
#include "render/pdf_page_cost.h"
#include "render/pdf_pages.h"
#include "render/render_wire.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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

bool reply(RenderReply r, std::string_view text = {})
{
    r.textBytes = std::int32_t(text.size());
    return host->reply(r, text.data(), text.size());
}

// A text the renderer reported, as the programs read it: read as UTF-8 (a byte of no character
// as U+FFFD), without the white space at either end.
std::string reported(std::string_view text)
{
    const std::u16string units = utf16(text);
    auto space = [](char16_t c) {
        return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
               || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    };
    size_t from = 0, to = units.size();
    while (from < to && space(units[from]))
        ++from;
    while (to > from && space(units[to - 1]))
        --to;
    return utf8(std::u16string_view(units).substr(from, to - from));
}

// The page block mapped for `bytes` of rows, unmapped when it goes. Every byte of it is written:
// its pages are had at once, where faulting them in one at a time took as long as reducing the page.
class Block {
public:
    explicit Block(std::int64_t bytes)
    {
        if (bytes <= 0 || bytes > kPageBlockBytes)
            return;
        void* mapped = mmap(nullptr, size_t(bytes), PROT_WRITE, MAP_SHARED | MAP_POPULATE, kPageBlock, 0);
        if (mapped != MAP_FAILED) {
            m_rows = static_cast<unsigned char*>(mapped);
            m_bytes = size_t(bytes);
        }
    }
    ~Block()
    {
        if (m_rows)
            munmap(m_rows, m_bytes);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    unsigned char* rows() const { return m_rows; }

private:
    unsigned char* m_rows = nullptr;
    size_t m_bytes = 0;
};

// A drawn page as it crosses: its size, and its rows in the page block in the form the program
// reads them in (QImage's, by the number of its format).
struct Crossed {
    int width = 0, height = 0, bytesPerLine = 0, format = 0;
};

// A grey page into the block as a bi-level one, as the engine reduces one (greyToBiLevel): black
// where the grey is below the middle, a set bit black, each row padded to 32 bits with zeros. Eight
// pixels at a time: a grey below the middle is one whose top bit is clear, and the eight bits, each
// moved to the bottom of its byte, are gathered into the top byte by one multiplication (pixel k's
// bit alone lands on bit 63 - k; every other product falls below bit 56 or past bit 63, each on a
// place of its own, so that nothing carries).
bool crossBiLevel(const poppler::image& grey, Crossed* out)
{
    static_assert(std::endian::native == std::endian::little, "the pixels are read eight to a word");
    const int w = grey.width(), h = grey.height(), line = (w + 31) / 32 * 4;
    Block block(std::int64_t(line) * h);
    if (!block.rows())
        return false;
    const int whole = w / 8, rest = w % 8;
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const unsigned char*>(grey.const_data()) + std::ptrdiff_t(y) * grey.bytes_per_row();
        unsigned char* dst = block.rows() + std::ptrdiff_t(y) * line;
        for (int i = 0; i < whole; ++i, src += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, src, 8);
            dst[i] = static_cast<unsigned char>((((~eight & 0x8080808080808080u) >> 7) * 0x8040201008040201u) >> 56);
        }
        unsigned char b = 0;
        for (int k = 0; k < rest; ++k)
            b |= (unsigned char)(src[k] < 128) << (7 - k);
        std::memset(dst + whole, 0, size_t(line - whole));
        if (rest)
            dst[whole] = b;
    }
    *out = {w, h, line, kMonoFormat};
    return true;
}

// A colour page into the block: four bytes a pixel, white where nothing is drawn (QImage's RGB32).
bool crossColour(const poppler::image& colour, Crossed* out)
{
    const int w = colour.width(), h = colour.height(), line = w * 4;
    if (colour.bytes_per_row() < line)
        return false;
    Block block(std::int64_t(line) * h);
    if (!block.rows())
        return false;
    for (int y = 0; y < h; ++y)
        std::memcpy(block.rows() + std::ptrdiff_t(y) * line, colour.const_data() + std::ptrdiff_t(y) * colour.bytes_per_row(),
                    size_t(line));
    *out = {w, h, line, kRgb32Format};
    return true;
}

struct File {
    std::string path;
    PdfPages structure;
    std::unique_ptr<poppler::document> poppler;
    bool structureRead = false, rendererRead = false;

    // The pages as qpdf finds them, for the count of what a page draws and the pages stored as G4.
    void readStructure()
    {
        if (structureRead)
            return;
        structureRead = true;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            structure.failed = "open " + path + ": " + std::strerror(errno);
        else
            structure = readPdfPages(fd, path);
    }
    QPDFPageObjectHelper* structurePage(int index)
    {
        readStructure();
        return index >= 0 && index < int(structure.pages.size()) ? &structure.pages[size_t(index)] : nullptr;
    }

    // The file as the renderer reads it, once for every request; read before a page is drawn, so
    // that what the renderer says of the file as it reads it is not taken for what it says of
    // the page. Null when it cannot be read, or only with a password.
    poppler::document* renderer()
    {
        if (!rendererRead) {
            rendererRead = true;
            poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
            poppler.reset(poppler::document::load_from_file(path));
            setErrorCallback(noteError);   // loading set the interface's own
            if (poppler && poppler->is_locked())
                poppler.reset();
        }
        return poppler.get();
    }

    std::unique_ptr<poppler::page> page(int index)
    {
        poppler::document* doc = renderer();
        return std::unique_ptr<poppler::page>(doc && index >= 0 && index < doc->pages() ? doc->create_page(index) : nullptr);
    }
};

// The page drawn and put in the block: bi-level drawn in grey, one byte a pixel, and reduced (the
// renderer takes a colour's grey by its weighted sum as the eye sees it, as the engine's reduction
// does: a full red is a grey of 77, below the middle); in colour, four bytes a pixel. A page of
// nothing but black and white is drawn in grey too: the renderer's own bi-level drawing leaves out
// the smoothing of edges, so that a thin line or the edge of a glyph falls on other pixels than
// the grey page reduced. False when it cannot be drawn; `tooLarge` when it was drawn but is no
// page the program takes, `noBlock` when the block cannot hold it.
bool drawPage(poppler::page& page, const RenderRequest& request, Crossed* out, bool* tooLarge, bool* noBlock)
{
    poppler::page_renderer drawer;
    const bool biLevel = request.depth == 1;
    drawer.set_image_format(biLevel ? poppler::image::format_gray8 : poppler::image::format_argb32);
    const poppler::image drawn = drawer.render_page(&page, request.xdpi, request.ydpi);
    if (!drawn.is_valid() || drawn.format() != (biLevel ? poppler::image::format_gray8 : poppler::image::format_argb32))
        return false;
    if (!pageFits(drawn.width(), drawn.height())) {
        *tooLarge = true;
        return false;
    }
    *noBlock = !(biLevel ? crossBiLevel(drawn, out) : crossColour(drawn, out));
    return !*noBlock;
}

// The document as it opens: qpdf's pages and information, or, for a file qpdf cannot follow, the
// pages the renderer rebuilds of it. A page tree that is no tree of pages a document may have is
// refused as it is, not handed to the renderer.
template <typename ShortOfMemory>
bool opened(File& file, RenderReply& r, ShortOfMemory shortOfMemory)
{
    file.readStructure();
    const PdfPages& pages = file.structure;
    std::int32_t count = pages.count;
    double work = pages.work;
    std::optional<std::string> keywords = pages.keywords;
    const std::optional<std::string> why = pages.refused.empty() ? pages.failed : pages.refused;
    if (count == 0 && pages.refused.empty()) {
        if (poppler::document* doc = file.renderer()) {
            count = std::clamp(doc->pages(), 0, kMaxReadPages + 1);
            work = count * kLeastPagePixels;
            const poppler::byte_array utf8 = doc->info_key("Keywords").to_utf8();
            const std::string_view text(utf8.data(), utf8.size());
            keywords = text.empty() ? std::optional<std::string>() : fileTextFromUtf8(text);
        }
    }
    if (shortOfMemory())
        return reply(r);
    WireOut out;
    auto bytesIfAny = [&out](const std::optional<std::string>& bytes) {
        out.boolean(bytes.has_value());
        if (bytes)
            out.byteArray(*bytes);
        else
            out.nullBytes();   // as an absent one was written: a null byte array
    };
    out.i32(count).f64(work).boolean(bool(pages.qpdf));
    bytesIfAny(keywords);
    bytesIfAny(pages.producer);
    if (why)
        out.text(utf16(*why));
    else
        out.nullText();
    r.kind = out.bytes().size() <= size_t(kReplyTextBytes) ? 'O' : 'N';
    return reply(r, r.kind == 'O' ? std::string_view(out.bytes()) : std::string_view());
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
        std::string damage;
        QPDFPageObjectHelper* page = file.structurePage(request.page);
        const std::optional<StoredG4> g4 = page ? storedG4(*page, &damage) : std::nullopt;
        if (shortOfMemory())
            return reply(r);
        if (!g4) {
            r.kind = damage.empty() ? 'N' : 'D';
            return reply(r, damage);
        }
        if (g4->data.size() > size_t(kReplyTextBytes)) {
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
        std::unique_ptr<poppler::page> page = file.page(request.page);
        if (shortOfMemory())
            return reply(r);
        if (!page) {
            r.kind = 'N';
            file.readStructure();
            // Said as what it is: the renderer reads fewer pages than the file's page tree lists.
            const int found = file.poppler ? file.poppler->pages() : 0;
            std::string why = found == 1 ? std::string("the renderer reads only 1 page of the file")
                                         : "the renderer reads only " + std::to_string(found) + " pages of the file";
            if (file.structure.listedTwice)
                why = "its page tree lists one page more than once, and " + why;
            return reply(r, why);
        }
        // The crop box as the page is shown: turned a quarter either way, its sides change places.
        const poppler::rectf box = page->page_rect(poppler::crop_box);
        const poppler::page::orientation_enum turned = page->orientation();
        const bool across = turned == poppler::page::landscape || turned == poppler::page::seascape;
        r.kind = 'S';
        r.pointsWide = across ? box.height() : box.width();
        r.pointsHigh = across ? box.width() : box.height();
        return reply(r);
    }
    if (QPDFPageObjectHelper* structured = file.structurePage(request.page)) {
        std::string damaged;
        const std::string refused = pageTooCostly(*structured, &damaged);
        if (!refused.empty() || !damaged.empty()) {
            r.kind = refused.empty() ? 'U' : 'X';
            return reply(r, refused.empty() ? "the renderer cannot read part of it (" + damaged + ")" : refused);
        }
    }
    host->allocationFailed->store(false);   // from here on, the page's drawing
    std::unique_ptr<poppler::page> page = file.page(request.page);
    host->beginPageErrors();
    const bool resolution = request.xdpi > 0 && request.xdpi <= 2400 && request.ydpi > 0 && request.ydpi <= 2400;
    Crossed crossed;
    bool tooLarge = false, noBlock = false;
    const bool drawn = page && resolution && drawPage(*page, request, &crossed, &tooLarge, &noBlock);
    const std::string drawingError = host->endPageErrors();
    if (shortOfMemory())
        return reply(r);
    if (!drawingError.empty()) {
        r.kind = 'U';
        return reply(r, "the renderer cannot read part of it (" + reported(drawingError) + ")");
    }
    if (!drawn) {
        r.kind = noBlock ? 'M' : 'N';
        return reply(r);
    }
    r.kind = 'I';
    r.width = crossed.width;
    r.height = crossed.height;
    r.bytesPerLine = crossed.bytesPerLine;
    r.format = crossed.format;
    return reply(r);
}

void* openDocument(const char* path)
{
    auto* file = new File;
    file->path = path;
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
