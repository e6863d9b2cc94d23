#include "tests/support/damaged_documents.h"
#include "tests/support/hostile_files.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QtEndian>

#include <tiffio.h>

namespace damaged {
namespace {

constexpr int kWidth = 850, kHeight = 1100;   // a letter page at 100 dpi

// A page of a test report: lines of "words" (black bars of varied length) on white, a frame
// round them, a band of colour or grey under the heading; `seed` varies the words.
QImage reportPage(int seed, bool colour)
{
    QImage page(kWidth, kHeight, colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter p(&page);
    p.fillRect(60, 60, kWidth - 120, 50, colour ? QColor(40, 90, 200) : QColor(160, 160, 160));
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(50, 50, kWidth - 100, kHeight - 100);
    QRandomGenerator words{quint32(seed)};
    for (int y = 150; y < kHeight - 80; y += 24)
        for (int x = 80; x < kWidth - 120;) {
            const int length = 20 + int(words.bounded(80));
            p.fillRect(x, y, std::min(length, kWidth - 100 - x), 10, Qt::black);
            x += length + 12;
        }
    return page;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A TIFF of the pages, one strip a page, as a scanner stores them: 100 dpi, page numbers.
QByteArray tiffOf(const QList<QImage>& pages, quint16 compression)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    TIFF* t = TIFFOpen(QFile::encodeName(file.fileName()).constData(), "w");
    if (!t)
        return {};
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QImage& page = pages[i];
        const bool colour = page.format() == QImage::Format_RGB888;
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, quint32(page.width()));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, quint32(page.height()));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, quint16(8));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, quint16(colour ? 3 : 1));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, quint32(page.height()));
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 100.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 100.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, quint16(i), quint16(pages.size()));
        for (int y = 0; y < page.height(); ++y)
            if (TIFFWriteScanline(t, const_cast<uchar*>(page.constScanLine(y)), quint32(y), 0) < 0) {
                TIFFClose(t);
                return {};
            }
        if (!TIFFWriteDirectory(t)) {
            TIFFClose(t);
            return {};
        }
    }
    TIFFClose(t);
    return readAll(file.fileName());
}

QByteArray greyTiff()
{
    static const QByteArray bytes = tiffOf({reportPage(1, false), reportPage(2, false), reportPage(3, false)}, COMPRESSION_LZW);
    return bytes;
}

QByteArray colourTiff()
{
    static const QByteArray bytes =
        tiffOf({reportPage(1, true), reportPage(2, true), reportPage(3, true)}, COMPRESSION_ADOBE_DEFLATE);
    return bytes;
}

// The directories of a little-endian TIFF, in chain order (a chain that loops ends where it
// would start again).
QList<quint32> directories(const QByteArray& tiff)
{
    QList<quint32> found;
    quint32 at = qFromLittleEndian<quint32>(tiff.constData() + 4);
    while (at != 0 && qsizetype(at) + 2 <= tiff.size() && !found.contains(at)) {
        found << at;
        const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + at);
        const qsizetype next = qsizetype(at) + 2 + 12 * entries;
        if (next + 4 > tiff.size())
            break;
        at = qFromLittleEndian<quint32>(tiff.constData() + next);
    }
    return found;
}

qsizetype nextLinkOf(const QByteArray& tiff, quint32 directory)
{
    return qsizetype(directory) + 2 + 12 * qFromLittleEndian<quint16>(tiff.constData() + directory);
}

// Where the value of the directory's one-value entry `tag` lies, and its type (3 or 4).
std::pair<qsizetype, quint16> entryOf(const QByteArray& tiff, quint32 directory, quint16 tag)
{
    const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + directory);
    for (quint16 i = 0; i < entries; ++i) {
        const char* entry = tiff.constData() + directory + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(entry) == tag && qFromLittleEndian<quint32>(entry + 4) == 1)
            return {directory + 2 + 12 * i + 8, qFromLittleEndian<quint16>(entry + 2)};
    }
    return {-1, 0};
}

quint32 valueOf(const QByteArray& tiff, quint32 directory, quint16 tag)
{
    const auto [at, type] = entryOf(tiff, directory, tag);
    if (at < 0)
        return 0;
    return type == 3 ? qFromLittleEndian<quint16>(tiff.constData() + at) : qFromLittleEndian<quint32>(tiff.constData() + at);
}

void setValue(QByteArray& tiff, quint32 directory, quint16 tag, quint32 value)
{
    const auto [at, type] = entryOf(tiff, directory, tag);
    if (at < 0)
        return;
    if (type == 3)
        tiff.replace(at, 2, hostile::le16(quint16(value)));
    else
        tiff.replace(at, 4, hostile::le32(value));
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray out(size, '\0');
    QRandomGenerator random(seed);
    for (char& c : out)
        c = char(random.bounded(256));
    return out;
}

// A letter page that shows one image over the whole page: its dictionary's coding entries and
// its data.
QByteArray imagePdf(const QByteArray& coding, const QByteArray& data)
{
    const QByteArray size = "/Width " + QByteArray::number(kWidth) + " /Height " + QByteArray::number(kHeight);
    return hostile::pdfFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R "
                             ">> >> /Contents 4 0 R >>",
                             hostile::pdfStream("", "q 612 0 0 792 0 0 cm /Im1 Do Q"),
                             hostile::pdfStream("/Type /XObject /Subtype /Image " + size
                                                    + " /ColorSpace /DeviceGray /BitsPerComponent 8 " + coding,
                                                data)});
}

QByteArray jpegOfPage()
{
    static const QByteArray bytes = [] {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(75);
        writer.write(reportPage(4, false));
        return out;
    }();
    return bytes;
}

QByteArray rawPage()
{
    const QImage page = reportPage(5, false);
    QByteArray out;
    for (int y = 0; y < page.height(); ++y)
        out.append(reinterpret_cast<const char*>(page.constScanLine(y)), page.width());
    return out;
}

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
    static const QList<Kind> all = {
        {Fault::ColourStripRandom, "a colour strip of random bytes", "TIF", 3},
        {Fault::GreyLzwStripCut, "a grey LZW strip cut short", "TIF", 3},
        {Fault::PdfJpegRandom, "a PDF JPEG image of random bytes", "PDF", 1},
        {Fault::PdfRawImageCut, "a raw image stream cut short", "PDF", 1},
        {Fault::TiffCutBeforeLastDirectory, "a TIFF cut before its last directory", "TIF", 3},
        {Fault::TiffLinkPastEnd, "a link past the end", "TIF", 3},
        {Fault::TiffLoopingChain, "a looping chain", "TIF", 3},
        {Fault::Text, "text", "TIF", 3},
        {Fault::Zeros, "zeros", "TIF", 3},
        {Fault::Sparse3GB, "a 3 GB sparse file", "TIF", 3},
    };
    return all;
}

const Kind& kindOf(Fault fault) { return kinds()[qsizetype(fault)]; }

QString storedName(qint32 image, Fault fault)
{
    return QString("TR%1.%2").arg(image, 6, 10, QChar('0')).arg(kindOf(fault).extension);
}

QByteArray sound(Fault fault)
{
    switch (fault) {
    case Fault::ColourStripRandom:
        return colourTiff();
    case Fault::PdfJpegRandom:
        return imagePdf("/Filter /DCTDecode", jpegOfPage());
    case Fault::PdfRawImageCut:
        return imagePdf("", rawPage());
    default:
        return greyTiff();
    }
}

QByteArray damagedBytes(Fault fault)
{
    QByteArray bytes = sound(fault);
    const QList<quint32> dirs = fault == Fault::PdfJpegRandom || fault == Fault::PdfRawImageCut ? QList<quint32>()
                                                                                                  : directories(bytes);
    switch (fault) {
    case Fault::ColourStripRandom: {
        const quint32 at = valueOf(bytes, dirs[1], TIFFTAG_STRIPOFFSETS), size = valueOf(bytes, dirs[1], TIFFTAG_STRIPBYTECOUNTS);
        bytes.replace(at, size, randomBytes(size, 76));
        return bytes;
    }
    case Fault::GreyLzwStripCut: {
        const quint32 at = valueOf(bytes, dirs[1], TIFFTAG_STRIPOFFSETS), size = valueOf(bytes, dirs[1], TIFFTAG_STRIPBYTECOUNTS);
        setValue(bytes, dirs[1], TIFFTAG_STRIPBYTECOUNTS, size / 4);
        bytes.replace(at + size / 4, size - size / 4, QByteArray(size - size / 4, '\0'));
        return bytes;
    }
    case Fault::PdfJpegRandom:
        return imagePdf("/Filter /DCTDecode", randomBytes(jpegOfPage().size(), 76));
    case Fault::PdfRawImageCut: {
        const QByteArray raw = rawPage();
        return imagePdf("", raw.left(raw.size() / 4));
    }
    case Fault::TiffCutBeforeLastDirectory:
        return bytes.left(dirs[2]);
    case Fault::TiffLinkPastEnd:
        bytes.replace(nextLinkOf(bytes, dirs[1]), 4, hostile::le32(quint32(bytes.size() + 65536)));
        return bytes;
    case Fault::TiffLoopingChain:
        bytes.replace(nextLinkOf(bytes, dirs[2]), 4, hostile::le32(dirs[1]));
        return bytes;
    case Fault::Text:
        return QByteArray("Material test report\r\nHeat H1, part P1: tensile 512 MPa, yield 355 MPa.\r\n").repeated(40);
    case Fault::Zeros:
        return QByteArray(65536, '\0');
    case Fault::Sparse3GB:
        return bytes;
    }
    return bytes;
}

bool write(Fault fault, const QString& path, QString* error)
{
    return writeFile(path, damagedBytes(fault), fault == Fault::Sparse3GB ? kSparseSize : 0, error);
}

bool writeSound(Fault fault, const QString& path, QString* error) { return writeFile(path, sound(fault), 0, error); }

} // namespace damaged
