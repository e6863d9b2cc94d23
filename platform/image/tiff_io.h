#pragma once
// TIFF files through libtiff: reading pages and their tags, and encoding and decoding CCITT G4.
// Internal to the image engine.

#include "platform/image/image_types.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <memory>
#include <optional>

namespace img::detail {

// One bi-level page as CCITT Group 4 data (T.6, first bit first, white runs are white): the form
// in which a page is stored in a TIFF strip (MINISWHITE) and a PDF image (BlackIs1 false) alike.
struct G4Page {
    QByteArray data;
    int width = 0;
    int height = 0;
    double xdpi = 200;
    double ydpi = 200;
};

struct DecodedPage {
    QImage image;          // engine-form bi-level, or Format_RGB32 for other pages
    double xdpi = 200;
    double ydpi = 200;
};

// What a TIFF page's directory says of it (as the drawing helper reads it).
struct TiffPageFacts {
    qint32 width = 0, height = 0;
    qint32 compression = 0, bitsPerSample = 0;
    double xdpi = 200, ydpi = 200;   // its resolution as a page is read (200 where it gives none)
    double statedYDpi = 0;           // its vertical resolution as stated; 0 when none is usable
};

// Registers the private tags 8761 to 8765 as text with libtiff, once per process, before any
// TIFF is opened (an extender registered later would miss the files opened before it).
void registerTiffTagsOnce();

// Encodes a bi-level page; std::nullopt when libtiff fails.
std::optional<G4Page> encodeG4(const QImage& page, double xdpi, double ydpi, QString* error = nullptr);
// Decodes G4 data into an engine-form page; a null image and the reason when it is damaged.
QImage decodeG4(const G4Page& page, QString* error = nullptr);

// A TIFF file opened for reading; pages counted from 0. The file is opened here, through the door
// to shared files, and read only by the drawing helper (quorva-render), under the limits a
// document is read under: a file that asks for more ends the helper, never the program, and is
// refused with the reason.
class TiffReader {
public:
    static std::unique_ptr<TiffReader> open(const QString& path, Status* status);
    ~TiffReader();

    int pageCount() const;
    const TiffPageFacts& facts(int page) const;
    // The page's G4 data exactly as stored, when it is one strip of G4 in MINISWHITE; otherwise
    // std::nullopt (the page must be decoded).
    std::optional<G4Page> storedG4(int page);
    // The page decoded; std::nullopt and the reason when it cannot be.
    std::optional<DecodedPage> read(int page, Status* status);
    // "SOFTWARE" and "TIFF_TAG_8761" .. "TIFF_TAG_8765" of the page, those present.
    ImageAttributes tags(int page);

private:
    struct Impl;
    explicit TiffReader(std::unique_ptr<Impl> d);
    std::unique_ptr<Impl> d;
};

struct TiffPageOut {
    G4Page page;
    ImageAttributes tags;   // written: SOFTWARE and TIFF_TAG_8761 .. TIFF_TAG_8765
};

} // namespace img::detail
