#pragma once
// The pieces the damaged documents are made of (damaged_documents.cpp, damaged_codings.cpp): the
// pages of a test report, TIFF files of them in the codings scanners and writers use, PDF pages
// that show an image, and the edits that damage them. Internal to the test support.

#include "tests/support/damaged_documents.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <functional>
#include <utility>

namespace damaged::parts {

constexpr int kWidth = 850, kHeight = 1100;   // a letter page at 100 dpi

// A page of a test report: lines of "words" (black bars of varied length) on white, a frame
// round them, a band of colour or grey under the heading; `seed` varies the words.
QImage reportPage(int seed, bool colour);

// How the pages of a TIFF are stored: 8-bit samples, or one bit (MINISWHITE) for the fax codings;
// one strip a page, strips of `rowsPerStrip` rows, or tiles of `tile` x `tile`.
struct TiffLayout {
    quint16 compression;
    bool biLevel = false;
    quint32 rowsPerStrip = 0;   // 0: the whole page
    quint32 tile = 0;           // 0: strips
    // Set: each strip's data as this codes the strip's rows (`rowsPerStrip` of them but in a page's
    // last strip), written as it is, for codings libtiff does not write itself (8-bit pages only).
    std::function<QByteArray(const QImage&)> rawStrip = {};
};
// A TIFF of the pages as a scanner stores them: 100 dpi, page numbers. Empty when libtiff fails.
QByteArray tiffOf(const QList<QImage>& pages, const TiffLayout& layout);
// The rows of a grey page as one bit a pixel, a set bit black, rows of whole bytes.
QByteArray biLevelRows(const QImage& grey);

// The directories of a little-endian TIFF, in chain order (a chain that loops ends where it
// would start again); where a directory keeps its link to the next one.
QList<quint32> directories(const QByteArray& tiff);
qsizetype nextLinkOf(const QByteArray& tiff, quint32 directory);
// Where the value of the directory's entry `tag` lies (or its offset, when it lies outside the
// entry), and its type; {-1, 0} when there is none.
std::pair<qsizetype, quint16> entryOf(const QByteArray& tiff, quint32 directory, quint16 tag, bool single = true);
quint32 valueOf(const QByteArray& tiff, quint32 directory, quint16 tag);
void setValue(QByteArray& tiff, quint32 directory, quint16 tag, quint32 value);
// The `index`th value of a LONG array entry (strip offsets or byte counts) of the directory.
quint32 arrayValue(const QByteArray& tiff, quint32 directory, quint16 tag, quint32 index);
void setArrayValue(QByteArray& tiff, quint32 directory, quint16 tag, quint32 index, quint32 value);

// The TIFF whose first page's directory, written again at its end, also holds the tag `tag` (in
// its place among the entries) of 100 bytes whose value lies a megabyte past the end of the file.
QByteArray withTagPastEnd(QByteArray tiff, quint16 tag);

QByteArray randomBytes(qsizetype size, quint32 seed);

// A letter page that shows the image `coding` (its dictionary's entries but the size) with
// `data` by `content` (by default over the whole page); its image is object 5.
QByteArray imagePdf(const QByteArray& coding, const QByteArray& data,
                    const QByteArray& content = "q 612 0 0 792 0 0 cm /Im1 Do Q", int width = kWidth, int height = kHeight);

QByteArray jpegOfPage();
// A grey JPEG of `page` as libjpeg writes it: with a restart marker after every `restartRows` rows
// of blocks (0: none), progressive (in scans of more detail each) or sequential.
QByteArray jpegOf(const QImage& page, int restartRows, bool progressive);
// The page of jpegOfPage as a JPEG whose coded data is in pieces of two rows of blocks, each ended by a
// restart marker (as scanners write them to recover from a damaged piece).
QByteArray jpegWithRestarts();
QByteArray rawPage();
QByteArray readAll(const QString& path);

// The documents of the decoders' faults and of the sound quirks (damaged_codings.cpp): the
// sound one, and the damaged (or quirky) one.
QByteArray codingSound(Fault fault);
QByteArray codingDamaged(Fault fault);

} // namespace damaged::parts
