#pragma once
// Appending one page to a document file of the engine's own kind without going through its pages:
// a TIFF gets the new directory at its end (the page numbers of the others are corrected in
// place), a PDF an incremental update (a new page tree, the page, a cross-reference section).
// The earlier pages' bytes are copied as they are, so an append costs about the same at page 50
// as at page 2. Each returns the whole new file, or std::nullopt when the file is not one it can
// extend this way (the caller then rewrites the file page by page). Internal.

#include "platform/image/pdf_writer.h"
#include "platform/image/tiff_io.h"

#include <QByteArray>
#include <optional>

namespace img::detail {

std::optional<QByteArray> appendToTiff(const QByteArray& file, const TiffPageOut& page);
// `wanted` is the document information the page brings; a PDF whose information differs from it
// is not updated this way.
std::optional<QByteArray> appendToPdf(const QByteArray& file, const G4Page& page, const PdfInfo& wanted);

} // namespace img::detail
