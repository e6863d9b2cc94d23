// The drawing helper's TIFF side: a stored or imported TIFF file is opened, counted, walked and
// decoded here, in the helper's process and under its limits, so that a file that loops, lies about
// its sizes or asks for more than a document may ends this process and never a program. The count
// of each page's work is the first refusal; the helper's limits on memory and processor time are
// the backstop. A page is decoded straight into the page block, or, when the pages are asked for in
// order, on a thread of its own ahead of its request and copied into it then (ReadAhead).
#include "render/render_helper_tiff.h"
#include "platform/image/page_limits.h"
#include "platform/image/tiff_chain.h"
#include "render/tiff_open.h"
#include "render/tiff_read_ahead.h"
#include "render/render_wire.h"

#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace img::detail {

class TiffDocument {
public:
    int fd = -1;
    TiffReading reading;
    int pages = 0;
    bool opened = false;
    std::vector<G4Layout> layouts;   // each page's, as far as the open tells it
    int lastDrawn = -1;              // the page last decoded on request
    std::unique_ptr<ReadAhead> ahead;

    bool select(int page) { return reading.select(page, pages); }
};

void TiffDocumentEnd::operator()(TiffDocument* document) const { delete document; }

namespace {

std::string pageText(const char* before, int page, const char* after)
{
    return before + std::to_string(page + 1) + after;
}

// The current directory's resolution in dots per inch; 200 where the file gives none.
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

// What the current directory says of its page, as the programs read it (TiffPageFacts).
struct PageFacts {
    std::int32_t width = 0, height = 0, compression = 0, bitsPerSample = 0;
    double xdpi = 200, ydpi = 200, statedYDpi = 0;
};

PageFacts factsOf(TIFF* tif)
{
    PageFacts f;
    uint32_t w = 0, h = 0;
    uint16_t compression = 0, bits = 0, unit = RESUNIT_INCH;
    float y = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    f.width = std::int32_t(std::min<uint32_t>(w, INT32_MAX));
    f.height = std::int32_t(std::min<uint32_t>(h, INT32_MAX));
    f.compression = compression;
    f.bitsPerSample = bits;
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) == 1 && std::isfinite(y) && y > 0 && y < 100000)
        f.statedYDpi = unit == RESUNIT_CENTIMETER ? y * 2.54 : y;
    resolutionOf(tif, f.xdpi, f.ydpi);
    return f;
}

// The document as it opens. Refuses a file whose chain of directories the walk every reader and
// writer shares finds damaged (so that the append and the readers judge a file alike), one that
// libtiff reports an error of while its directories are counted and read, and one of more pages,
// or of more work over all its pages, than a document may hold (pages that share their data are
// each counted: each is decoded and converted on its own). Each page is counted as it is, from its
// own directory: its pixels and the least work of decoding any page, so that many small pages are
// taken up to the page limit and no large page is taken for a small one.
void openDocument(TiffDocument& doc, TiffAnswer& a)
{
    std::int32_t count = 0;
    double work = 0;
    std::string why;
    std::int32_t failure = 0;
    std::vector<PageFacts> facts;
    auto refuse = [&](std::int32_t kind, std::string reason) {
        count = 0;
        failure = kind;
        why = std::move(reason);
        facts.clear();
    };
    doc.ahead.reset();
    doc.lastDrawn = -1;
    doc.layouts.clear();
    struct stat st {};
    const TiffChain chain = ::fstat(doc.fd, &st) == 0 ? walkTiffChain(doc.fd, std::int64_t(st.st_size)) : TiffChain();
    doc.reading.messages.clear();
    if (chain.verdict == TiffChain::Verdict::Damaged)
        refuse(kRefusedAsDamaged, "the TIFF file is damaged: " + chain.why);
    else if (chain.verdict == TiffChain::Verdict::TooLarge)
        refuse(kRefusedAsTooLarge, chain.why);
    else if (!(doc.reading.tif = openTiffForReading(doc.fd, "the document", doc.reading.messages)))
        refuse(kRefusedAsDamaged, doc.reading.messages.text("not a TIFF file"));
    if (doc.reading.tif && failure == 0) {
        const tdir_t directories = TIFFNumberOfDirectories(doc.reading.tif.get());
        count = std::int32_t(std::min<tdir_t>(directories, tdir_t(kMaxReadPages)));
        bool read = count > 0 && TIFFSetDirectory(doc.reading.tif.get(), 0);   // then each next one in turn
        for (std::int32_t i = 0; i < count; ++i) {
            PageFacts page;
            G4Layout layout;
            if (read) {
                page = factsOf(doc.reading.tif.get());
                layout = layoutOf(doc.reading.tif.get());
                read = i + 1 < count && TIFFReadDirectory(doc.reading.tif.get());
            }
            facts.push_back(page);
            doc.layouts.push_back(layout);
            work += tiffPageWork(double(page.width), double(page.height));
            if (work > kMaxDocumentPixels) {
                refuse(kRefusedAsTooLarge, "the document's " + std::to_string(directories) + " pages hold more than "
                                               + std::to_string(std::int64_t(kMaxDocumentPixels / 1e6))
                                               + " million pixels together, more than a document may");
                break;
            }
        }
        if (count > 0)
            TIFFSetDirectory(doc.reading.tif.get(), 0);
        doc.reading.current = int(TIFFCurrentDirectory(doc.reading.tif.get()));
        // What libtiff reported of the directories, or a count other than the walk's, is damage:
        // the pages it would give are not all the file's.
        if (failure == 0 && doc.reading.messages.errors > 0)
            refuse(kRefusedAsDamaged, doc.reading.messages.text("the TIFF file is damaged"));
        else if (failure == 0 && (directories != tdir_t(chain.pages) || count <= 0))
            refuse(kRefusedAsDamaged, "the TIFF file is damaged: libtiff reads " + std::to_string(directories) + " of its "
                                          + std::to_string(chain.pages) + " pages");
    }
    doc.pages = count;
    doc.opened = true;
    WireOut out;
    out.i32(count).f64(work).boolean(true).boolean(false).nullBytes().boolean(false).nullBytes();
    if (why.empty())
        out.nullText();
    else
        out.text(utf16(why));
    out.i32(failure).u32(std::uint32_t(facts.size()));
    for (const PageFacts& f : facts)
        out.i32(f.width).i32(f.height).i32(f.compression).i32(f.bitsPerSample).f64(f.xdpi).f64(f.ydpi).f64(f.statedYDpi);
    a.text = out.bytes();
    a.reply.kind = 'O';
}

// The current directory's one strip as stored; false when it has several or cannot be read.
bool readRawStrip(TIFF* tif, std::string& data)
{
    uint64_t* counts = nullptr;
    if (TIFFNumberOfStrips(tif) != 1 || TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || !counts)
        return false;
    const uint64_t size = counts[0];
    if (size == 0 || size > uint64_t(kMaxPixels / 4) || size > uint64_t(kReplyTextBytes))
        return false;
    data.resize(size_t(size));
    return TIFFReadRawStrip(tif, 0, data.data(), tmsize_t(size)) == tmsize_t(size);
}

// The page's G4 data exactly as stored, when it is one strip of G4 in MINISWHITE.
void storedG4(TiffDocument& doc, int page, TiffAnswer& a)
{
    a.reply.kind = 'N';
    if (!doc.select(page))
        return;
    TIFF* tif = doc.reading.tif.get();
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
        return;
    if (bps != 1 || spp != 1 || compression != COMPRESSION_CCITTFAX4 || (t6 & GROUP4OPT_UNCOMPRESSED) || TIFFIsTiled(tif)
        || !pageFits(w, h))
        return;
    uint32_t rowsPerStrip = h;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    std::string data;
    if (rowsPerStrip < h || !readRawStrip(tif, data))
        return;
    if (fill == FILLORDER_LSB2MSB)
        TIFFReverseBits(reinterpret_cast<uint8_t*>(data.data()), tmsize_t(data.size()));
    double xdpi = 200, ydpi = 200;
    resolutionOf(tif, xdpi, ydpi);
    a.reply.kind = 'G';
    a.reply.width = int(w);
    a.reply.height = int(h);
    a.reply.pointsWide = xdpi;
    a.reply.pointsHigh = ydpi;
    a.text = std::move(data);
}

// "SOFTWARE" and the engine's private tags of the page ("TIFF_TAG_N"), those present.
void tagsOf(TiffDocument& doc, int page, TiffAnswer& a)
{
    std::vector<std::pair<std::string, std::string>> found;
    if (doc.select(page)) {
        char* text = nullptr;
        if (TIFFGetField(doc.reading.tif.get(), TIFFTAG_SOFTWARE, &text) == 1 && text)
            found.emplace_back("SOFTWARE", text);
        int count = 0;
        const TIFFFieldInfo* fields = engineTagFields(&count);
        for (int i = 0; i < count; ++i) {
            text = nullptr;
            if (TIFFGetField(doc.reading.tif.get(), fields[i].field_tag, &text) == 1 && text)
                found.emplace_back("TIFF_TAG_" + std::to_string(fields[i].field_tag), text);
        }
    }
    WireOut out;
    out.u32(std::uint32_t(found.size()));
    for (const auto& [name, value] : found)
        out.text(utf16(name)).text(utf16FromFileText(value));
    a.text = out.bytes();
    a.reply.kind = 'T';
}

// The page decoded ahead (ReadAhead) in `bits`, when it is `page` and is as decoding it now would
// give it: nothing reported since the page was asked for (of its directory read), the page's
// layout and its strip as the document's handle reads them now the same as those it was decoded
// from. What the strip's reading reports is not the page's: a page not taken is decoded as if it
// had not been read.
bool takenFromAhead(TiffDocument& doc, int page, unsigned char* bits, std::int64_t bytes)
{
    if (!doc.ahead || doc.ahead->page() != page)
        return false;
    const TiffErrors before = doc.reading.messages;
    const bool taken = before.errors == 0 && doc.ahead->take(page, doc.reading.tif.get(), bits, bytes);
    doc.reading.messages = before;
    if (!taken)
        doc.ahead->cancel();
    return taken;
}

// As `page` is asked for: when it was not decoded ahead, the next one is decoded ahead while this
// one is decoded on request, if the pages are asked for in order (from the second page so asked:
// a document of which one page is seen starts no thread) and it is of the form read ahead; else
// none is. The page after one taken from ahead is decoded on request beside the next: the two
// decoders work at once, and no more than one page is ever ahead of the one asked for.
void readAheadWith(TiffDocument& doc, int page)
{
    const bool inOrder = page > 0 && page == doc.lastDrawn + 1;
    doc.lastDrawn = page;
    if (doc.ahead && doc.ahead->page() == page)
        return;
    const int next = page + 1;
    if (inOrder && next < doc.pages && size_t(next) < doc.layouts.size() && doc.layouts[size_t(next)].readAhead()) {
        if (!doc.ahead)
            doc.ahead = std::make_unique<ReadAhead>(doc.fd, doc.pages);
        if (doc.ahead->start(next))
            return;
    }
    if (doc.ahead)
        doc.ahead->cancel();
}

// The page decoded as it is stored, into the page block: bi-level (engine form, QImage's
// Format_Mono: rows of whole 32-bit words, a set bit black) or colour (Format_RGB32). 'D' with why
// when it is damaged (libtiff reported an error while it read the page, whatever it made of it),
// 'X' when it is larger than a page may be, 'M' when the block cannot hold it.
void decode(TiffDocument& doc, int page, PageBlock block, TiffAnswer& a)
{
    auto fail = [&](char kind, const std::string& why) {
        a.reply.kind = kind;
        a.text = why;
    };
    doc.reading.messages.clear();
    if (!doc.select(page))
        return fail('D', doc.reading.messages.text(pageText("page ", page, " cannot be read")));
    // A way for the tests to make the helper die on a page, as a codec's fault would.
    if (std::getenv("QUORVA_RENDER_TEST_FAULT"))
        std::raise(SIGSEGV);
    TIFF* tif = doc.reading.tif.get();
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 0, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (w == 0 || h == 0)
        return fail('D', pageText("page ", page, " has no size"));
    const std::string tooLarge = pageText("page ", page, " is too large (") + std::to_string(w) + " x " + std::to_string(h) + ")";
    if (!pageFits(w, h))
        return fail('X', tooLarge);
    const bool biLevel = bps == 1 && spp == 1 && !TIFFIsTiled(tif)
                         && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    if (!biLevel && std::int64_t(w) * std::int64_t(h) > kMaxColourPixels)
        return fail('X', tooLarge);
    const std::int64_t stride = biLevel ? (std::int64_t(w) + 31) / 32 * 4 : std::int64_t(w) * 4;
    unsigned char* bits = block(stride * h);
    if (!bits) {
        a.reply.kind = 'M';
        return;
    }
    if (biLevel) {
        if (!takenFromAhead(doc, page, bits, stride * h) && !decodeBiLevel(tif, bits, w, h, stride, photometric))
            return fail('D', doc.reading.messages.text(pageText("page ", page, " is damaged")));
    } else {
        // libtiff's raster is in ABGR order; Qt's RGB32 is 0xffRRGGBB: read in place, then swapped.
        auto* raster = reinterpret_cast<uint32_t*>(bits);
        if (TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_TOPLEFT, 1) != 1)
            return fail('D', doc.reading.messages.text(pageText("page ", page, doc.reading.messages.errors > 0 ? " is damaged" : " cannot be decoded")));
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
            raster[i] = 0xFF000000u | (TIFFGetR(raster[i]) << 16) | (TIFFGetG(raster[i]) << 8) | TIFFGetB(raster[i]);
    }
    // A decoder that reported an error and went on (a strip of data in no form its codec knows, one
    // cut short) left part of the page as it found the buffer: the page is damaged, not drawn.
    if (doc.reading.messages.errors > 0)
        return fail('D', doc.reading.messages.text(pageText("page ", page, " is damaged")));
    a.reply.kind = 'I';
    a.reply.width = int(w);
    a.reply.height = int(h);
    a.reply.bytesPerLine = int(stride);
    a.reply.format = biLevel ? kMonoFormat : kRgb32Format;
}

} // namespace

TiffDocumentHandle tiffDocumentAt(const char* path)
{
    constexpr std::string_view prefix = "/proc/self/fd/";
    const std::string_view name(path);
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 9)
        return nullptr;
    int fd = 0;
    for (const char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return nullptr;
        fd = fd * 10 + (c - '0');
    }
    unsigned char head[4] = {};
    if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head))
        return nullptr;
    const bool tiff = (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0)
                      || (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
    if (!tiff)
        return nullptr;
    TiffDocumentHandle doc(new TiffDocument);
    doc->fd = fd;
    return doc;
}

TiffAnswer answerTiff(TiffDocument& doc, const RenderRequest& request, PageBlock block)
{
    TiffAnswer a;
    if (request.op == 'O' || !doc.opened) {
        openDocument(doc, a);
        if (request.op == 'O')
            return a;
        a = TiffAnswer();
    }
    // A request about a page other than the one decoded ahead (not the next page's stored data
    // or its tags, as a copy asks for them before the page) ends reading ahead.
    if (request.op != 'R' && doc.ahead && doc.ahead->page() != request.page)
        doc.ahead->cancel();
    switch (request.op) {
    case 'G': storedG4(doc, request.page, a); break;
    case 'T': tagsOf(doc, request.page, a); break;
    case 'R':
        readAheadWith(doc, request.page);
        decode(doc, request.page, block, a);
        break;
    default: a.reply.kind = 'N'; break;
    }
    return a;
}

} // namespace img::detail
