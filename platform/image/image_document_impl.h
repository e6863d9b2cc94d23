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
    // saving it needs no new encoding. A TIFF file's page is asked of its reader when it is first
    // needed (`storedLater`): a page that is only looked at (as most pages are) costs no copy of
    // its data from the helper.
    std::optional<detail::G4Page> stored;
    bool storedLater = false;

    void keepStored(std::optional<detail::G4Page> page, bool later)
    {
        stored = std::move(page);
        storedLater = later;
    }
    void dropStored()
    {
        stored.reset();
        storedLater = false;
    }
    std::optional<detail::G4Page> storedPage()
    {
        if (storedLater && tiff)
            stored = tiff->storedG4(page);
        storedLater = false;
        return stored;
    }

    AttributesRef attributes = std::make_shared<ImageAttributes>();
    detail::PdfDrawing drawing;   // how PDF pages are drawn
    bool append = false;
};

} // namespace img
