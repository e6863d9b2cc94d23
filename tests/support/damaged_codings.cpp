// The documents whose damage a decoder reports only as a warning and goes on from (a G4 or JPEG
// strip that ends early, an image whose data is short, an update cut in its cross-reference
// section), sound documents in forms a reader stricter than the libraries would refuse, and the
// same damage in those forms.
#include "tests/support/damaged_parts.h"
#include "tests/support/hostile_files.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <tiffio.h>

namespace damaged::parts {
namespace {

QList<QImage> greyPages() { return {reportPage(1, false), reportPage(2, false), reportPage(3, false)}; }

QByteArray g4Tiff(quint32 rowsPerStrip = 0)
{
    static const QByteArray whole = tiffOf(greyPages(), {COMPRESSION_CCITTFAX4, true});
    static const QByteArray strips = tiffOf(greyPages(), {COMPRESSION_CCITTFAX4, true, 100});
    return rowsPerStrip ? strips : whole;
}

QByteArray jpegTiff(bool tiled)
{
    static const QByteArray strips = tiffOf(greyPages(), {COMPRESSION_JPEG, false, 64});
    static const QByteArray tiles = tiffOf(greyPages(), {COMPRESSION_JPEG, false, 0, 256});
    return tiled ? tiles : strips;
}

// The three grey pages as a TIFF whose page is one strip of a whole JPEG, progressive or
// sequential, as some scanners and converters write them (the strips of the uncompressed TIFF it
// is made from are left in the file, unused).
QByteArray wholeJpegStripTiff(bool progressive)
{
    QByteArray tiff = tiffOf(greyPages(), {COMPRESSION_NONE});
    const QList<quint32> pages = directories(tiff);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QByteArray jpeg = jpegOf(greyPages().value(i), 0, progressive);
        if (tiff.size() % 2)
            tiff += '\0';
        setValue(tiff, pages[i], TIFFTAG_STRIPOFFSETS, quint32(tiff.size()));
        setValue(tiff, pages[i], TIFFTAG_STRIPBYTECOUNTS, quint32(jpeg.size()));
        setValue(tiff, pages[i], TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        tiff += jpeg;
    }
    return tiff;
}

// The G4 data of page 1 of the G4 TIFF: what a PDF in the stored form holds.
QByteArray g4Page()
{
    static const QByteArray data = [] {
        const QByteArray tiff = g4Tiff();
        const quint32 dir = directories(tiff).value(0);
        return tiff.mid(valueOf(tiff, dir, TIFFTAG_STRIPOFFSETS), valueOf(tiff, dir, TIFFTAG_STRIPBYTECOUNTS));
    }();
    return data;
}

const QByteArray kG4 = "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns "
                       + QByteArray::number(kWidth) + " /Rows " + QByteArray::number(kHeight) + " /BlackIs1 false >>";
const QByteArray kJpeg = "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode";
const QByteArray kPartOfPage = "q 306 0 0 396 153 198 cm /Im1 Do Q";

// The page's strip `strip` (of a page of several; 0 for one) with its byte count cut to `keep`.
QByteArray stripCut(QByteArray tiff, int page, quint32 strip, double keep)
{
    const quint32 dir = directories(tiff).value(page);
    const quint32 count = arrayValue(tiff, dir, TIFFTAG_STRIPBYTECOUNTS, strip);
    setArrayValue(tiff, dir, TIFFTAG_STRIPBYTECOUNTS, strip, keep < 1 ? quint32(count * keep) : count - quint32(keep));
    return tiff;
}

// A 100 x 100 grey image drawn inline, its data `data` (coded by `filter`, one filter's name).
QByteArray inlineImagePdf(const QByteArray& data, const QByteArray& filter = {})
{
    const QByteArray coding = filter.isEmpty() ? QByteArray() : "/F " + filter + " ";
    const QByteArray content = "q 400 0 0 400 106 196 cm\nBI /W 100 /H 100 /CS /G /BPC 8 " + coding + "ID " + data + "\nEI\nQ";
    return hostile::pdfFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                             hostile::pdfStream("", content)});
}

QByteArray inlineData()
{
    QByteArray data;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            data += char((x * 2 + y) & 0xff);
    return data;
}

// `data` run-length coded: literal runs of up to 128 bytes, then the end of the data.
QByteArray runLength(const QByteArray& data)
{
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += 128) {
        const QByteArray run = data.mid(at, 128);
        out += char(run.size() - 1) + run;
    }
    return out + char(128);
}

// The JPEG with restart markers whose longest piece begins with the coded data of its shortest:
// the decoder decodes that piece's blocks from another piece's data and finds the rest of the
// piece's own bytes before the marker, and says only that it passed over them.
QByteArray restartPieceDamaged(QByteArray jpeg)
{
    QList<std::pair<qsizetype, qsizetype>> pieces;   // each between two restart markers
    qsizetype last = -1;
    for (qsizetype at = jpeg.indexOf("\xff\xda"); at >= 0 && at + 1 < jpeg.size(); ++at) {
        if (uchar(jpeg[at]) != 0xff || (uchar(jpeg[at + 1]) & 0xf8) != 0xd0)
            continue;
        if (last >= 0)
            pieces.append({last + 2, at - last - 2});
        last = at;
    }
    const auto shorter = [](const auto& a, const auto& b) { return a.second < b.second; };
    const auto shortest = *std::min_element(pieces.begin(), pieces.end(), shorter);
    const auto longest = *std::max_element(pieces.begin(), pieces.end(), shorter);
    jpeg.replace(longest.first, shortest.second, jpeg.mid(shortest.first, shortest.second));
    return jpeg;
}

const QByteArray kRunLength = "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /RunLengthDecode";

// Where an updated PDF ends.
enum class UpdateEnd { Whole, InXref, InTrailer };

// Two pages of drawn boxes, then an update that draws page 2 anew with `lines` boxes (its
// content, object 6, and a cross-reference section of its own); cut 30 bytes into that section, or
// in its trailer.
QByteArray updatedPdf(UpdateEnd end, int lines = 120)
{
    // Bars side by side, as wide as their number leaves them: a short update's page still shows.
    const int width = std::max(3, 300 / lines);
    QByteArray boxes;
    for (int i = 0; i < lines; ++i)
        boxes += QByteArray::number(i % 3) + " g " + QByteArray::number(40 + (width + 1) * i) + " 100 "
                 + QByteArray::number(width) + " " + QByteArray::number(200 + i * 3) + " re f\n";
    const QByteArray base = hostile::pdfFile(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
         hostile::pdfStream("", "0 g 100 100 300 300 re f"),
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
         hostile::pdfStream("", "0 g 300 400 200 200 re f")});
    const qsizetype oldXref = base.lastIndexOf("xref\n0 ");
    const qsizetype at = base.size();
    QByteArray out = base + "6 0 obj\n" + hostile::pdfStream("", boxes) + "\nendobj\n";
    const qsizetype xref = out.size();
    out += "xref\n0 1\n0000000000 65535 f \n6 1\n" + QByteArray::number(at).rightJustified(10, '0')
           + " 00000 n \ntrailer\n<< /Size 7 /Root 1 0 R /Prev " + QByteArray::number(oldXref) + " >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return end == UpdateEnd::InXref      ? out.left(xref + 30)
           : end == UpdateEnd::InTrailer ? out.left(out.lastIndexOf("/Prev"))
                                         : out;
}

// The TIFF with the entry `tag` taken out of page `page`'s directory (in place: the directory
// ends 12 bytes sooner).
QByteArray withoutEntry(QByteArray tiff, int page, quint16 tag)
{
    const quint32 dir = directories(tiff).value(page);
    const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + dir);
    QByteArray kept;
    for (quint16 i = 0; i < entries; ++i) {
        const QByteArray entry = tiff.mid(dir + 2 + 12 * i, 12);
        if (qFromLittleEndian<quint16>(entry.constData()) != tag)
            kept += entry;
    }
    const QByteArray link = tiff.mid(nextLinkOf(tiff, dir), 4);
    tiff.replace(dir, 2 + 12 * entries + 4, hostile::le16(quint16(kept.size() / 12)) + kept + link + QByteArray(12, '\0'));
    return tiff;
}

// LZW as the first writers of TIFF coded it, before the coding was fixed: codes of 9 bits, the
// least significant bit first, a clear code every 200 pixels so that the codes never grow.
QByteArray oldStyleLzw(const QImage& strip)
{
    QByteArray out;
    quint64 bits = 0;
    int held = 0;
    auto put = [&](quint32 code) {
        bits |= quint64(code) << held;
        for (held += 9; held >= 8; held -= 8, bits >>= 8)
            out += char(bits & 0xff);
    };
    int run = 0;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x, ++run) {
            if (run % 200 == 0)
                put(256);
            put(strip.constScanLine(y)[x]);
        }
    put(257);
    if (held > 0)
        out += char(bits & 0xff);
    return out;
}

// The strip as a JPEG image of its own; with `rows` more than the strip has, a JPEG image of that
// many rows (a short last strip filled up with white rows), as some writers code a page's last strip.
QByteArray jpegStrip(const QImage& strip, bool progressive, int rows = 0)
{
    QImage image = strip;
    if (rows > strip.height()) {
        image = QImage(strip.width(), rows, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        for (int y = 0; y < strip.height(); ++y)
            std::memcpy(image.scanLine(y), strip.constScanLine(y), size_t(strip.width()));
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return out;
}

constexpr quint32 kJpegRows = 64;

// The grey pages in LZW of the first writers, one strip a page.
QByteArray oldStyleLzwTiff()
{
    static const QByteArray bytes = tiffOf(greyPages(), {COMPRESSION_LZW, false, 0, 0, oldStyleLzw});
    return bytes;
}

// The grey pages in JPEG strips of 64 rows, each strip a JPEG image of its own: baseline, the
// same progressive, or baseline with each page's last strip coded 64 rows tall.
enum class JpegStrips { Baseline, Progressive, LastTall };
QByteArray jpegStripTiff(JpegStrips form)
{
    const auto coded = [](bool progressive, int rows) {
        return tiffOf(greyPages(), {COMPRESSION_JPEG, false, kJpegRows, 0,
                                    [=](const QImage& strip) { return jpegStrip(strip, progressive, rows); }});
    };
    static const QByteArray baseline = coded(false, 0), progressive = coded(true, 0), lastTall = coded(false, kJpegRows);
    return form == JpegStrips::Baseline ? baseline : form == JpegStrips::Progressive ? progressive : lastTall;
}

// The page's strip or tile `index` (its offsets and byte counts are the tags given) with the
// second half of its bytes zeros.
QByteArray secondHalfZeros(QByteArray tiff, int page, quint16 offsets, quint16 counts, quint32 index)
{
    const quint32 dir = directories(tiff).value(page);
    const quint32 at = arrayValue(tiff, dir, offsets, index), count = arrayValue(tiff, dir, counts, index);
    tiff.replace(at + count / 2, count - count / 2, QByteArray(count - count / 2, '\0'));
    return tiff;
}

} // namespace

QByteArray withTagPastEnd(QByteArray tiff, quint16 tag)
{
    const quint32 dir = directories(tiff).value(0);
    const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + dir);
    const quint32 at = quint32(tiff.size() + 1);   // word aligned after a byte of padding
    const QByteArray added = hostile::le16(tag) + hostile::le16(1) + hostile::le32(100) + hostile::le32(at + (1u << 20));
    QByteArray directory = hostile::le16(quint16(entries + 1));
    quint16 before = 0;
    while (before < entries && qFromLittleEndian<quint16>(tiff.constData() + dir + 2 + 12 * before) < tag)
        ++before;
    directory += tiff.mid(dir + 2, 12 * before) + added + tiff.mid(dir + 2 + 12 * before, 12 * (entries - before));
    directory += tiff.mid(nextLinkOf(tiff, dir), 4);
    tiff += '\0' + directory;
    tiff.replace(4, 4, hostile::le32(at));
    return tiff;
}

QByteArray codingSound(Fault fault)
{
    switch (fault) {
    case Fault::G4OneStripOfSeveralCut:
        return g4Tiff(100);
    case Fault::JpegTiffStripCut:
        return jpegTiff(false);
    case Fault::JpegTiffTileHalfZeros:
        return jpegTiff(true);
    case Fault::PdfStoredG4Cut:
        return imagePdf(kG4, g4Page());
    case Fault::PdfPartPageG4Cut:
        return imagePdf(kG4, g4Page(), kPartOfPage);
    case Fault::PdfJpegCut:
    case Fault::PdfJpegPaddedMarker:
        return imagePdf(kJpeg, jpegOfPage());
    case Fault::PdfInlineImageShort:
        return inlineImagePdf(inlineData());
    case Fault::PdfCodedInlineImageShort:
        return inlineImagePdf(qCompress(inlineData()).mid(4), "/Fl");
    case Fault::PdfJpegRestartPieceDamaged:
        return imagePdf(kJpeg, jpegWithRestarts());
    case Fault::PdfRunLengthImageCut:
        return imagePdf(kRunLength, runLength(rawPage()));
    case Fault::PdfUpdateCutInXref:
        return updatedPdf(UpdateEnd::Whole);
    case Fault::PdfSmallUpdateCut:
        return updatedPdf(UpdateEnd::Whole, 2);
    case Fault::TiffWithoutStripByteCounts:
        return tiffOf(greyPages(), {COMPRESSION_NONE});
    case Fault::TiffProgressiveJpeg:
        return wholeJpegStripTiff(false);
    case Fault::TiffOldStyleLzw:
        return tiffOf(greyPages(), {COMPRESSION_LZW});
    case Fault::JpegTiffProgressive:
    case Fault::JpegTiffLastStripTall:
        return jpegStripTiff(JpegStrips::Baseline);
    // The damage in the quirky forms: the sound document is the quirky one.
    case Fault::OldStyleLzwStripCut:
        return oldStyleLzwTiff();
    case Fault::JpegTiffProgressiveHalfZeros:
        return jpegStripTiff(JpegStrips::Progressive);
    case Fault::JpegTiffTallLastStripCut:
        return jpegStripTiff(JpegStrips::LastTall);
    default:
        return g4Tiff();
    }
}

QByteArray codingDamaged(Fault fault)
{
    const QByteArray sound = codingSound(fault);
    switch (fault) {
    case Fault::G4StripCutToAThird:
        return stripCut(sound, 1, 0, 1.0 / 3);
    case Fault::G4StripCutToATenth:
        return stripCut(sound, 1, 0, 0.1);
    case Fault::G4Strip40BytesShort:
        return stripCut(sound, 1, 0, 40);
    case Fault::G4OneStripOfSeveralCut:
        return stripCut(sound, 1, 3, 1.0 / 3);
    case Fault::JpegTiffStripCut:
        return stripCut(sound, 1, 2, 1.0 / 3);
    case Fault::JpegTiffTileHalfZeros:
        return secondHalfZeros(sound, 1, TIFFTAG_TILEOFFSETS, TIFFTAG_TILEBYTECOUNTS, 1);
    case Fault::PdfStoredG4Cut:
        return imagePdf(kG4, g4Page().left(g4Page().size() / 3));
    case Fault::PdfPartPageG4Cut:
        return imagePdf(kG4, g4Page().left(g4Page().size() / 3), kPartOfPage);
    case Fault::PdfJpegCut:
        return imagePdf(kJpeg, jpegOfPage().left(jpegOfPage().size() / 3));
    case Fault::PdfInlineImageShort:
        return inlineImagePdf(inlineData().left(500));
    case Fault::PdfUpdateCutInXref:
        return updatedPdf(UpdateEnd::InXref);
    case Fault::PdfSmallUpdateCut:
        return updatedPdf(UpdateEnd::InTrailer, 2);
    case Fault::PdfJpegRestartPieceDamaged:
        return imagePdf(kJpeg, restartPieceDamaged(jpegWithRestarts()));
    case Fault::PdfRunLengthImageCut: {
        const QByteArray data = runLength(rawPage());
        return imagePdf(kRunLength, data.left(data.size() / 3));
    }
    case Fault::PdfCodedInlineImageShort:
        return inlineImagePdf(qCompress(inlineData().left(500)).mid(4), "/Fl");
    case Fault::TiffWithoutStripByteCounts:
        return withoutEntry(sound, 1, TIFFTAG_STRIPBYTECOUNTS);
    case Fault::TiffProgressiveJpeg:
        return wholeJpegStripTiff(true);
    case Fault::TiffPrivateTagPastEnd:
        return withTagPastEnd(sound, 65000);
    case Fault::TiffOldStyleLzw:
        return oldStyleLzwTiff();
    case Fault::JpegTiffProgressive:
        return jpegStripTiff(JpegStrips::Progressive);
    case Fault::JpegTiffLastStripTall:
        return jpegStripTiff(JpegStrips::LastTall);
    case Fault::OldStyleLzwStripCut:
        return stripCut(sound, 1, 0, 1.0 / 4);
    case Fault::JpegTiffProgressiveHalfZeros:
        return secondHalfZeros(sound, 1, TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, 2);
    case Fault::JpegTiffTallLastStripCut:
        return stripCut(sound, 1, (kHeight - 1) / kJpegRows, 1.0 / 3);
    case Fault::TiffUnknownTagPastEnd:
        return withTagPastEnd(sound, 999);
    case Fault::PdfJpegPaddedMarker: {
        QByteArray jpeg = jpegOfPage();
        jpeg.insert(jpeg.indexOf("\xff\xdb"), QByteArray(2, '\0'));
        return imagePdf(kJpeg, jpeg);
    }
    default:
        return sound;
    }
}

} // namespace damaged::parts
