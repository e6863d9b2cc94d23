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
    // What a decoder reports as a warning and goes on from, each in the form it is stored in.
    G4StripCutToAThird,       // 3-page G4 TIFF (one strip a page); page 2's byte count cut to a third
    G4StripCutToATenth,       // the same, cut to a tenth
    G4Strip40BytesShort,      // the same, 40 bytes short
    G4OneStripOfSeveralCut,   // 3-page G4 TIFF of strips of 100 rows; page 2's fourth strip cut to a third
    JpegTiffStripCut,         // 3-page grey JPEG TIFF of strips of 64 rows; page 2's third strip cut to a third
    JpegTiffTileHalfZeros,    // 3-page grey JPEG TIFF of tiles of 256; page 2's second tile's second half zeros
    PdfStoredG4Cut,           // 1-page PDF in the stored form (one full-page G4 image); its data cut to a third
    PdfPartPageG4Cut,         // 1-page PDF that draws the G4 image on part of the page; its data cut to a third
    PdfJpegCut,               // the JPEG PDF page whose image's data is cut to a third
    PdfInlineImageShort,      // 1-page PDF of an inline grey image of 100 x 100 that holds 500 of its bytes
    PdfUpdateCutInXref,       // 2-page PDF with an update of page 2 that ends inside its cross-reference section
    // Sound files in forms that a reader stricter than libtiff or libjpeg would refuse.
    TiffWithoutStripByteCounts,  // 3-page uncompressed grey TIFF, one strip a page; page 2 without its byte count
    TiffPrivateTagPastEnd,       // the 3-page G4 TIFF whose page 1 has a private tag whose value lies past the end
    PdfJpegPaddedMarker,         // the JPEG PDF page whose image has two bytes of padding before a marker
    TiffUnknownTagPastEnd,       // the 3-page G4 TIFF whose page 1 has a tag below the private range that
                                 // libtiff does not know (999), whose value lies past the end
    PdfSmallUpdateCut,           // 2-page PDF with a small update of page 2 that ends inside its trailer,
                                 // the previous "startxref" close before the end
    PdfJpegRestartPieceDamaged,  // 1-page PDF of a JPEG with restart markers whose longest piece begins with
                                 // another piece's data (the decoder says only that it passed over bytes before
                                 // a restart marker)
    PdfRunLengthImageCut,        // 1-page PDF whose page is a run-length coded grey image cut to a third
    PdfCodedInlineImageShort,    // 1-page PDF of a Flate coded inline grey image of 100 x 100 whose data decodes
                                 // to 500 of its bytes
    TiffProgressiveJpeg,         // 3-page grey TIFF whose page is one strip of a whole progressive JPEG (libtiff
                                 // warns that the form is not the usual one, and reads it whole)
    TiffOldStyleLzw,             // 3-page grey TIFF in LZW as the first writers coded it (libtiff reads it, and says so)
    JpegTiffProgressive,         // 3-page grey JPEG TIFF of strips of 64 rows, each strip a progressive JPEG image
    JpegTiffLastStripTall,       // the same in baseline JPEG, the last strip of each page a JPEG of 64 rows
    // The decoders' faults in those quirky forms: the sound document is the quirky one above.
    OldStyleLzwStripCut,          // the old-style LZW TIFF; page 2's strip cut to a quarter
    JpegTiffProgressiveHalfZeros, // the progressive JPEG TIFF; page 2's third strip's second half zeros
    JpegTiffTallLastStripCut,     // the JPEG TIFF of tall last strips; page 2's last strip cut to a third
};

struct Kind {
    Fault fault;
    const char* name;        // e.g. "a colour strip of random bytes"
    const char* extension;   // "TIF" or "PDF": the document's stored file is TRnnnnnn and this
    int soundPages;          // pages of the sound document
    bool laterPage = false;  // the damage is on a page after the first, which is whole
    bool sound = false;      // no damage: a sound file in a form some readers refuse, which goes whole
};

// Every fault, in the order of the enumeration.
const QList<Kind>& kinds();
// A fault of each sound document the decoders' faults are made in, one each: the G4, JPEG and
// uncompressed TIFFs and the G4, inline image and updated PDFs (the first faults' are the grey
// TIFF of GreyLzwStripCut and the JPEG PDF of PdfJpegRandom).
const QList<Fault>& decoderTwins();
const Kind& kindOf(Fault fault);

// The stored file name of image `image` for the fault's kind of document ("TR000005.TIF").
QString storedName(qint32 image, Fault fault);

// The sound document the fault is made in (the same pages and codings; for a fault in a quirky
// form, the quirky document).
QByteArray sound(Fault fault);

// The damaged document (the quirky one of a sound kind), but Sparse3GB (see write).
QByteArray damagedBytes(Fault fault);

// Writes the damaged document to `path` (replacing what is there); Sparse3GB is written as the
// sound TIFF and a hole up to 3 GB, taking next to no room on the disk. False, with the reason,
// when the file could not be written.
bool write(Fault fault, const QString& path, QString* error = nullptr);
// Writes the sound document to `path`.
bool writeSound(Fault fault, const QString& path, QString* error = nullptr);

constexpr qint64 kSparseSize = qint64(3) << 30;

} // namespace damaged
