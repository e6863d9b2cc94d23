#pragma once
// The readers' state, shared by their file half (tiff_io.cpp, pdf_reader.cpp: opening, counting,
// handing over stored G4 data) and their pixel half (page_pixels.cpp: decoding pages), and the
// libtiff helpers both halves use. Internal; includes tiffio.h.

#include "platform/sys/no_foreign_links.h"
#include "platform/image/pdf_module.h"
#include "platform/image/pdf_reader.h"
#include "platform/image/tiff_memory.h"

#include <memory>
#include <optional>

namespace img::detail {

struct TiffReader::Impl {
    TiffMessages messages;
    TiffHandle tif;
    int pages = 0;

    int current = 0;   // the directory libtiff has read

    // Makes `page` the current directory: at once when it is, by reading the next one when it is
    // the next (as a copy goes through the pages), else from the first.
    bool select(int page)
    {
        if (page < 0 || page >= pages)
            return false;
        if (page == current)
            return true;
        const bool ok = page == current + 1 ? TIFFReadDirectory(tif.get()) == 1 : TIFFSetDirectory(tif.get(), tdir_t(page)) == 1;
        current = ok ? page : -1;
        return ok;
    }
};

struct PdfReader::Impl {
    sys::Fd opened;   // the document, opened through sys::openNoForeignLinks; read through /proc
    std::unique_ptr<PdfFile> file;
};

// The fields of a G4 page (one strip, MINISWHITE, first bit first) for the current directory.
void setPageFields(TIFF* tif, int width, int height, double xdpi, double ydpi);
// The current directory's resolution in dots per inch; 200 where the file gives none.
void resolutionOf(TIFF* tif, double& xdpi, double& ydpi);
// The current directory's one strip as stored; std::nullopt when it has several or cannot be read.
std::optional<QByteArray> readRawStrip(TIFF* tif);

} // namespace img::detail
