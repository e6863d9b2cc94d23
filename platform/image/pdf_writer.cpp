/*
 * Turns bi-level pages and their document information into the bytes of a PDF, and converts
 * literal strings to and from their escaped form. A document is built by begin, then page for each
 * image, then end; each appends to the caller's buffer while the running total of bytes and the
 * offset of each object carry over between calls. Object numbers follow from the page's index
 * alone, so the page tree can name pages that are written last. The bodies of a page's three
 * objects are made apart from the numbering and the offsets.
 */
#include "platform/image/pdf_writer.h"
#include "platform/image/pdf_text.h"

namespace img {

QByteArray escapePdfLiteral(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '(': case ')': case '\\': out += '\\'; out += c; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        // Three digits, so that a digit following the NUL is not read as part of the escape: NUL
        // then "1" becomes \0001, which reads back as the same two bytes.
        case '\0': out += "\\000"; break;
        default: out += c;
        }
    }
    return out;
}

QByteArray unescapePdfLiteral(const QByteArray& escaped)
{
    QByteArray out;
    out.reserve(escaped.size());
    const qsizetype n = escaped.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = escaped[i];
        // A backslash that ends the input has nothing to escape and is dropped.
        if (c != '\\' || i + 1 >= n) {
            if (c != '\\')
                out += c;
            continue;
        }
        const char e = escaped[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case '\r':   // a line continued: the break is no part of the text
            if (i + 1 < n && escaped[i + 1] == '\n')
                ++i;
            break;
        case '\n': break;
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                // Takes up to two more octal digits, so \101 gives 65 and \53 before a letter
                // gives 43. A value above 255, such as \400, keeps its low eight bits.
                for (int k = 0; k < 2 && i + 1 < n && escaped[i + 1] >= '0' && escaped[i + 1] <= '7'; ++k)
                    value = value * 8 + (escaped[++i] - '0');
                out += char(value & 0xff);
            } else {
                out += e;   // "(", ")", "\" and any other byte stand for themselves
            }
        }
    }
    return out;
}

} // namespace img

namespace img::detail {
namespace {

QByteArray number(double v)
{
    // Zeros are cut only while a point remains: 595.4400 becomes 595.44 and 600.0000 becomes 600,
    // not 6.
    QByteArray s = QByteArray::number(v, 'f', 4);
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.')))
        s.chop(1);
    return s;
}

QByteArray ref(int object) { return QByteArray::number(object) + " 0 R"; }

} // namespace

PageBodies pageBodies(const G4Page& p, int contentObject, int imageObject, const QByteArray& parentRef)
{
    // Pixels to points: 1654 pixels at 200 dpi give 595.44. A resolution of zero or less counts as
    // 200, which also avoids dividing by zero.
    const QByteArray w = number(p.width * 72.0 / (p.xdpi > 0 ? p.xdpi : 200));
    const QByteArray h = number(p.height * 72.0 / (p.ydpi > 0 ? p.ydpi : 200));
    PageBodies out;
    out.page = "<< /Type /Page /Parent " + parentRef + " /MediaBox [0 0 " + w + " " + h
        + "] /Resources << /XObject << /Im0 " + ref(imageObject) + " >> >> /Contents " + ref(contentObject) + " >>";
    // The image fills a unit square, so scaling by the MediaBox's own numbers makes it cover the
    // page exactly.
    const QByteArray content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
    // Length counts the content with its own line break, but not the one before endstream.
    out.contents = "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    const QByteArray cols = QByteArray::number(p.width), rows = QByteArray::number(p.height);
    out.imageHead = "<< /Type /XObject /Subtype /Image /Width " + cols + " /Height " + rows
        + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " + cols
        + " /Rows " + rows + " /BlackIs1 false >> /Length " + QByteArray::number(p.data.size()) + " >>\nstream\n";
    return out;
}

// Objects: 1 catalog, 2 document information, 3 page tree, then page, contents and image of each
// page. The information comes second so that Keywords lies near the start of the file. The pages
// themselves (small dictionaries) are written together at the end, before the cross-reference
// table: what reads the page tree (an append checks that each kid is a page) finds them all in
// one read, not one read between every two images.
void PdfBuilder::open(QByteArray& out, qsizetype from, int object)
{
    // The offset counts from the start of the document: bytes of finished steps plus those added
    // since `from`. So m_written may grow only after a step's last open, or bytes would count
    // twice.
    m_offsets[object] = m_written + (out.size() - from);
    out += QByteArray::number(object) + " 0 obj\n";
}

void PdfBuilder::begin(int pages, const PdfInfo& info, QByteArray& out)
{
    m_pages = pages;
    m_added = 0;
    m_written = 0;
    // Indexed by object number, with slot 0 unused: two pages need ten slots for objects 1 to 9.
    m_offsets = QList<qint64>(3 + 3 * pages + 1, 0);
    m_pageBodies.clear();
    m_pageBodies.reserve(pages);
    const qsizetype from = out.size();
    out += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    open(out, from, 1);
    out += "<< /Type /Catalog /Pages 3 0 R >>\nendobj\n";

    open(out, from, 2);
    out += "<<";
    if (info.producer)
        out += " /Producer (" + escapePdfLiteral(*info.producer) + ")";
    if (info.keywords) {
        out += "\r/Keywords (" + escapePdfLiteral(*info.keywords) + ")";
        // Appended as a char, because a NUL inside a string literal would end it and add nothing.
        out += '\0';
    }
    out += " >>\nendobj\n";

    open(out, from, 3);
    out += "<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [";
    // Must agree with the numbering in page and end: the kids are 4, 7, 10 and so on.
    for (int k = 0; k < pages; ++k)
        out += (k ? " " : "") + ref(4 + 3 * k);
    out += "] >>\nendobj\n";
    m_written += out.size() - from;
}

void PdfBuilder::page(const G4Page& page, QByteArray& out)
{
    // The page's own number is kept for end; its contents and image take the next two.
    const int object = 4 + 3 * m_added++;
    const PageBodies bodies = pageBodies(page, object + 1, object + 2, "3 0 R");
    m_pageBodies.append(bodies.page);
    const qsizetype from = out.size();
    open(out, from, object + 1);
    out += bodies.contents + "\nendobj\n";
    open(out, from, object + 2);
    out += bodies.imageHead;
    out += page.data;
    out += "\nendstream\nendobj\n";
    m_written += out.size() - from;
}

void PdfBuilder::end(QByteArray& out)
{
    const int objects = 3 + 3 * m_pages;
    qsizetype from = out.size();
    for (int k = 0; k < m_pageBodies.size(); ++k) {
        open(out, from, 4 + 3 * k);
        out += m_pageBodies[k] + "\nendobj\n";
    }
    m_pageBodies.clear();
    // Brought up to date before the table is written, since startxref below gives this total as
    // the table's position.
    m_written += out.size() - from;
    from = out.size();
    out += "xref\n0 " + QByteArray::number(objects + 1) + "\n0000000000 65535 f \n";
    // Each entry is exactly 20 bytes, with the space before the line break included, because
    // readers find an entry by multiplying.
    for (int i = 1; i <= objects; ++i)
        out += QByteArray::number(m_offsets[i]).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects + 1) + " /Root 1 0 R /Info 2 0 R >>\nstartxref\n"
        + QByteArray::number(m_written) + "\n%%EOF\n";
    m_written += out.size() - from;
}

} // namespace img::detail
