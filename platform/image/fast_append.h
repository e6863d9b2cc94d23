#pragma once
// Appending one page to a document file where it lies, writing only the page and the few bytes
// that link it: a TIFF gets the page's directory and strip at its end and then the link from its
// last directory; a PDF gets the page's objects, a new page tree and a cross-reference section at
// its end and then the pointer to that section in its last bytes (now and then also the earlier
// pages' dictionaries again, together, with a section that lists every object, so that what the
// next first append reads stays in a few places however the document grew). Each step is flushed before
// the next, so a reader (or a process killed on the way) sees the old document or the new one,
// and bytes written before the link are never part of either. The caller holds the document's
// lock. A file that was damaged before (a value that points outside the file, a chain of
// directories or sections that does not end, a page count no document has) is refused and left
// as it is: writing after its end could only make it worse (new bytes where a damaged field
// points). A sound file of another form is left for the caller to rewrite whole. Internal.

#include "platform/image/pdf_writer.h"
#include "platform/image/tiff_chain.h"
#include "platform/image/tiff_io.h"

#include <QByteArray>
#include <optional>

namespace img::detail {

enum class InPlace {
    Appended,      // the page is the document's new last page
    NotPossible,   // nothing was written; the document must be rewritten whole (status says why)
    Refused,       // nothing usable was written; the append fails with this status
};

struct InPlaceResult {
    InPlace outcome = InPlace::NotPossible;
    Status status;
};

// `fd` is the document, open for reading and writing.
InPlaceResult appendTiffInPlace(int fd, const TiffPageOut& page);
// `wanted` is the document information the page brings; a PDF whose information differs from it
// is rewritten whole instead.
InPlaceResult appendPdfInPlace(int fd, const G4Page& page, const PdfInfo& wanted);

// Whether a document of `pages` pages whose pages hold `work` (as its reader counts them) may take
// one more page of `pageWork`: the limits every reader reads a document within (bilevel.h). A
// TooLarge failure that says which when it may not.
Status roomForPage(int pages, double work, double pageWork);

// What tells whether a file was written since: a file showing the same stamp was not.
struct FileStamp {
    quint64 device = 0, inode = 0;
    qint64 size = 0, modified = 0, changed = 0;   // times in nanoseconds
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stampOf(int fd);

// File access for the appends: whole reads and writes at an offset, and flushing.
QByteArray readAt(int fd, qint64 offset, qint64 length);
// The same into `store` (readAt in tiff_chain.h), which keeps its room from one read to the next.
bool writeAt(int fd, qint64 offset, const QByteArray& bytes);
bool flushFile(int fd);
qint64 fileSize(int fd);
QString systemError();

} // namespace img::detail
