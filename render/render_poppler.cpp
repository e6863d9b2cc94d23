// The drawing helper's renderer: poppler's C++ interface, no Qt, in a module of its own
// (render_poppler.h). A page goes from poppler's bitmap into the page block, a bi-level one reduced
// on the way. The helper's allocations, its standard error and its JPEG decoder's errors are the
// helper's own (render_helper.cpp, render_helper_errors.cpp), whoever calls them here.
#include "render/render_poppler.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <bit>
#include <cstdio>
#include <cstdint>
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

void (*noted)(std::string_view text) = nullptr;

// A warning is what the renderer works around with the page as it should be. An object the
// cross-reference table does not find is not an error either: the renderer rebuilds the table and
// reads the object where it finds it.
void noteError(ErrorCategory category, long long, const char* text)
{
    if (category == errSyntaxWarning || !text || std::string_view(text).starts_with("Invalid XRef entry"))
        return;
    noted(text);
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

void* load(const char* path)
{
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    setErrorCallback(noteError);   // loading set the interface's own
    if (document && document->is_locked())
        document.reset();
    return document.release();
}

poppler::document* documentOf(void* document) { return static_cast<poppler::document*>(document); }
poppler::page* pageOf(void* page) { return static_cast<poppler::page*>(page); }

void close(void* document) { delete documentOf(document); }

int pages(void* document) { return documentOf(document)->pages(); }

std::string keywords(void* document)
{
    const poppler::byte_array utf8 = documentOf(document)->info_key("Keywords").to_utf8();
    return std::string(utf8.data(), utf8.size());
}

void* page(void* document, int index)
{
    poppler::document* doc = documentOf(document);
    return doc && index >= 0 && index < doc->pages() ? doc->create_page(index) : nullptr;
}

void closePage(void* page) { delete pageOf(page); }

void size(void* page, double* wide, double* high)
{
    const poppler::rectf box = pageOf(page)->page_rect(poppler::crop_box);
    const poppler::page::orientation_enum turned = pageOf(page)->orientation();
    const bool across = turned == poppler::page::landscape || turned == poppler::page::seascape;
    *wide = across ? box.height() : box.width();
    *high = across ? box.width() : box.height();
}

bool draw(void* page, const RenderRequest& request, Crossed* out, bool* tooLarge, bool* noBlock)
{
    return drawPage(*pageOf(page), request, out, tooLarge, noBlock);
}

// A document of one empty page, held open for the helper's life: the renderer makes its tables
// (its fonts' names, its maps of characters) with the first document it opens and drops them with
// the last one it closes, so that each document made them afresh, on the way to its first page.
// Made here, as the module is loaded beside qpdf's reading of the first document.
std::string emptyDocument()
{
    std::string pdf = "%PDF-1.4\n";
    const char* const objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] >>"};
    std::string table = "xref\n0 4\n0000000000 65535 f \n";
    for (int i = 0; i < 3; ++i) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        table += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t at = pdf.size();
    return pdf + table + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

} // namespace

extern "C" __attribute__((visibility("default"))) const PopplerSide* quorva_render_poppler(void (*note)(std::string_view))
{
    static const PopplerSide side{load, close, pages, keywords, page, closePage, size, draw};
    noted = note;
    static const std::string empty = emptyDocument();
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    static const std::unique_ptr<poppler::document> held(poppler::document::load_from_raw_data(empty.data(), int(empty.size())));
    return &side;
}
