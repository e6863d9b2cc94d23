#pragma once
// A PDF file's structure as qpdf finds it, read in the drawing helper (quorva-render) and never in
// the programs: its pages, found by a walk of the page tree bounded in depth and in entries before
// qpdf follows the tree, the document information, and the G4 data of a page that is one bi-level
// CCITT image. Internal; only the drawing helper uses it.

#include "platform/image/page_limits.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace img::detail {

// The deepest page tree and the most entries (pages and nodes) one may hold.
constexpr int kMaxTreeDepth = 256;
constexpr int kMaxTreeEntries = 4 * kMaxReadPages;

struct PdfPages {
    std::weak_ptr<InputSource> file;            // what qpdf reads the file through, while qpdf has it
    std::unique_ptr<QPDF> qpdf;                 // null when qpdf cannot follow the file
    std::vector<QPDFPageObjectHelper> pages;
    int count = 0;                              // the pages; kMaxReadPages + 1 for any more
    double work = 0;                            // the pages' work together (pageWork at 200 dpi)
    std::optional<std::string> keywords, producer;   // as text of a file (file_text.h)
    bool listedTwice = false;                   // the tree lists one page more than once
    std::string refused;                        // why the page tree is no tree of pages a document may have
    std::optional<std::string> failed;          // why qpdf cannot follow the file
};

// A page's G4 data as stored, with its size in pixels and its resolution.
struct StoredG4 {
    std::string data;
    int width = 0, height = 0;
    double xdpi = 0, ydpi = 0;
};

// The file open on `fd` (taken over, closed when qpdf is done with it), named `name` in what qpdf says of it.
PdfPages readPdfPages(int fd, const std::string& name);

// The file let go (its descriptor closed) before the rest is: what qpdf would read of it after
// this fails as a read error does.
void letGoOfFile(PdfPages& pages);

// The page's image as stored, when the page does nothing but draw one bi-level CCITT G4 image
// over its whole media box; `damage` says why when that image is damaged.
std::optional<StoredG4> storedG4(QPDFPageObjectHelper& page, std::string* damage);

} // namespace img::detail
