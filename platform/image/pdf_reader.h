#pragma once
// PDF files for reading: qpdf finds the pages and the document information and hands over the
// G4 data of pages that are one bi-level CCITT image (as the engine writes them); poppler renders
// every other page. Internal.

#include "platform/image/tiff_io.h"

#include <QByteArray>
#include <memory>
#include <optional>

namespace img::detail {

// How a page that is not one stored G4 image is drawn: at `dpi`, or, when `width` is set, that
// many pixels wide whatever its width in points (its resolution follows from it), its rows at
// `yPerX` times that resolution; bi-level (each pixel the nearer of black and white by its
// luminance) when `biLevel`.
struct PdfDrawing {
    int dpi = 200;
    bool biLevel = false;
    int width = 0;
    double yPerX = 1;
};

class PdfReader {
public:
    static std::unique_ptr<PdfReader> open(const QString& path, Status* status);
    ~PdfReader();

    int pageCount() const;
    // Whether the file's structure could be followed (otherwise its pages come from a renderer
    // that rebuilt what it could, and its document information may be lost).
    bool structured() const;
    // The page's G4 data as stored, when the page is one full-page bi-level CCITT G4 image that
    // another file can carry unchanged; otherwise std::nullopt.
    std::optional<G4Page> storedG4(int page);
    // The page: its own pixels when it is such an image, otherwise drawn as `drawing` says.
    std::optional<DecodedPage> read(int page, const PdfDrawing& drawing, Status* status);
    // The Keywords and Producer entries as file bytes (Windows-1252), when the file has them.
    std::optional<QByteArray> keywords() const;
    std::optional<QByteArray> producer() const;

private:
    // The same; `damage` says why when the page's image is damaged (a size no page can have).
    std::optional<G4Page> storedG4(int page, QString* damage);
    struct Impl;
    explicit PdfReader(std::unique_ptr<Impl> d);
    std::unique_ptr<Impl> d;
};

} // namespace img::detail
