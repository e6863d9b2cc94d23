#pragma once
// The inside of an ImageDocument, shared by the files that implement it. Internal.

#include "platform/image/image_document.h"
#include "platform/image/pdf_reader.h"
#include "platform/image/tiff_io.h"

#include <optional>

namespace img {

struct ImageDocument::Impl {
    QString path;
    FileKind kind = FileKind::None;
    std::unique_ptr<detail::TiffReader> tiff;
    std::unique_ptr<detail::PdfReader> pdf;
    int pages = 0;
    int page = 0;

    QImage image;
    double xdpi = 200;
    double ydpi = 200;
    // The current page exactly as the file stores it, kept while the image is unchanged so that
    // saving it needs no new encoding.
    std::optional<detail::G4Page> stored;

    AttributesRef attributes = std::make_shared<ImageAttributes>();
    detail::PdfDrawing drawing;   // how PDF pages are drawn
    bool append = false;
};

} // namespace img
