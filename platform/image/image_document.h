#pragma once
// The image engine's document: one loaded TIF or PDF file (or none), its current page as an
// image, the page operations on that image, and saving it as a bi-level page of a TIFF or PDF
// file. It takes the place of the image control of the windows (imcMain, imcCopy, imc1 ...):
//
//   control member            here
//   Picture = path / ""       open(path) / close();  Picture (read): path()
//   PDFResolution             setPdfResolution() / pdfResolution()
//   Pages, PageNumber         pageCount(), pageNumber() / setPageNumber()
//   hDIB / image handle       image() / setImage(), copyFrom(other)
//   ImageWidth, ImageHeight   width(), height()
//   ImageXRes, ImageYRes      xResolution(), yResolution() / setResolution()
//   ImageColors, ReduceTo     imageColors(), reduceToBiLevel()
//   Invert, Red/Green/Blue    invert(), paletteColor() / setPaletteColor()
//   Rotate(angle, fill)       rotate(hundredthsCounterClockwise, fill)
//   Deskew, resize            deskew(), scale()
//   new blank image           newImage()
//   SrcBottom (cut)           crop()
//   device context            PageCanvas (page_canvas.h)
//   ImageAttributes           attributes()
//   AppendImage, SaveAs       setAppendImage(), saveAs()
//   print into a rectangle    render()
//
// Errors come back as a Status; the document then holds what it held before the call. Not
// copyable; several documents may be open at once. Use from one thread.

#include "platform/image/image_types.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>

class QPainter;

namespace img {

// Kinds of a new blank image.
enum class ImageKind { BiLevel, Grey, Colour };

class ImageDocument {
public:
    ImageDocument();
    ~ImageDocument();
    ImageDocument(const ImageDocument&) = delete;
    ImageDocument& operator=(const ImageDocument&) = delete;

    // --- the file ---
    // Loads the file (TIFF or PDF, told by its content) and its first page. The attributes become
    // a new collection holding the file's fields: a TIFF's Software tag and tags 8761..8765 of its
    // first page as "SOFTWARE" and "TIFF_TAG_8761" .., a PDF's Keywords as "KEYWORDS". On failure
    // the document is empty (no file, no image).
    Status open(const QString& path);
    // Releases the file and the image; the attributes become a new empty collection.
    void close();
    QString path() const;            // "" while no file is loaded
    FileKind fileKind() const;
    // Resolution at which pages of a PDF that are not stored as one bi-level image are rendered;
    // takes effect on the next page loaded. Default 200; values outside 1..2400 are refused.
    bool setPdfResolution(int dpi);
    int pdfResolution() const;
    // Whether such pages are rendered bi-level, as reduceToBiLevel would make them: for a caller
    // that reduces every page (a fax), which then carries an eighth of a grey page. Default false.
    void setPdfBiLevel(bool biLevel);
    // Whether such pages are drawn `width` pixels wide whatever their width (their resolution
    // follows from it) with rows at `yPerX` times that resolution, in place of the PDF
    // resolution: for a caller that scales every page to one width (a fax). 0 turns it off.
    void setPdfPageWidth(int width, double yPerX = 1);

    int pageCount() const;           // 0 while no file is loaded
    int pageNumber() const;          // current page, from 0
    // Loads that page of the file. Out of range or unreadable: a failure, the page stays.
    Status setPageNumber(int page);

    // --- the current image ---
    bool hasImage() const;
    const QImage& image() const;     // bi-level pages are QImage::Format_Mono
    // Replaces the image (the file stays loaded); with a resolution of 0 the image's own is taken
    // (from its dots per metre; 200 when it has none).
    void setImage(const QImage& image, double xdpi = 0, double ydpi = 0);
    // This document takes a copy of the other's current image and its resolution.
    void copyFrom(const ImageDocument& other);
    int width() const;
    int height() const;
    double xResolution() const;
    double yResolution() const;
    void setResolution(double xdpi, double ydpi);

    // 2 for a bi-level image, 256 for grey, 16777216 for colour, the table's size for an indexed
    // image; 0 without an image.
    int imageColors() const;
    // Two colours: grey below the middle (colour by its luminance) becomes black. A bi-level image
    // is left as it is.
    Status reduceToBiLevel();
    // Black becomes white and white black.
    Status invert();
    // The colour of palette entry 0 or 1 of a bi-level image (which of the two bit values shows
    // black); an invalid QColor otherwise. Setting an entry keeps the bits.
    QColor paletteColor(int index) const;
    Status setPaletteColor(int index, const QColor& colour);
    // Turns the image counter-clockwise by the angle in hundredths of a degree (any whole number,
    // taken modulo 36000). Quarter turns are exact; other angles enlarge the image so that nothing
    // is cut off, filling the corners with white or black, whichever is nearer to `fill`.
    Status rotate(int hundredthsCounterClockwise, const QColor& fill = Qt::white);
    // Straightens the content; `degreesFound` gets the turn corrected (clockwise positive).
    Status deskew(double* degreesFound = nullptr);
    // Scales the image to exactly width x height pixels.
    Status scale(int width, int height);
    // Keeps only the part inside `area` (clipped to the image).
    Status crop(const QRect& area);
    // A new white image of that size; the file stays loaded.
    Status newImage(int width, int height, ImageKind kind = ImageKind::BiLevel, double dpi = 200);

    // --- attributes and saving ---
    // The collection of the current image. Never null; callers may keep it.
    const AttributesRef& attributes() const;
    // Off (default): saveAs() creates or replaces the file. On: the page becomes a new last page
    // of an existing file (created when there is none). A file of the engine's own form takes
    // the page where it lies: only the page and the bytes that link it are written, data first
    // and then the link, each flushed, so that the file holds the old document or the new one at
    // every moment. Other files are written again whole, their pages carried over as they are
    // stored, without decoding them. A file damaged before is refused and left as it is.
    void setAppendImage(bool on);
    bool appendImage() const;
    // Saves the current image as a bi-level page (reduced to two colours first when it has more)
    // in CCITT G4: a TIFF when the name ends in "tif" or "tiff", a PDF otherwise. With `attributes`
    // the file gets its fields (see image_types.h); without, none for this page (a PDF keeps the
    // Keywords it had when a page is appended). A file written whole is replaced only once the
    // new one is complete: on failure the old file is unchanged. Whoever else saves to the same
    // file through the engine waits on its lock meanwhile. A page loaded and not changed is
    // written with its stored G4 data, not encoded again.
    Status saveAs(const QString& path, const ImageAttributes* attributes = nullptr);

    // Draws the current image stretched over `target` (printing a page into a rectangle).
    void render(QPainter& painter, const QRectF& target) const;

private:
    friend class PageCanvas;
    void replaceImage(const QImage& image);   // keeps the resolution; drops the stored G4 data
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Copies pages of a document file into another, all or those listed (from 0, in that order).
// The target's name chooses TIFF or PDF (as for saveAs); pages stored as G4 are carried over
// without decoding, others rendered at `pdfDpi` and reduced to two colours. The index fields go
// with them (a PDF's Keywords and a TIFF's first-page tags, in the form the target holds). The
// target is written a page at a time into a temporary sibling, which replaces it only once the
// copy is complete.
Status copyDocument(const QString& source, const QString& target, const QList<int>& pages = {}, int pdfDpi = 200);

// The pages of a TIFF or PDF file as the drawing helper counts them when it opens the file (no
// page decoded); -1 with the reason in `status` when it cannot be read within a document's limits.
int documentPages(const QString& path, Status* status);

// Registers the TIFF tags 8761..8765 with libtiff (once per process; later calls do nothing).
// The engine does this itself before it opens a TIFF; a program calls it at start so that other
// TIFF readers in the process (Qt's image plugin) know the tags too.
void registerTiffTags();

} // namespace img
