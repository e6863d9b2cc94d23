/*
 * Draws synthetic report pages, encodes them as TIFF through libtiff, as JPEG through libjpeg or
 * Qt, or as raw rows, and wraps image data in a one-page PDF. A second group of functions edits
 * finished TIFF bytes: a directory offset from directories() goes to entryOf(), which finds an
 * entry, and the value and array functions read or overwrite what it points at. Those edits keep
 * the length of the file, so offsets found earlier stay valid. Directory offsets are used
 * unchecked by the entry functions, so they should come from the same bytes. Page content and
 * random bytes depend only on their seeds, so repeated calls give the same result.
 */
#include "tests/support/damaged_parts.h"
#include "tests/support/hostile_files.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tiffio.h>

extern "C" {
#include <jpeglib.h>
}

namespace damaged::parts {

QImage reportPage(int seed, bool colour)
{
    QImage page(kWidth, kHeight, colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter p(&page);
    p.fillRect(60, 60, kWidth - 120, 50, colour ? QColor(40, 90, 200) : QColor(160, 160, 160));
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(50, 50, kWidth - 100, kHeight - 100);
    QRandomGenerator words{quint32(seed)};
    // Text rows start at 150 and step by 24 to 1014, so the last 10-pixel bar stays inside the
    // frame.
    for (int y = 150; y < kHeight - 80; y += 24)
        for (int x = 80; x < kWidth - 120;) {
            // Bars are 20 to 99 pixels long. Since x stays below 730, the limit of 750 - x below
            // is at least 21, so a clipped bar never gets a zero or negative width.
            const int length = 20 + int(words.bounded(80));
            p.fillRect(x, y, std::min(length, kWidth - 100 - x), 10, Qt::black);
            x += length + 12;
        }
    return page;
}

// An empty result can mean either an empty file or one that could not be opened.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Expects one byte a pixel. Values below 128 become set bits, so the black words survive and the
// grey band of 160 turns white. The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
QByteArray biLevelRows(const QImage& grey)
{
    // Rounds up to whole bytes: 850 pixels take 107 bytes, and the 6 spare bits at the end stay 0,
    // which is white here.
    const int row = (grey.width() + 7) / 8;
    QByteArray out(qsizetype(row) * grey.height(), '\0');
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (line[x] < 128)
                out[qsizetype(row) * y + x / 8] = char(out[qsizetype(row) * y + x / 8] | (0x80 >> (x % 8)));
    }
    return out;
}

QByteArray tiffOf(const QList<QImage>& pages, const TiffLayout& layout)
{
    // libtiff writes by name into this file, which is removed when the function returns, so the
    // result has to be read into memory first.
    QTemporaryFile file;
    if (!file.open())
        return {};
    TIFF* t = TIFFOpen(QFile::encodeName(file.fileName()).constData(), "w");
    if (!t)
        return {};
    bool ok = true;
    for (qsizetype i = 0; i < pages.size() && ok; ++i) {
        const QImage& page = pages[i];
        const bool colour = page.format() == QImage::Format_RGB888;
        const quint32 w = quint32(page.width()), h = quint32(page.height());
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, quint16(layout.biLevel ? 1 : 8));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, quint16(colour ? 3 : 1));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : layout.biLevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, layout.compression);
        if (layout.tile) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, layout.tile);
            TIFFSetField(t, TIFFTAG_TILELENGTH, layout.tile);
        } else {
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip ? layout.rowsPerStrip : h);
        }
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 100.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 100.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, quint16(i), quint16(pages.size()));
        const int samples = colour ? 3 : 1;
        if (layout.tile) {
            QByteArray tile(qsizetype(layout.tile) * layout.tile * samples, '\xff');
            for (quint32 ty = 0; ty < h && ok; ty += layout.tile)
                for (quint32 tx = 0; tx < w && ok; tx += layout.tile) {
                    // Tiles at the right and bottom edges reach past the page, and the buffer
                    // still holds the previous tile, so it is made white again. With tiles of 256
                    // the fourth column starts at 768 and has only 82 pixels of an 850-pixel page.
                    tile.fill('\xff');
                    for (quint32 y = ty; y < std::min(h, ty + layout.tile); ++y)
                        std::memcpy(tile.data() + qsizetype(y - ty) * layout.tile * samples, page.constScanLine(int(y)) + tx * samples,
                                    size_t(std::min(layout.tile, w - tx)) * samples);
                    ok = TIFFWriteTile(t, tile.data(), tx, ty, 0, 0) >= 0;
                }
        } else if (layout.rawStrip) {
            const quint32 rows = layout.rowsPerStrip ? layout.rowsPerStrip : h;
            // The last strip holds the rows left over: 1100 rows in strips of 64 give 18 strips,
            // the last of 12 rows.
            for (quint32 s = 0; s * rows < h && ok; ++s) {
                QByteArray data = layout.rawStrip(page.copy(0, int(s * rows), int(w), int(std::min(rows, h - s * rows))));
                ok = TIFFWriteRawStrip(t, s, data.data(), data.size()) == data.size();
            }
        } else {
            const QByteArray bits = layout.biLevel ? biLevelRows(page) : QByteArray();
            const qsizetype row = (w + 7) / 8;
            for (quint32 y = 0; y < h && ok; ++y) {
                void* line = layout.biLevel ? static_cast<void*>(const_cast<char*>(bits.constData() + row * y))
                                            : static_cast<void*>(const_cast<uchar*>(page.constScanLine(int(y))));
                ok = TIFFWriteScanline(t, line, y, 0) >= 0;
            }
        }
        // Ends this page's directory, so that the tags set in the next round belong to a new page.
        ok = ok && TIFFWriteDirectory(t);
    }
    // Closing comes before reading back, as libtiff may still have data to write, and it happens
    // after a failed page too.
    TIFFClose(t);
    return ok ? readAll(file.fileName()) : QByteArray();
}

// The directories of a little-endian TIFF, in chain order (a chain that loops ends where it
// would start again).
QList<quint32> directories(const QByteArray& tiff)
{
    QList<quint32> found;
    // Bytes 4 to 7 of the header hold the offset of the first directory.
    quint32 at = qFromLittleEndian<quint32>(tiff.constData() + 4);
    while (at != 0 && qsizetype(at) + 2 <= tiff.size() && !found.contains(at)) {
        found << at;
        const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + at);
        // A directory is a 2-byte count, 12 bytes an entry, then the 4-byte link: 10 entries at
        // offset 8 put the link at 130.
        const qsizetype next = qsizetype(at) + 2 + 12 * entries;
        // A directory whose link is cut off still counts as found, but the chain ends there.
        if (next + 4 > tiff.size())
            break;
        at = qFromLittleEndian<quint32>(tiff.constData() + next);
    }
    return found;
}

// Gives the position of the link, not its value, so that a caller can overwrite it.
qsizetype nextLinkOf(const QByteArray& tiff, quint32 directory)
{
    return qsizetype(directory) + 2 + 12 * qFromLittleEndian<quint16>(tiff.constData() + directory);
}

// Where the value of the directory's one-value entry `tag` lies, and its type (3 or 4).
std::pair<qsizetype, quint16> entryOf(const QByteArray& tiff, quint32 directory, quint16 tag, bool single)
{
    const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + directory);
    for (quint16 i = 0; i < entries; ++i) {
        const char* entry = tiff.constData() + directory + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(entry) != tag)
            continue;
        // With several values the field may hold an offset to them, which must not be taken for
        // the value itself.
        if (single && qFromLittleEndian<quint32>(entry + 4) != 1)
            continue;
        // An entry is tag, type, count and value field, at bytes 0, 2, 4 and 8.
        return {directory + 2 + 12 * i + 8, qFromLittleEndian<quint16>(entry + 2)};
    }
    return {-1, 0};
}

// Where the `index`th LONG value of the entry lies.
qsizetype arrayAt(const QByteArray& tiff, quint32 directory, quint16 tag, quint32 index)
{
    const auto [at, type] = entryOf(tiff, directory, tag, false);
    // An array of 2-byte values (type 3) is treated like a missing entry.
    if (at < 0 || type != 4)
        return -1;
    const quint32 count = qFromLittleEndian<quint32>(tiff.constData() + at - 4);
    // A single LONG sits in the entry itself, and `index` is then ignored. Otherwise the field
    // holds the array's offset: with 5000 there, index 2 lies at 5008. `index` is not compared
    // with the count.
    return count == 1 ? at : qsizetype(qFromLittleEndian<quint32>(tiff.constData() + at)) + 4 * qsizetype(index);
}

// Returns 0 for a missing entry as well as for a stored 0.
quint32 arrayValue(const QByteArray& tiff, quint32 directory, quint16 tag, quint32 index)
{
    const qsizetype at = arrayAt(tiff, directory, tag, index);
    return at < 0 ? 0 : qFromLittleEndian<quint32>(tiff.constData() + at);
}

// Does nothing when the entry is missing or not of type LONG.
void setArrayValue(QByteArray& tiff, quint32 directory, quint16 tag, quint32 index, quint32 value)
{
    if (const qsizetype at = arrayAt(tiff, directory, tag, index); at >= 0)
        tiff.replace(at, 4, hostile::le32(value));
}

quint32 valueOf(const QByteArray& tiff, quint32 directory, quint16 tag)
{
    const auto [at, type] = entryOf(tiff, directory, tag);
    if (at < 0)
        return 0;
    return type == 3 ? qFromLittleEndian<quint16>(tiff.constData() + at) : qFromLittleEndian<quint32>(tiff.constData() + at);
}

// A missing entry, or one with several values, leaves the bytes as they were.
void setValue(QByteArray& tiff, quint32 directory, quint16 tag, quint32 value)
{
    const auto [at, type] = entryOf(tiff, directory, tag);
    if (at < 0)
        return;
    // A SHORT fills only two bytes of the field, and a larger value loses its high bits: 70000
    // would be stored as 4464.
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

// The objects name each other by number, so their order in this list matters. The page of 612 x
// 792 points is 850 x 1100 pixels at 100 dpi. `width` and `height` are only declared, not compared
// with the length of `data`.
QByteArray imagePdf(const QByteArray& coding, const QByteArray& data, const QByteArray& content, int width, int height)
{
    const QByteArray size = "/Width " + QByteArray::number(width) + " /Height " + QByteArray::number(height);
    return hostile::pdfFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R "
                             ">> >> /Contents 4 0 R >>",
                             hostile::pdfStream("", content),
                             hostile::pdfStream("/Type /XObject /Subtype /Image " + size + " " + coding, data)});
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

QByteArray jpegOf(const QImage& page, int restartRows, bool progressive)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The standard handler ends the process on a fatal libjpeg error, so no failure comes back to
    // the caller.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one and enlarges it as needed; it belongs to this
    // function, which frees it below.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(grey.width());
    info.image_height = JDIMENSION(grey.height());
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the colour space set just above, and they would overwrite quality or
    // progression set earlier.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    // Counted in rows of 8-pixel blocks for grey: 2 means a marker after every 16 pixel rows.
    info.restart_in_rows = restartRows;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(grey.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copies the data, so the buffer can be freed next.
    const QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return jpeg;
}

QByteArray jpegWithRestarts()
{
    static const QByteArray bytes = jpegOf(reportPage(4, false), 2, false);
    return bytes;
}

QByteArray rawPage()
{
    const QImage page = reportPage(5, false);
    QByteArray out;
    // Appends row by row because QImage pads its lines to multiples of 4 bytes: 852 for a width of
    // 850. The result is exactly 935000 bytes.
    for (int y = 0; y < page.height(); ++y)
        out.append(reinterpret_cast<const char*>(page.constScanLine(y)), page.width());
    return out;
}

} // namespace damaged::parts
