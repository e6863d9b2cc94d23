// The check of a whole document before a job lets any of it go: every page read through the same
// readers (and so under the same verdict of the drawing helper) as the fax, the copies and the
// prints read it.
#include "platform/image/document_check.h"
#include "platform/image/pdf_reader.h"
#include "platform/image/tiff_io.h"


namespace img {
namespace {

// A reader's text with its first letter upper-cased, as a status starts.
Status said(Status s)
{
    if (!s.text.isEmpty())
        s.text[0] = s.text[0].toUpper();
    return s;
}

Status noPages(const QString& path) { return Status::fail(Failure::BadFormat, "The document holds no page: " + path); }

} // namespace

Status checkDocument(const QString& path, int* failedPage)
{
    int unused = -1;
    int& failed = failedPage ? *failedPage : unused;
    failed = -1;
    Status status;
    Status read;
    switch (fileKindOfContent(path, &read)) {
    case FileKind::Tiff: {
        const std::unique_ptr<detail::TiffReader> tiff = detail::TiffReader::open(path, &status);
        if (!tiff)
            return said(status);
        if (tiff->pageCount() <= 0)
            return noPages(path);
        // Each page decoded in the helper as it is stored: a G4 page costs its decoding, and no
        // conversion.
        for (int page = 0; page < tiff->pageCount(); ++page)
            if (!tiff->read(page, &status)) {
                failed = page;
                return said(status);
            }
        return Status::success();
    }
    case FileKind::Pdf: {
        const std::unique_ptr<detail::PdfReader> pdf = detail::PdfReader::open(path, &status);
        if (!pdf)
            return said(status);
        if (pdf->pageCount() <= 0)
            return noPages(path);
        // Drawn as the engine draws a page by default, in two colours: the renderer reads all of
        // the page, and only an eighth of a grey page comes back.
        detail::PdfDrawing drawing;
        drawing.biLevel = true;
        for (int page = 0; page < pdf->pageCount(); ++page)
            if (!pdf->read(page, drawing, &status)) {
                failed = page;
                return said(status);
            }
        return Status::success();
    }
    case FileKind::None:
        break;
    }
    return noDocumentKind(path, read);
}

} // namespace img
