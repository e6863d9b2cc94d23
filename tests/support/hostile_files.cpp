#include "tests/support/hostile_files.h"

#include <QtEndian>

namespace hostile {

QByteArray le16(quint16 v) { QByteArray b(2, '\0'); qToLittleEndian(v, b.data()); return b; }
QByteArray le32(quint32 v) { QByteArray b(4, '\0'); qToLittleEndian(v, b.data()); return b; }
QByteArray le64(quint64 v) { QByteArray b(8, '\0'); qToLittleEndian(v, b.data()); return b; }

QByteArray bigTiffHeader(quint64 firstDirectory) { return "II" + le16(43) + le16(8) + le16(0) + le64(firstDirectory); }

QByteArray sharedStripTiff(int pages)
{
    QByteArray out = "II" + le16(42) + le32(24) + QByteArray(16, '\0');
    auto entry = [](quint16 tag, quint16 type, quint32 value) {
        return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(quint16(value)) + le16(0) : le32(value));
    };
    for (int i = 0; i < pages; ++i) {
        const quint32 next = i + 1 < pages ? quint32(out.size() + 2 + 8 * 12 + 4) : 0;
        out += le16(8) + entry(256, 4, 1728) + entry(257, 4, 2200) + entry(258, 3, 1) + entry(259, 3, 4)
               + entry(262, 3, 0) + entry(273, 4, 8) + entry(278, 4, 2200) + entry(279, 4, 16) + le32(next);
    }
    return out;
}

QByteArray pdfFile(const QList<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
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

QByteArray onePageListed(int times)
{
    return pdfFile({"<< /Type /Catalog /Pages 2 0 R >>",
                    "<< /Type /Pages /Kids [" + QByteArray("3 0 R ").repeated(times) + "] /Count "
                        + QByteArray::number(times) + " >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>", pdfStream("", "0 g")});
}

} // namespace hostile
