#pragma once
// Files built to break a reader, for the tests of everything that reads stored documents: TIFF
// directories and PDF objects written byte by byte, with offsets, counts and sizes no sound file
// has.

#include <QByteArray>
#include <QList>

#include <array>
#include <QList>
#include <QtGlobal>

namespace hostile {

// Little-endian numbers as TIFF writes them.
QByteArray le16(quint16 v);
QByteArray le32(quint32 v);
QByteArray le64(quint64 v);

// An offset near the largest signed 64-bit value.
constexpr quint64 kHuge = 0x7FFFFFFFFFFFFFF8ull;

// A BigTIFF header whose first directory lies at `firstDirectory`.
QByteArray bigTiffHeader(quint64 firstDirectory);

// A TIFF of `pages` directories of pages (fax pages unless told) that all point at one strip of
// 16 bytes.
QByteArray sharedStripTiff(int pages, quint32 width = 1728, quint32 height = 2200);

// A PDF of the objects given (numbered from 1 in order: catalog, pages, page, ...), with its
// cross-reference table and trailer.
// A one-page TIFF (a 1728 x 2200 G4 page whose strip of `stripBytes` lies at `stripAt`) whose
// directory also holds `extra` entries, each {tag, type, count, value or offset}, tags above 279.
QByteArray tiffWithEntries(const QList<std::array<quint32, 4>>& extra, quint32 stripAt = 8, quint32 stripBytes = 16);
// sharedStripTiff(pages) whose last directory links back to the first: a chain that never ends.
QByteArray loopingTiff(int pages);

// A one-page TIFF of `width` x `height` pixels of `samples` 8-bit samples (1 grey, 3 colour) whose
// one strip is `strip` as stored with `compression` (5 LZW, 8 Deflate).
QByteArray stripTiff(quint16 compression, int samples, const QByteArray& strip, quint32 width = 64, quint32 height = 64);

QByteArray pdfFile(const QList<QByteArray>& objects);

// A stream object: `dict` (may be empty) with the length of `data`.
QByteArray pdfStream(const QByteArray& dict, const QByteArray& data);

// A one-page PDF whose page draws `content`, with the image XObject /Im1 of `imageDict` among its
// resources (its data 1000 bytes of grey), and /Fm1 a form that draws that image.
QByteArray pdfWithImage(const QByteArray& imageDict, const QByteArray& content);

// A PDF whose page tree lists one page `times` times.
// A letter page that draws one 2 x 2 image of the form `form` (its filter, colour space and
// depth), whose data is `data`, over most of the page.
QByteArray pageOfOneImage(const QByteArray& form, const QByteArray& data);

QByteArray onePageListed(int times);

// A PDF of one page at the bottom of a page tree `levels` nodes deep.
QByteArray deepPageTree(int levels);
// A PDF of two pages whose page tree's second kid is the tree itself.
QByteArray pageTreeLoop();

// The zlib (FlateDecode) form of `times` copies of `chunk`, compressed a piece at a time.
QByteArray flate(const QByteArray& chunk, qint64 times = 1);

// What one hostile drawing asks for: a content stream (its dictionary entries and data), the
// resources it is drawn with, and the objects those resources name, numbered from 7 on.
struct Drawing {
    QByteArray streamDict;   // e.g. "/Filter /FlateDecode"
    QByteArray content;
    QByteArray resources;    // the entries of a resource dictionary
    QList<QByteArray> objects;
};

// How the drawing reaches the page: its content, a tiling pattern cell that fills the page, a
// Type 3 glyph shown once, or a page-sized annotation's appearance.
enum class Route { Page, Pattern, Glyph, Annotation };
const char* routeName(Route route);

// A one-page PDF that draws `drawing` by `route`.
QByteArray drawnPdf(const Drawing& drawing, Route route);

// Drawings that cost far more than a page may, each a few hundred bytes of file.
Drawing tilingPattern(const QByteArray& step);   // a pattern cell of `step` pt filling the page
Drawing glyphDrawingImage(int shows);        // a Type 3 glyph that draws a 10^8-pixel image, shown `shows` times
Drawing longClipPath(int segments);          // a clip path of `segments` lines
Drawing inflatingContent(qint64 blanks);     // `blanks` blanks in two Flate layers
Drawing sampledShading(int size);            // a shading of a sampled function of `size` x `size` samples
// A 60000 x 60000 image: /DCTDecode, /JPXDecode or /JBIG2Decode; its dictionary says it is
// `declared` pixels square.
Drawing hugeImage(const QByteArray& filter, int declared = 60000);

// A PDF of `pages` pages that each draw `drawing`.
QByteArray pagesDrawing(const Drawing& drawing, int pages);
// A PDF of `pages` pages whose pages listed in `at` (counted from 1) draw `drawing`; page n of the
// others draws a black block n times as wide as high.
QByteArray pagesDrawingAt(const Drawing& drawing, const QList<int>& at, int pages);

} // namespace hostile
