/*
 * Builds TIFF and PDF test files in memory, their offsets and sizes set freely against the data.
 * The TIFF builders join little-endian fields and mostly work out links from the bytes written so
 * far. The PDF builders pass object bodies to pdfFile, which numbers them by position, so a
 * reference such as "5 0 R" depends on the order of the list. A Drawing goes through drawnObjects,
 * which puts six fixed objects before the drawing's own, and pagesDrawing and pagesDrawingAt
 * rewrite that list before it reaches pdfFile.
 */
#include "tests/support/hostile_files.h"

#include <QtEndian>

#include <zlib.h>

namespace hostile {

QByteArray le16(quint16 v) { QByteArray b(2, '\0'); qToLittleEndian(v, b.data()); return b; }
QByteArray le32(quint32 v) { QByteArray b(4, '\0'); qToLittleEndian(v, b.data()); return b; }
QByteArray le64(quint64 v) { QByteArray b(8, '\0'); qToLittleEndian(v, b.data()); return b; }

QByteArray bigTiffHeader(quint64 firstDirectory) { return "II" + le16(43) + le16(8) + le16(0) + le64(firstDirectory); }

QByteArray sharedStripTiff(int pages, quint32 width, quint32 height)
{
    // The header takes bytes 0 to 7 and the shared strip 8 to 23, so the first directory starts at
    // 24, the offset given in the header.
    QByteArray out = "II" + le16(42) + le32(24) + QByteArray(16, '\0');
    auto entry = [](quint16 tag, quint16 type, quint32 value) {
        return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(quint16(value)) + le16(0) : le32(value));
    };
    for (int i = 0; i < pages; ++i) {
        // A directory takes 102 bytes: a 2-byte count, eight 12-byte entries and a 4-byte link.
        // The first one, at 24, therefore links to 126, and the last gets 0, which ends the chain.
        const quint32 next = i + 1 < pages ? quint32(out.size() + 2 + 8 * 12 + 4) : 0;
        out += le16(8) + entry(256, 4, width) + entry(257, 4, height) + entry(258, 3, 1) + entry(259, 3, 4)
               + entry(262, 3, 0) + entry(273, 4, 8) + entry(278, 4, height) + entry(279, 4, 16) + le32(next);
    }
    return out;
}

QByteArray tiffWithEntries(const QList<std::array<quint32, 4>>& extra, quint32 stripAt, quint32 stripBytes)
{
    QList<std::array<quint32, 4>> entries{{256, 4, 1, 1728}, {257, 4, 1, 2200}, {258, 3, 1, 1}, {259, 3, 1, 4},
                                          {262, 3, 1, 0},    {273, 4, 1, stripAt}, {278, 4, 1, 2200}, {279, 4, 1, stripBytes}};
    entries += extra;
    QByteArray out = "II" + le16(42) + le32(24) + QByteArray(16, '\0') + le16(quint16(entries.size()));
    for (const auto& [tag, type, count, value] : entries)
        out += le16(quint16(tag)) + le16(quint16(type)) + le32(count) + (type == 3 && count == 1 ? le16(quint16(value)) + le16(0) : le32(value));
    return out + le32(0);
}

QByteArray stripTiff(quint16 compression, int samples, const QByteArray& strip, quint32 width, quint32 height)
{
    QByteArray out = "II" + le16(42) + le32(0) + strip;
    // TIFF offsets are to be even. A 5-byte strip ends at 13, so one zero is added, the bits
    // values start at 14 and the directory at 20; tag 279 still gives the strip's own 5 bytes.
    if (out.size() % 2)
        out += '\0';
    const quint32 bits = quint32(out.size());   // three bits-per-sample values, when there are three
    out += le16(8).repeated(3);
    // Three samples need six bytes, more than the value field's four, so tag 258 gives their
    // offset; a single 8 fits in the field.
    const QList<std::array<quint32, 4>> entries{
        {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, quint32(samples), samples == 1 ? 8u : bits},
        {259, 3, 1, compression}, {262, 3, 1, samples == 1 ? 1u : 2u}, {273, 4, 1, 8}, {277, 3, 1, quint32(samples)},
        {278, 4, 1, height}, {279, 4, 1, quint32(strip.size())}, {284, 3, 1, 1}};
    qToLittleEndian<quint32>(quint32(out.size()), out.data() + 4);
    out += le16(quint16(entries.size()));
    for (const auto& [tag, type, count, value] : entries)
        out += le16(quint16(tag)) + le16(quint16(type)) + le32(count)
               + (type == 3 && count == 1 ? le16(quint16(value)) + le16(0) : le32(value));
    return out + le32(0);
}

QByteArray loopingTiff(int pages)
{
    // The last directory's link is the final four bytes, so writing 24 there sends a reader back
    // to the first directory. `pages` must be at least 1: with none, those bytes belong to the
    // strip.
    QByteArray out = sharedStripTiff(pages);
    out.replace(out.size() - 4, 4, le32(24));
    return out;
}

QByteArray pdfFile(const QList<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is written, so it names the first byte of the "n 0 obj" line.
        // The first object lies at 9, just after the header line.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Readers may seek by entry number, so each entry must be exactly 20 bytes, the trailing space
    // and line feed included. Offset 9 becomes "0000000009 00000 n ".
    for (qsizetype at : offsets)
        out += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray pdfStream(const QByteArray& dict, const QByteArray& data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>stream\n" + data + "\nendstream";
}

QByteArray pdfWithImage(const QByteArray& imageDict, const QByteArray& content)
{
    const QByteArray image = pdfStream("/Type /XObject /Subtype /Image " + imageDict
                                           + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                       QByteArray(1000, '\x80'));
    return pdfFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R "
                    "/Fm1 6 0 R >> >> /Contents 4 0 R >>",
                    pdfStream("", content), image,
                    pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 5 0 R >> >>",
                              "q 1 0 0 1 0 0 cm /Im1 Do Q")});
}

QByteArray pageOfOneImage(const QByteArray& form, const QByteArray& data)
{
    // The matrix makes the image 400 by 500 points and centres it: 612 less 400 leaves 106 on each
    // side, and 792 less 500 leaves 146 above and below.
    return pdfFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> >> "
                    "/Contents 4 0 R >>",
                    pdfStream("", "q 400 0 0 500 106 146 cm /Im1 Do Q"),
                    pdfStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 " + form, data)});
}

QByteArray onePageListed(int times)
{
    return pdfFile({"<< /Type /Catalog /Pages 2 0 R >>",
                    "<< /Type /Pages /Kids [" + QByteArray("3 0 R ").repeated(times) + "] /Count "
                        + QByteArray::number(times) + " >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>", pdfStream("", "0 g")});
}

QByteArray deepPageTree(int levels)
{
    // Objects 1 catalog, 2 the page, 3 .. levels + 2 the nodes, each the only kid of the one before.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 3 0 R >>",
                                 "<< /Type /Page /Parent " + QByteArray::number(levels + 2)
                                     + " 0 R /MediaBox [0 0 612 792] >>"};
    objects.reserve(levels + 2);
    for (int level = 0; level < levels; ++level) {
        const int self = level + 3;
        // The last node's kid is the page, object 2. With `levels` 3, node 3 leads to 4, 4 to 5
        // and 5 to 2, and the page's /Parent is 5. `levels` must be at least 1, since the catalog
        // names object 3.
        const int kid = level + 1 < levels ? self + 1 : 2;
        objects << "<< /Type /Pages /Kids [" + QByteArray::number(kid) + " 0 R] /Count 1"
                       + (level > 0 ? " /Parent " + QByteArray::number(self - 1) + " 0 R" : QByteArray()) + " >>";
    }
    return pdfFile(objects);
}

QByteArray pageTreeLoop()
{
    return pdfFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
}

QByteArray flate(const QByteArray& chunk, qint64 times)
{
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    QByteArray out;
    char buffer[1 << 16];
    auto pump = [&](int flush) {
        // A full output buffer means deflate may have more to give, so it is called again until
        // room is left over. By then the whole piece is consumed and next_in can move to the next
        // one.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (qint64 i = 0; i < times; ++i) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
        z.avail_in = uInt(chunk.size());
        pump(Z_NO_FLUSH);
    }
    // Z_FINISH writes what deflate still holds back and the checksum, without which the stream has
    // no proper end. With `times` 0 the result is an empty zlib stream.
    pump(Z_FINISH);
    deflateEnd(&z);
    return out;
}

const char* routeName(Route route)
{
    switch (route) {
    case Route::Page: return "drawn by the page";
    case Route::Pattern: return "drawn by a pattern";
    case Route::Glyph: return "drawn by a glyph";
    case Route::Annotation: return "drawn by an annotation";
    }
    return "";
}

namespace {

// Objects 1-6: catalog, pages, the page, its content, the stream that draws `drawing`, and the
// annotation or the glyph that shows that stream; `drawing`'s own objects follow.
QList<QByteArray> drawnObjects(const Drawing& d, Route route)
{
    const QByteArray resources = "<< " + d.resources + " >>";
    // These defaults serve the page route: the drawing's content and dictionary go straight into
    // object 4. Object 5 is then null and object 6 an annotation the page does not list, both kept
    // so that the drawing's own objects begin at 7 by every route.
    QByteArray pageResources = resources, pageContent = d.content, pageDict = d.streamDict, drawing = "null";
    QByteArray annots;
    QByteArray shows = "<< /Type /Annot /Subtype /Square /Rect [0 0 612 792] /F 4 /AP << /N 5 0 R >> >>";
    switch (route) {
    case Route::Page:
        break;
    case Route::Pattern:
        drawing = pdfStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 612 792] "
                            "/XStep 612 /YStep 792 /Resources " + resources + " " + d.streamDict, d.content);
        pageResources = "<< /Pattern << /P1 5 0 R >> >>";
        pageContent = "/Pattern cs /P1 scn 0 0 612 792 re f";
        // The drawing's stream entries have moved to object 5. Left here, a filter such as
        // /FlateDecode would be applied to the plain text operators above.
        pageDict = "";
        break;
    case Route::Glyph:
        // The glyph draws the drawing as a form; the font's glyph space is the page's.
        drawing = pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " + resources + " "
                                + d.streamDict, d.content);
        shows = pdfStream("", "612 0 d0 /D1 Do");
        pageResources = "<< /Font << /F1 << /Type /Font /Subtype /Type3 /FontBBox [0 0 612 792] "
                        "/FontMatrix [1 0 0 1 0 0] /CharProcs << /a 6 0 R >> "
                        "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                        "/Widths [612] /Resources << /XObject << /D1 5 0 R >> >> >> >> >>";
        pageContent = "BT /F1 1 Tf 0 0 Td (a) Tj ET";
        pageDict = "";
        break;
    case Route::Annotation:
        drawing = pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " + resources + " "
                                + d.streamDict, d.content);
        annots = " /Annots [6 0 R]";
        pageResources = "<< >>";
        pageContent = "";
        pageDict = "";
        break;
    }
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + pageResources + " /Contents 4 0 R"
            + annots + " >>",
        pdfStream(pageDict, pageContent),
        drawing,
        shows,
    };
    return objects + d.objects;
}

} // namespace

QByteArray drawnPdf(const Drawing& drawing, Route route) { return pdfFile(drawnObjects(drawing, route)); }

QByteArray pagesDrawing(const Drawing& drawing, int pages)
{
    QList<QByteArray> objects = drawnObjects(drawing, Route::Page);
    QByteArray kids;
    // The copies follow the six fixed objects and the drawing's own. With one object of its own
    // and two pages, the pages are objects 8 and 9.
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(7 + drawing.objects.size() + i) + " 0 R ";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i)
        objects << objects[2];
    // Blanked only after copying, and not removed: objects are numbered by position, so taking it
    // out would shift every later one.
    objects[2] = "null";
    return pdfFile(objects);
}

QByteArray pagesDrawingAt(const Drawing& drawing, const QList<int>& at, int pages)
{
    QList<QByteArray> objects = drawnObjects(drawing, Route::Page);
    const int first = int(objects.size()) + 1;   // the pages' objects, each page's block after them
    QByteArray kids;
    QList<QByteArray> blocks;
    for (int n = 1; n <= pages; ++n) {
        kids += QByteArray::number(first + n - 1) + " 0 R ";
        if (at.contains(n)) {
            objects << objects[2];
            continue;
        }
        // The blocks wait in their own list so that the page objects stay consecutive, and
        // blocks.size() is read before this page's block is added. With three pages, `at` holding
        // 2 and a drawing without objects, the pages are 7, 8 and 9, and the blocks of pages 1 and
        // 3 are 10 and 11.
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents "
                       + QByteArray::number(first + pages + blocks.size()) + " 0 R >>";
        blocks << pdfStream("", "0 g 72 600 " + QByteArray::number(36 * n) + " 36 re f");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    objects[2] = "null";
    return pdfFile(objects + blocks);
}

Drawing tilingPattern(const QByteArray& step)
{
    // `step` goes in as text, so a fraction works: "0.5" takes 1224 by 1584 cells, 1,938,816 in
    // all, to fill the page.
    return {"", "/Pattern cs /T1 scn 0 0 612 792 re f", "/Pattern << /T1 7 0 R >>",
            {pdfStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + step + " " + step
                           + "] /XStep " + step + " /YStep " + step + " /Resources << >>",
                       "0 0 0.1 0.1 re f")}};
}

Drawing glyphDrawingImage(int shows)
{
    // The dictionary asks for 100,000,000 bytes of pixels, while the stream unpacks to 65,536.
    const QByteArray image = pdfStream("/Type /XObject /Subtype /Image /Width 10000 /Height 10000 "
                                       "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                       flate(QByteArray(1 << 16, '\x80')));
    // Size 1000 times the matrix's 0.001 makes a glyph unit one point, so the image is 1000 points
    // square and covers the page. The width is 0, so the repeated glyphs all land on the same
    // spot.
    return {"", "BT /G1 1000 Tf 0 0 Td (" + QByteArray("g").repeated(shows) + ") Tj ET",
            "/Font << /G1 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /g 7 0 R >> /Encoding << /Type /Encoding /Differences [103 /g] >> /FirstChar 103 "
            "/LastChar 103 /Widths [0] /Resources << /XObject << /Im1 8 0 R >> >> >> >>",
            {pdfStream("", "0 0 d0 q 1000 0 0 1000 0 0 cm /Im1 Do Q"), image}};
}

Drawing longClipPath(int segments)
{
    QByteArray path = "0 0 m\n";
    // Line ends alternate between the bottom and top of the page while x advances a point at a
    // time, returning to 0 after 611. All lines but the first thus cross the full height.
    for (int i = 0; i < segments; ++i)
        path += QByteArray::number(i % 612) + (i % 2 ? " 792 l\n" : " 0 l\n");
    return {"/Filter /FlateDecode", flate(path + "W n 0 0 612 792 re f"), "", {}};
}

Drawing inflatingContent(qint64 blanks)
{
    constexpr qint64 kChunk = 1 << 20;
    // Only whole chunks are packed: 3,000,000 blanks divided by 1,048,576 gives two chunks,
    // 2,097,152 blanks. The packed blanks are themselves repetitive, so the second layer shrinks
    // them again.
    return {"/Filter [/FlateDecode /FlateDecode]", flate(flate(QByteArray(kChunk, ' '), blanks / kChunk) ), "", {}};
}

Drawing sampledShading(int size)
{
    const QByteArray n = QByteArray::number(size);
    // The function claims `size` squared one-byte samples but holds 1000 bytes; a size of 20000
    // asks for 400,000,000.
    return {"", "/Sh1 sh", "/Shading << /Sh1 << /ShadingType 1 /ColorSpace /DeviceGray /Function 7 0 R >> >>",
            {pdfStream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [" + n + " " + n + "] /BitsPerSample 8",
                       QByteArray(1000, '\x40'))}};
}

// Each branch writes 60000 by 60000, or 3,600,000,000 pixels, into the coded data. `declared`
// changes the PDF dictionary alone, so the two sizes can disagree. A filter other than the first
// two names gets the last branch's data.
Drawing hugeImage(const QByteArray& filter, int declared)
{
    auto be16 = [](quint16 v) { QByteArray b(2, '\0'); qToBigEndian(v, b.data()); return b; };
    auto be32 = [](quint32 v) { QByteArray b(4, '\0'); qToBigEndian(v, b.data()); return b; };
    constexpr quint16 kSide = 60000;
    QByteArray data, colours = "/ColorSpace /DeviceGray /BitsPerComponent 8";
    // The byte strings carry explicit lengths because a literal with a zero byte inside would
    // otherwise be cut off at that byte.
    if (filter == "/DCTDecode") {
        // A progressive JPEG: its decoder holds every coefficient of the image at once.
        data = QByteArray("\xFF\xD8", 2)
               + QByteArray("\xFF\xDB\x00\x43\x00", 5) + QByteArray(64, '\x01')
               + QByteArray("\xFF\xC2\x00\x0B\x08", 5) + be16(kSide) + be16(kSide) + QByteArray("\x01\x01\x11\x00", 4)
               + QByteArray("\xFF\xC4\x00\x14\x00", 5) + QByteArray("\x01", 1) + QByteArray(15, '\0') + QByteArray(1, '\0')
               + QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10) + QByteArray(4096, '\0')
               + QByteArray("\xFF\xD9", 2);
    } else if (filter == "/JPXDecode") {
        colours = "";
        data = QByteArray("\xFF\x4F\xFF\x51\x00\x29\x00\x00", 8) + be32(kSide) + be32(kSide) + be32(0) + be32(0)
               + be32(kSide) + be32(kSide) + be32(0) + be32(0) + QByteArray("\x00\x01\x07\x01\x01", 5)
               + QByteArray("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x05\x04\x04\x00\x01", 14)
               + QByteArray("\xFF\x5C\x00\x13\x40", 5) + QByteArray(16, '\x48')
               + QByteArray("\xFF\x90\x00\x0A\x00\x00\x00\x00\x00\x00\x00\x01\xFF\x93", 14) + QByteArray(4096, '\0')
               + QByteArray("\xFF\xD9", 2);
    } else {
        colours = "/ColorSpace /DeviceGray /BitsPerComponent 1";
        // The page information segment, then an immediate generic region over the whole page.
        const QByteArray region = be32(kSide) + be32(kSide) + be32(0) + be32(0) + QByteArray(1, '\0')
                                  + QByteArray("\x01", 1) + QByteArray(4096, '\0');
        // The length 19 is four 4-byte numbers, one byte and a 2-byte number. The region is built
        // beforehand because its size, 4114, is written ahead of it.
        data = be32(0) + QByteArray("\x30\x00\x01", 3) + be32(19) + be32(kSide) + be32(kSide) + be32(0) + be32(0)
               + QByteArray(1, '\0') + be16(0)
               + be32(1) + QByteArray("\x26\x00\x01", 3) + be32(quint32(region.size())) + region;
    }
    return {"", "q 612 0 0 792 0 0 cm /Im1 Do Q", "/XObject << /Im1 7 0 R >>",
            {pdfStream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(declared) + " /Height "
                           + QByteArray::number(declared) + " " + colours + " /Filter " + filter, data)}};
}

} // namespace hostile
