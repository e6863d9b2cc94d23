#pragma once
// The engine's own writer of document PDFs: one page per bi-level image, the G4 data of each
// page passed through as a CCITTFaxDecode stream, and the document information near the start of
// the file with the Keywords entry in its byte form (see pdf_text.h). Internal.

#include "platform/image/tiff_io.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace img::detail {

struct PdfInfo {
    std::optional<QByteArray> keywords;   // file bytes (Windows-1252), not yet escaped
    std::optional<QByteArray> producer;
};

// The whole file.
QByteArray writePdf(const QList<G4Page>& pages, const PdfInfo& info);

// The bodies (between "N 0 obj" and "endobj") of the three objects that make one page: the page
// itself under the page tree `parentRef` ("3 0 R"), its contents and its image.
struct PageBodies {
    QByteArray page, contents, image;
};
PageBodies pageBodies(const G4Page& page, int contentObject, int imageObject, const QByteArray& parentRef);

} // namespace img::detail
