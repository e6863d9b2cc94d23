#pragma once
// The readers' state, shared by their file half (tiff_io.cpp, pdf_reader.cpp: opening, counting,
// handing over stored G4 data) and their pixel half (page_pixels.cpp: decoding pages), and the
// libtiff helpers of the writers. Internal; includes tiffio.h.

#include "platform/door/no_foreign_links.h"
#include "platform/image/pdf_module.h"
#include "platform/image/pdf_reader.h"
#include "platform/image/render_client.h"
#include "platform/image/tiff_memory.h"

#include <memory>
#include <optional>

namespace img::detail {

struct TiffReader::Impl {
    sys::Fd opened;   // the document, opened through sys::openNoForeignLinks; read by the helper
    std::unique_ptr<RenderClient> helper;
    RenderClient::Opened document;
};

struct PdfReader::Impl {
    sys::Fd opened;   // the document, opened through sys::openNoForeignLinks; read through /proc
    std::unique_ptr<PdfFile> file;
};

// The fields of a G4 page (one strip, MINISWHITE, first bit first) for the current directory.
void setPageFields(TIFF* tif, int width, int height, double xdpi, double ydpi);
// The drawing helper (quorva-render), found where modules are found; empty when it is in none of
// those folders.
QString renderHelper();

} // namespace img::detail
