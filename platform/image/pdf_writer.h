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

} // namespace img::detail
