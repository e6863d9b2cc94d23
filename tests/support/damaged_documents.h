#pragma once
// Stored documents damaged the ways a site meets them, for the tests that put one in the middle of
// a record and send, print or show the record: each is a file of the shape the programs store (a
// TIFF or PDF named TR000123.TIF or .PDF), made from a sound document of the same kind, which the
// makers give too, so that a test can show that the same record without the fault goes whole.

#include <QByteArray>
#include <QList>
#include <QString>

namespace damaged {

enum class Fault {
    ColourStripRandom,        // 3-page colour TIFF (Deflate); page 2's strip is random bytes
    GreyLzwStripCut,          // 3-page grey TIFF (LZW); page 2's strip ends after a quarter of its bytes
    PdfJpegRandom,            // 1-page PDF whose page is a JPEG image; the image's bytes are random
    PdfRawImageCut,           // 1-page PDF whose page is an uncompressed grey image cut to a quarter
    TiffCutBeforeLastDirectory,  // the 3-page grey TIFF cut where its third directory begins
    TiffLinkPastEnd,          // the 3-page grey TIFF whose second directory links past the end
    TiffLoopingChain,         // the 3-page grey TIFF whose third directory links back to the second
    Text,                     // a text file in place of the document
    Zeros,                    // 64 KB of zero bytes in place of the document
    Sparse3GB,                // the 3-page grey TIFF followed by a hole up to 3 GB (a sparse file)
};

struct Kind {
    Fault fault;
    const char* name;        // e.g. "a colour strip of random bytes"
    const char* extension;   // "TIF" or "PDF": the document's stored file is TRnnnnnn and this
    int soundPages;          // pages of the sound document
};

// Every fault, in the order of the enumeration.
const QList<Kind>& kinds();
const Kind& kindOf(Fault fault);

// The stored file name of image `image` for the fault's kind of document ("TR000005.TIF").
QString storedName(qint32 image, Fault fault);

// The sound document the fault is made in (the same pages and codings).
QByteArray sound(Fault fault);

// The damaged document, but Sparse3GB (see write).
QByteArray damagedBytes(Fault fault);

// Writes the damaged document to `path` (replacing what is there); Sparse3GB is written as the
// sound TIFF and a hole up to 3 GB, taking next to no room on the disk. False, with the reason,
// when the file could not be written.
bool write(Fault fault, const QString& path, QString* error = nullptr);
// Writes the sound document to `path`.
bool writeSound(Fault fault, const QString& path, QString* error = nullptr);

constexpr qint64 kSparseSize = qint64(3) << 30;

} // namespace damaged
