// The drawing helper's renderer: poppler's own classes (its document, its Splash drawing), no Qt,
// in a module of its own (render_poppler.h). A page goes from Splash's bitmap straight into the
// page block, a bi-level one reduced on the way. The helper's allocations, its standard error and
// its JPEG decoder's errors are the helper's own (render_helper_memory.cpp, render_helper_errors.cpp),
// whoever calls them here.
#include "render/render_poppler.h"

#include <Catalog.h>
#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <iconv.h>
#include <sys/mman.h>

using namespace img::detail;

namespace {

// Set by the module's entry.
std::atomic<void (*)(std::string_view)> noted{nullptr};

// A warning is what the renderer works around with the page as it should be. An object the
// cross-reference table does not find is not an error either: the renderer rebuilds the table and
// reads the object where it finds it.
void noteError(ErrorCategory category, Goffset, const char* text)
{
    if (category == errSyntaxWarning || !text || std::string_view(text).starts_with("Invalid XRef entry"))
        return;
    noted.load()(text);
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

// Splash draws onto a page cleared to the paper's colour with nothing laid on it yet (a plane of
// coverage beside the colours, all clear), and at the page's end lays what was drawn over the
// paper: each pixel's colour weighed by its coverage against the paper's, in a pass of its own over
// the whole page. That pass is left out here: the crossing into the block makes each pixel as it
// would have made it (overPaper), on the way.
class PageDrawer : public SplashOutputDev {
public:
    using SplashOutputDev::SplashOutputDev;
    void endPage() override {}
};

// A colour drawn with `cover` of 255 over white paper, as Splash lays it (rounded as its div255):
// the colour itself where it covers the paper whole, white where it does not cover it at all.
inline unsigned overPaper(unsigned colour, unsigned cover)
{
    const unsigned x = (255 - cover) * 255 + cover * colour;
    return (x + (x >> 8) + 0x80) >> 8;
}

// A grey page into the block as a bi-level one, as the engine reduces one (greyToBiLevel): black
// where the grey over the paper is below the middle, a set bit black, each row padded to 32 bits
// with zeros. Eight pixels at a time: where each of them is either paper alone or covers it whole,
// a black pixel is a covering one whose top bit is clear, and the eight bits, each moved to the
// bottom of its byte, are gathered into the top byte by one multiplication (pixel k's bit alone
// lands on bit 63 - k; every other product falls below bit 56 or past bit 63, each on a place of
// its own, so that nothing carries). Eight pixels of which one covers the paper in part go one by one.
bool crossBiLevel(const SplashBitmap& grey, Crossed* out)
{
    static_assert(std::endian::native == std::endian::little, "the pixels are read eight to a word");
    constexpr std::uint64_t kTops = 0x8080808080808080u, kLows = 0x0101010101010101u;
    const int w = grey.getWidth(), h = grey.getHeight(), line = (w + 31) / 32 * 4;
    Block block(std::int64_t(line) * h);
    if (!block.rows())
        return false;
    const int whole = w / 8, rest = w % 8;
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = grey.getDataPtr() + std::ptrdiff_t(y) * grey.getRowSize();
        const unsigned char* cover = grey.getAlphaPtr() + std::ptrdiff_t(y) * w;
        unsigned char* dst = block.rows() + std::ptrdiff_t(y) * line;
        for (int i = 0; i < whole; ++i, src += 8, cover += 8) {
            std::uint64_t eight, covers;
            std::memcpy(&eight, src, 8);
            std::memcpy(&covers, cover, 8);
            std::uint64_t black;   // the top bit of each black pixel's byte
            if (covers == ((covers >> 7) & kLows) * 0xFF) {
                black = ~eight & covers & kTops;
            } else {
                black = 0;
                for (int k = 0; k < 8; ++k)
                    black |= std::uint64_t(overPaper(src[k], cover[k]) < 128) << (8 * k + 7);
            }
            dst[i] = static_cast<unsigned char>(((black >> 7) * 0x8040201008040201u) >> 56);
        }
        unsigned char b = 0;
        for (int k = 0; k < rest; ++k)
            b |= (unsigned char)(overPaper(src[k], cover[k]) < 128) << (7 - k);
        std::memset(dst + whole, 0, size_t(line - whole));
        if (rest)
            dst[whole] = b;
    }
    *out = {w, h, line, kMonoFormat};
    return true;
}

// A colour page into the block: four bytes a pixel over white paper, the fourth always full
// (QImage's RGB32). Eight pixels that leave the paper bare are white; eight that cover it whole
// are their own colours.
bool crossColour(const SplashBitmap& colour, Crossed* out)
{
    const int w = colour.getWidth(), h = colour.getHeight(), line = w * 4;
    if (colour.getRowSize() < line)
        return false;
    Block block(std::int64_t(line) * h);
    if (!block.rows())
        return false;
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = colour.getDataPtr() + std::ptrdiff_t(y) * colour.getRowSize();
        const unsigned char* cover = colour.getAlphaPtr() + std::ptrdiff_t(y) * w;
        unsigned char* dst = block.rows() + std::ptrdiff_t(y) * line;
        auto one = [&](int x) {
            for (int c = 0; c < 3; ++c)
                dst[4 * x + c] = static_cast<unsigned char>(overPaper(src[4 * x + c], cover[x]));
            dst[4 * x + 3] = 0xFF;
        };
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            std::uint64_t covers;
            std::memcpy(&covers, cover + x, 8);
            if (covers == 0) {
                std::memset(dst + 4 * x, 0xFF, 32);
            } else if (covers == ~std::uint64_t(0)) {
                for (int k = 0; k < 32; k += 8) {
                    std::uint64_t two;
                    std::memcpy(&two, src + 4 * x + k, 8);
                    two |= 0xFF000000FF000000u;
                    std::memcpy(dst + 4 * x + k, &two, 8);
                }
            } else {
                for (int k = 0; k < 8; ++k)
                    one(x + k);
            }
        }
        for (; x < w; ++x)
            one(x);
    }
    *out = {w, h, line, kRgb32Format};
    return true;
}

// A page of the document as the renderer finds it, with its number (from 1) for drawing it.
struct DocumentPage {
    PDFDoc* doc;
    Page* page;
    int number;
};

// The page drawn and put in the block: bi-level drawn in grey, one byte a pixel, and reduced (the
// renderer takes a colour's grey by its weighted sum as the eye sees it, as the engine's reduction
// does: a full red is a grey of 77, below the middle); in colour, four bytes a pixel. A page of
// nothing but black and white is drawn in grey too: the renderer's own bi-level drawing leaves out
// the smoothing of edges, so that a thin line or the edge of a glyph falls on other pixels than
// the grey page reduced. Text and shapes are drawn without smoothing their edges, glyphs without
// hinting. The page is drawn on a copy of the document's cross-reference table, so that what one
// page's drawing repairs in the table is repaired, and reported, for each page it concerns. False
// when it cannot be drawn; `tooLarge` when it was drawn but is no page the program takes,
// `noBlock` when the block cannot hold it.
bool drawPage(const DocumentPage& page, const RenderRequest& request, Crossed* out, bool* tooLarge, bool* noBlock)
{
    const bool biLevel = request.depth == 1;
    SplashColor white;
    std::memset(white, 0xFF, sizeof white);
    PageDrawer drawer(biLevel ? splashModeMono8 : splashModeXBGR8, 4, false, white, true, splashThinLineDefault, false);
    drawer.setFontAntialias(false);
    drawer.setVectorAntialias(false);
    drawer.setFreeTypeHinting(false, false);
    drawer.startDoc(page.doc);
    page.doc->displayPageSlice(&drawer, page.number, request.xdpi, request.ydpi, 0, false, true, false, -1, -1, -1, -1,
                               nullptr, nullptr, nullptr, nullptr, true);
    const SplashBitmap* drawn = drawer.getBitmap();
    if (!drawn || !drawn->getDataPtr() || !drawn->getAlphaPtr())
        return false;
    if (!pageFits(drawn->getWidth(), drawn->getHeight())) {
        *tooLarge = true;
        return false;
    }
    *noBlock = !(biLevel ? crossBiLevel(*drawn, out) : crossColour(*drawn, out));
    return !*noBlock;
}

PDFDoc* documentOf(void* document) { return static_cast<PDFDoc*>(document); }
DocumentPage* pageOf(void* page) { return static_cast<DocumentPage*>(page); }

// Read with empty passwords: a document locked by one is refused with every document the
// renderer cannot read.
void* load(const char* path)
{
    auto document = std::make_unique<PDFDoc>(std::make_unique<GooString>(path), GooString(""), GooString(""));
    return document->isOk() ? document.release() : nullptr;
}

void close(void* document) { delete documentOf(document); }

int pages(void* document) { return documentOf(document)->getNumPages(); }

// A text of the document information as UTF-8: UTF-16 after its byte order mark, of either order
// (an odd byte at its end left out), else a byte a character. A unit that makes no character ends
// the text there, or empties it when met after the text outgrew twice its units in bytes.
std::string utf8Of(const std::string& bytes)
{
    std::u16string units;
    const bool big = GooString::hasUnicodeMarker(bytes), little = GooString::hasUnicodeMarkerLE(bytes);
    if (big || little) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
            units.push_back(char16_t(big ? first << 8 | second : second << 8 | first));
        }
    } else {
        for (const char c : bytes)
            units.push_back(char16_t(static_cast<unsigned char>(c)));
    }
    if (units.empty())
        return {};
    static_assert(std::endian::native == std::endian::little, "the units are read as UTF-16LE");
    const iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
    if (converter == iconv_t(-1))
        return {};
    std::string text(units.size() * 2, '\0');
    char* from = reinterpret_cast<char*>(units.data());
    size_t fromLeft = units.size() * 2, toLeft = text.size();
    char* to = text.data();
    size_t done = iconv(converter, &from, &fromLeft, &to, &toLeft);
    if (done == size_t(-1) && errno == E2BIG) {
        const size_t written = size_t(to - text.data());
        toLeft += text.size();
        text.resize(text.size() * 2);
        to = text.data() + written;
        done = iconv(converter, &from, &fromLeft, &to, &toLeft);
        if (done == size_t(-1))
            toLeft = text.size();
    }
    iconv_close(converter);
    text.resize(text.size() - toLeft);
    return text;
}

std::string keywords(void* document)
{
    const std::unique_ptr<GooString> value = documentOf(document)->getDocInfoStringEntry("Keywords");
    return value ? utf8Of(value->toStr()) : std::string();
}

void* page(void* document, int index)
{
    PDFDoc* doc = documentOf(document);
    if (!doc || index < 0 || index >= doc->getNumPages())
        return nullptr;
    Page* found = doc->getCatalog()->getPage(index + 1);
    return found ? new DocumentPage{doc, found, index + 1} : nullptr;
}

void closePage(void* page) { delete pageOf(page); }

void size(void* page, double* wide, double* high)
{
    const PDFRectangle* box = pageOf(page)->page->getCropBox();
    const int turned = pageOf(page)->page->getRotate();
    const bool across = turned == 90 || turned == 270;
    *wide = across ? box->y2 - box->y1 : box->x2 - box->x1;
    *high = across ? box->x2 - box->x1 : box->y2 - box->y1;
}

bool draw(void* page, const RenderRequest& request, Crossed* out, bool* tooLarge, bool* noBlock)
{
    return drawPage(*pageOf(page), request, out, tooLarge, noBlock);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const PopplerSide* quorva_render_poppler(void (*note)(std::string_view))
{
    static const PopplerSide side{load, close, pages, keywords, page, closePage, size, draw};
    noted.store(note);
    // The renderer's tables (its fonts' names, its maps of characters), made once and held for the
    // helper's life.
    static const GlobalParamsIniter tables(noteError);
    setErrorCallback(noteError);
    return &side;
}
