#pragma once
// Between the programs and the drawing helper (quorva-render), which reads PDF and TIFF files (it
// tells them by their first bytes): the helper is started with the file's path, reads requests on its standard input and answers each on its standard output,
// one socket for both; a drawn page's pixels go in a block of shared memory. A helper that ended
// its document cleanly lets it go ('Z') and may then be handed the next one ('F', its descriptor
// passed over the socket with the request). Internal; no Qt here (the helper's TIFF side has none).

#include "platform/image/page_limits.h"

#include <cstdint>

namespace img::detail {

// The limits the helper runs under. A page may take kPageSeconds of processor time; the pages
// of a document that are drawn kDocumentSeconds plus kPerPageSeconds for each page drawn so far,
// never less than a page may; a page that is not drawn costs the pages after it nothing, and all
// of them, drawn or not, no more than kDocumentCeiling (DrawingBudget, render_client.h); the
// helper's address space is kHelperBytes, whatever a page asks for. The processor time is the backstop behind the count of what a page draws: a page
// that takes a second on a quiet machine takes several times that on one whose processors are
// shared four times over (the processor's caches and its other threads are shared too), and
// still passes.
constexpr int kPageSeconds = 15;
constexpr double kDocumentSeconds = 6;
constexpr double kPerPageSeconds = 2;
constexpr double kDocumentCeiling = 180;
constexpr std::uint64_t kHelperBytes = 900ull << 20;

// The helper's exit status when an allocation fails (the process is then at its memory limit).
constexpr int kHelperOutOfMemory = 86;

// The longest text an answer carries (a reason, the document's information, a page's G4 data).
constexpr std::int32_t kReplyTextBytes = 48 << 20;

// The helper's descriptor of the block of shared memory (a memfd the program made, of
// kPageBlockBytes) that a drawn page crosses in: its rows one after another, as the reply says.
constexpr int kPageBlock = 3;
// The helper's descriptor of its document (a file the program opened), and of /dev/null while it
// has none.
constexpr int kDocumentDescriptor = kPageBlock + 1;
constexpr std::int64_t kPageBlockBytes = std::int64_t(kMaxColourPixels) * 4;

// The kinds of refusal an open of a TIFF file answers with (a Failure: BadFormat, TooLarge).
constexpr std::int32_t kRefusedAsDamaged = 3;
constexpr std::int32_t kRefusedAsTooLarge = 4;

// The forms a page crosses in (QImage's Format_Mono and Format_RGB32; the PDF side may send any).
constexpr std::int32_t kMonoFormat = 1;
constexpr std::int32_t kRgb32Format = 4;

struct RenderRequest {
    // 'O': the document as it opens (its pages, their work, its information); 'G': the page's G4
    // data as stored; 'S': the page's size; 'R': the page drawn (of a TIFF file: decoded as it is
    // stored); 'T': a TIFF page's text tags; 'Z': the document let go (all the helper held of it
    // dropped, its descriptor closed); 'F': of a helper that let its document go, the next one,
    // whose descriptor comes with the request (SCM_RIGHTS)
    std::int32_t op = 0;
    std::int32_t page = 0;      // counted from 0
    std::int32_t seconds = 0;   // processor time the request may take
    std::int32_t depth = 32;    // of a page drawn: 1 (bi-level, by luminance) or 32 (colour)
    double xdpi = 0, ydpi = 0;  // of a page drawn
};

struct RenderReply {
    // 'O' the document (text: a QDataStream of its page count, work, whether qpdf follows it, its
    // keywords and producer (each after whether it is there), and why it cannot be read when it
    // has no page; of a TIFF file then the Failure that is, and each page's TiffPageFacts),
    // 'T' a TIFF page's tags (text: a QDataStream of name and value pairs),
    // 'G' G4 data (text; the size in width and height, the dpi in pointsWide and pointsHigh), 'D'
    // a stored page that is damaged (text says why), 'S' a size, 'I' an image (in the page block), 'X' refused (text
    // says why), 'U' drawn without a part the renderer could not read (text says which), 'M' left unfinished because the memory it asked for could not be had, 'N' none
    // (text may say why), 'Z' let go, 'F' taken
    std::int32_t kind = 0;
    std::int32_t width = 0, height = 0, bytesPerLine = 0, format = 0;
    std::int32_t textBytes = 0;
    double pointsWide = 0, pointsHigh = 0;
    double seconds = 0;         // processor time the helper has used so far
};

} // namespace img::detail
