/*
 * Builds small TIFF and PDF documents, each in a sound form and in a form with one kind of damage,
 * and writes either to a file. A table describes the kinds and is indexed by the fault's number,
 * so the order of the fault values and that of the rows must agree. Faults up to Sparse3GB are
 * made here by patching bytes of the sound document or replacing them; later ones are passed on to
 * codingSound and codingDamaged. The three page TIFFs are built once and shared, and each caller
 * patches a copy.
 */
#include "tests/support/damaged_documents.h"
#include "tests/support/damaged_parts.h"
#include "tests/support/hostile_files.h"

#include <QFile>

#include <tiffio.h>

namespace damaged {
namespace {

using namespace parts;

// No filter is named, so the dictionary describes raw samples of one byte a pixel; the JPEG cases
// append /Filter to it.
const QByteArray kGrey = "/ColorSpace /DeviceGray /BitsPerComponent 8 ";

// The result shares its data with the static until it is changed, so a caller's patches never
// reach the next caller.
QByteArray greyTiff()
{
    static const QByteArray bytes = tiffOf({reportPage(1, false), reportPage(2, false), reportPage(3, false)}, {COMPRESSION_LZW});
    return bytes;
}

QByteArray colourTiff()
{
    static const QByteArray bytes =
        tiffOf({reportPage(1, true), reportPage(2, true), reportPage(3, true)}, {COMPRESSION_ADOBE_DEFLATE});
    return bytes;
}

// Replaces the file at `path` with `bytes`, then lengthens it to `size` when that is larger; a
// size of 0 leaves the length alone. The steps stop at the first that fails, and `error` may be
// null.
bool writeFile(const QString& path, const QByteArray& bytes, qint64 size, QString* error)
{
    QFile f(path);
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size()
                    && (size <= bytes.size() || f.resize(size));
    if (!ok && error)
        *error = path + ": " + f.errorString();
    return ok;
}

} // namespace

const QList<Kind>& kinds()
{
    // The rows stand in the order of the Fault values, because kindOf looks them up by position; a
    // new fault needs its row at the same place. The number after the extension matches the page
    // count of the sound document.
    static const QList<Kind> all = {
        {Fault::ColourStripRandom, "a colour strip of random bytes", "TIF", 3, true},
        {Fault::GreyLzwStripCut, "a grey LZW strip cut short", "TIF", 3, true},
        {Fault::PdfJpegRandom, "a PDF JPEG image of random bytes", "PDF", 1},
        {Fault::PdfRawImageCut, "a raw image stream cut short", "PDF", 1},
        {Fault::TiffCutBeforeLastDirectory, "a TIFF cut before its last directory", "TIF", 3},
        {Fault::TiffLinkPastEnd, "a link past the end", "TIF", 3},
        {Fault::TiffLoopingChain, "a looping chain", "TIF", 3},
        {Fault::Text, "text", "TIF", 3},
        {Fault::Zeros, "zeros", "TIF", 3},
        {Fault::Sparse3GB, "a 3 GB sparse file", "TIF", 3},
        {Fault::G4StripCutToAThird, "a G4 strip cut to a third", "TIF", 3, true},
        {Fault::G4StripCutToATenth, "a G4 strip cut to a tenth", "TIF", 3, true},
        {Fault::G4Strip40BytesShort, "a G4 strip 40 bytes short", "TIF", 3, true},
        {Fault::G4OneStripOfSeveralCut, "one G4 strip of several cut", "TIF", 3, true},
        {Fault::JpegTiffStripCut, "a JPEG TIFF strip cut", "TIF", 3, true},
        {Fault::JpegTiffTileHalfZeros, "a JPEG TIFF tile half zeros", "TIF", 3, true},
        {Fault::PdfStoredG4Cut, "a stored form PDF G4 image cut", "PDF", 1},
        {Fault::PdfPartPageG4Cut, "a part page PDF G4 image cut", "PDF", 1},
        {Fault::PdfJpegCut, "a PDF JPEG image cut", "PDF", 1},
        {Fault::PdfInlineImageShort, "a PDF inline image short", "PDF", 1},
        {Fault::PdfUpdateCutInXref, "a PDF update cut in its xref", "PDF", 2},
        {Fault::TiffWithoutStripByteCounts, "a TIFF without strip byte counts", "TIF", 3, false, true},
        {Fault::TiffPrivateTagPastEnd, "a private tag past the end", "TIF", 3, false, true},
        {Fault::PdfJpegPaddedMarker, "a PDF JPEG padded before a marker", "PDF", 1, false, true},
        {Fault::TiffUnknownTagPastEnd, "an unknown tag past the end", "TIF", 3, false, true},
        {Fault::PdfSmallUpdateCut, "a PDF small update cut in its trailer", "PDF", 2},
        {Fault::PdfJpegRestartPieceDamaged, "a PDF JPEG piece between restart markers damaged", "PDF", 1},
        {Fault::PdfRunLengthImageCut, "a PDF run-length image cut", "PDF", 1},
        {Fault::PdfCodedInlineImageShort, "a PDF coded inline image short", "PDF", 1},
        {Fault::TiffProgressiveJpeg, "a TIFF of progressive JPEG strips", "TIF", 3, false, true},
        {Fault::TiffOldStyleLzw, "an old style LZW TIFF", "TIF", 3, false, true},
        {Fault::JpegTiffProgressive, "a progressive JPEG TIFF", "TIF", 3, false, true},
        {Fault::JpegTiffLastStripTall, "a JPEG TIFF whose last strip is tall", "TIF", 3, false, true},
        {Fault::OldStyleLzwStripCut, "an old style LZW strip cut", "TIF", 3, true},
        {Fault::JpegTiffProgressiveHalfZeros, "a progressive JPEG TIFF strip half zeros", "TIF", 3, true},
        {Fault::JpegTiffTallLastStripCut, "a tall last JPEG TIFF strip cut", "TIF", 3, true},
    };
    return all;
}

const QList<Fault>& decoderTwins()
{
    // Each of these comes after Sparse3GB, so its bytes are made by codingDamaged.
    static const QList<Fault> all = {Fault::G4StripCutToAThird, Fault::G4OneStripOfSeveralCut, Fault::JpegTiffStripCut,
                                     Fault::JpegTiffTileHalfZeros, Fault::PdfStoredG4Cut, Fault::PdfPartPageG4Cut,
                                     Fault::PdfInlineImageShort, Fault::PdfUpdateCutInXref, Fault::TiffWithoutStripByteCounts,
                                     Fault::PdfSmallUpdateCut, Fault::PdfJpegRestartPieceDamaged,
                                     Fault::PdfRunLengthImageCut, Fault::PdfCodedInlineImageShort};
    return all;
}

const Kind& kindOf(Fault fault) { return kinds()[qsizetype(fault)]; }

QString storedName(qint32 image, Fault fault)
{
    // Image 42 with a TIFF fault gives TR000042.TIF; a number of more than six digits is not
    // shortened.
    return QString("TR%1.%2").arg(image, 6, 10, QChar('0')).arg(kindOf(fault).extension);
}

QByteArray sound(Fault fault)
{
    // This compares positions in the enum: a fault placed after Sparse3GB must be handled by the
    // coding functions, one before it by the switch below.
    if (fault > Fault::Sparse3GB)
        return parts::codingSound(fault);
    switch (fault) {
    case Fault::ColourStripRandom:
        return colourTiff();
    case Fault::PdfJpegRandom:
        return imagePdf(kGrey + "/Filter /DCTDecode", jpegOfPage());
    case Fault::PdfRawImageCut:
        return imagePdf(kGrey, rawPage());
    default:
        // Also the sound counterpart of Text and Zeros, whose damaged bytes owe nothing to it.
        return greyTiff();
    }
}

QByteArray damagedBytes(Fault fault)
{
    if (fault > Fault::Sparse3GB)
        return parts::codingDamaged(fault);
    QByteArray bytes = sound(fault);
    // The PDF faults get an empty list, as there are no TIFF directories to walk; their cases must
    // not index it.
    const QList<quint32> dirs = fault == Fault::PdfJpegRandom || fault == Fault::PdfRawImageCut ? QList<quint32>()
                                                                                                  : directories(bytes);
    switch (fault) {
    case Fault::ColourStripRandom: {
        const quint32 at = valueOf(bytes, dirs[1], TIFFTAG_STRIPOFFSETS), size = valueOf(bytes, dirs[1], TIFFTAG_STRIPBYTECOUNTS);
        // Page 2's strip is overwritten at its own length, so every offset in the file still holds
        // and pages 1 and 3 stay readable.
        bytes.replace(at, size, randomBytes(size, 76));
        return bytes;
    }
    case Fault::GreyLzwStripCut: {
        const quint32 at = valueOf(bytes, dirs[1], TIFFTAG_STRIPOFFSETS), size = valueOf(bytes, dirs[1], TIFFTAG_STRIPBYTECOUNTS);
        setValue(bytes, dirs[1], TIFFTAG_STRIPBYTECOUNTS, size / 4);
        // A strip of 4000 bytes is now declared as 1000, and the 3000 after them become zeros, so
        // a reader that ignores the count finds no picture data there either.
        bytes.replace(at + size / 4, size - size / 4, QByteArray(size - size / 4, '\0'));
        return bytes;
    }
    case Fault::PdfJpegRandom:
        return imagePdf(kGrey + "/Filter /DCTDecode", randomBytes(jpegOfPage().size(), 76));
    case Fault::PdfRawImageCut: {
        const QByteArray raw = rawPage();
        return imagePdf(kGrey, raw.left(raw.size() / 4));
    }
    case Fault::TiffCutBeforeLastDirectory:
        // Page 2's link still holds dirs[2], which is now exactly the length of the file.
        return bytes.left(dirs[2]);
    case Fault::TiffLinkPastEnd:
        // Page 2 now links 64 KiB beyond the end, so page 3 can't be reached through the chain.
        bytes.replace(nextLinkOf(bytes, dirs[1]), 4, hostile::le32(quint32(bytes.size() + 65536)));
        return bytes;
    case Fault::TiffLoopingChain:
        // The last page links back to the second: 1, 2, 3, 2, 3 and so on without an end.
        bytes.replace(nextLinkOf(bytes, dirs[2]), 4, hostile::le32(dirs[1]));
        return bytes;
    case Fault::Text:
        return QByteArray("Material test report\r\nHeat H1, part P1: tensile 512 MPa, yield 355 MPa.\r\n").repeated(40);
    case Fault::Zeros:
        return QByteArray(65536, '\0');
    case Fault::Sparse3GB:
    default:   // the decoders' faults are made above
        // Sparse3GB gets the sound TIFF unchanged here; its size comes only from write.
        return bytes;
    }
}

bool write(Fault fault, const QString& path, QString* error)
{
    return writeFile(path, damagedBytes(fault), fault == Fault::Sparse3GB ? kSparseSize : 0, error);
}

bool writeSound(Fault fault, const QString& path, QString* error) { return writeFile(path, sound(fault), 0, error); }

} // namespace damaged
