#pragma once
// Whole document files, page by page: read for an append or a copy (pages stored as G4 are
// taken over without decoding them), and written into a temporary sibling that replaces the
// target only once it is complete. Neither side holds more than one page at a time. Internal.

#include "platform/image/pdf_writer.h"
#include "platform/image/tiff_io.h"

#include <memory>
#include <optional>

namespace img::detail {

class PdfReader;

// Brings a page that is not stored as G4 to G4: decodes it (a PDF page rendered at `pdfDpi`),
// reduces it to two colours and encodes it; std::nullopt and the reason when it cannot.
using PageRecoder = std::optional<G4Page> (*)(TiffReader* tiff, PdfReader* pdf, int index, int pdfDpi, Status* status);
// The engine's, which needs Qt's image classes (page_pixels.cpp).
std::optional<G4Page> recodePage(TiffReader* tiff, PdfReader* pdf, int index, int pdfDpi, Status* status);

// A TIFF or PDF file (told by its content) opened for taking its pages over.
class SourceDocument {
public:
    // `recoder` brings the pages not stored as G4 to G4 (recodePage); without one such a page is
    // refused, and the process needs none of Qt's image classes.
    static std::unique_ptr<SourceDocument> open(const QString& path, int pdfDpi, PageRecoder recoder, Status* status);
    ~SourceDocument();
    int pageCount() const;
    // False for a PDF whose structure could not be followed (its pages were rebuilt by a renderer).
    bool structured() const;
    // The page as it is stored, with the tags a TIFF page holds. Pages that are not stored as G4
    // are decoded (a PDF page rendered at the resolution given to open()), reduced to two colours
    // and encoded.
    std::optional<TiffPageOut> page(int index, Status* status);
    // The tags a TIFF page holds ("SOFTWARE", "TIFF_TAG_8761" ..); none for a PDF.
    ImageAttributes tags(int index);
    // A PDF's Keywords and Producer, file bytes.
    const PdfInfo& info() const;

private:
    struct Impl;
    explicit SourceDocument(std::unique_ptr<Impl> d);
    std::unique_ptr<Impl> d;
};

// A document file being written, a page at a time, into a temporary sibling of its target.
// The index fields are carried across formats: without tags of its own the first page of a TIFF
// gets the Keywords split into tags 8761..8765 (and the Producer as Software); without Keywords a
// PDF gets the first page's tags joined (and its Software as Producer).
class DocumentWriter {
public:
    // `pages` is the number of pages that will be added; `firstTags` the tags of the first.
    static std::unique_ptr<DocumentWriter> start(const QString& path, FileKind kind, int pages, const PdfInfo& info,
                                                 const ImageAttributes& firstTags, Status* status);
    virtual ~DocumentWriter();
    virtual Status add(const TiffPageOut& page) = 0;
    // Completes the file, flushes it and puts it in the target's place. Without it the target
    // stays as it was and the temporary file is removed.
    virtual Status finish() = 0;
};

// Writes the pages `wanted` of `source` (from 0, in that order; may be empty), then `extra` when
// given, as a new file of `kind` at `target`, which replaces what was there once it is complete.
// `info` is the document information (a PDF's Keywords and Producer).
Status copyPages(SourceDocument& source, const QList<int>& wanted, const QString& target, FileKind kind,
                 const TiffPageOut* extra, const PdfInfo& info);
// img::copyDocument, with `recoder` for the pages not stored as G4 (see SourceDocument::open).
Status copyDocument(const QString& source, const QString& target, const QList<int>& pages, int pdfDpi,
                    PageRecoder recoder);
// A file of one page at `path`, replacing what was there once it is complete.
Status writeSinglePage(const QString& path, FileKind kind, const TiffPageOut& page, const PdfInfo& info);
// Appends the page to the existing file at `path`, whose lock the caller holds: in place when
// the file is of the engine's own form, else by writing the whole file again; a file that
// cannot be read is refused and stays as it was. `info` is what the page brings for a PDF.
Status appendPage(const QString& path, FileKind kind, const TiffPageOut& page, const PdfInfo& info, int pdfDpi);

// A page decoded in memory, as it is stored: reduced to two colours when it has more.
std::optional<G4Page> storeForm(const QImage& page, double xdpi, double ydpi, Status* status);

} // namespace img::detail
