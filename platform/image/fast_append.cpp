#include "platform/image/fast_append.h"
#include "platform/image/file_text.h"
#include "platform/image/tiff_memory.h"

#include <qpdf/QPDF.hh>

#include <QtEndian>

#include <set>

namespace img::detail {
namespace {

// ---- TIFF ----

class TiffBytes {
public:
    explicit TiffBytes(QByteArray& b) : m_b(b), m_little(b.startsWith("II")) {}
    bool has(qint64 at, qint64 n) const { return at >= 0 && n >= 0 && at + n <= m_b.size(); }
    quint16 u16(qint64 at) const
    {
        return m_little ? qFromLittleEndian<quint16>(m_b.constData() + at) : qFromBigEndian<quint16>(m_b.constData() + at);
    }
    quint32 u32(qint64 at) const
    {
        return m_little ? qFromLittleEndian<quint32>(m_b.constData() + at) : qFromBigEndian<quint32>(m_b.constData() + at);
    }
    void put16(qint64 at, quint16 v)
    {
        if (m_little)
            qToLittleEndian(v, m_b.data() + at);
        else
            qToBigEndian(v, m_b.data() + at);
    }
    // The values of a SHORT or LONG entry (inline or at its offset); false when out of bounds.
    bool values(qint64 entry, QList<quint32>& out) const
    {
        const quint16 type = u16(entry + 2);
        const quint32 count = u32(entry + 4);
        const int size = type == 3 ? 2 : type == 4 ? 4 : 0;
        if (size == 0 || count == 0 || count > 100000)
            return false;
        const qint64 at = qint64(count) * size <= 4 ? entry + 8 : qint64(u32(entry + 8));
        if (!has(at, qint64(count) * size))
            return false;
        for (quint32 i = 0; i < count; ++i)
            out.append(size == 2 ? u16(at + 2 * i) : u32(at + 4 * i));
        return true;
    }

private:
    QByteArray& m_b;
    bool m_little;
};

// The directories of a classic TIFF whose chain and strips lie inside the file, with where each
// keeps its page number; false when the file is anything else.
bool walkDirectories(TiffBytes& t, QList<qint64>& pageNumberAt)
{
    if (!t.has(0, 8) || t.u16(2) != 42)
        return false;
    std::set<quint32> seen;
    quint32 offset = t.u32(4);
    while (offset != 0) {
        if (!seen.insert(offset).second || seen.size() > 65535 || !t.has(offset, 2))
            return false;
        const quint16 entries = t.u16(offset);
        if (entries == 0 || !t.has(offset + 2, qint64(entries) * 12 + 4))
            return false;
        qint64 pageNumber = -1;
        QList<quint32> offsets, counts;
        for (quint16 i = 0; i < entries; ++i) {
            const qint64 entry = offset + 2 + 12 * qint64(i);
            const quint16 tag = t.u16(entry);
            if (tag == 297 && t.u16(entry + 2) == 3 && t.u32(entry + 4) == 2)
                pageNumber = entry + 8;
            else if ((tag == 273 && !t.values(entry, offsets)) || (tag == 279 && !t.values(entry, counts)))
                return false;
        }
        if (offsets.isEmpty() || offsets.size() != counts.size())
            return false;
        for (int i = 0; i < offsets.size(); ++i)
            if (!t.has(offsets[i], counts[i]))
                return false;
        pageNumberAt.append(pageNumber);
        offset = t.u32(offset + 2 + 12 * qint64(entries));
    }
    return !pageNumberAt.isEmpty();
}

// ---- PDF ----

std::optional<QByteArray> infoBytes(QPDFObjectHandle info, const char* key)
{
    if (!info.isDictionary() || !info.hasKey(key) || !info.getKey(key).isString())
        return std::nullopt;
    const std::string raw = info.getKey(key).getStringValue();
    return QByteArray(raw.data(), qsizetype(raw.size()));
}

QByteArray xrefEntry(qsizetype offset, int generation)
{
    return QByteArray::number(offset).rightJustified(10, '0') + " " + QByteArray::number(generation).rightJustified(5, '0')
        + " n \n";
}

} // namespace

std::optional<QByteArray> appendToTiff(const QByteArray& file, const TiffPageOut& page)
{
    if (!file.startsWith("II*\0") && !file.startsWith(QByteArray("MM\0*", 4)))
        return std::nullopt;
    // One copy of the old file, with room for the page, takes the corrections and the new page.
    MemoryTiff memory(file);
    memory.reserve(file.size() + page.page.data.size() + 4096);
    QByteArray& bytes = memory.bytes();
    TiffBytes t(bytes);
    QList<qint64> pageNumberAt;
    if (!walkDirectories(t, pageNumberAt))
        return std::nullopt;
    const int total = int(pageNumberAt.size()) + 1;
    if (total > 65535)
        return std::nullopt;
    for (int i = 0; i < pageNumberAt.size(); ++i)
        if (pageNumberAt[i] >= 0) {
            t.put16(pageNumberAt[i], quint16(i));
            t.put16(pageNumberAt[i] + 2, quint16(total));
        }

    // libtiff appends the new directory at the end and links it to the last one.
    TiffMessages messages;
    {
        TiffHandle tif = openMemoryTiff(memory, "a", messages);
        if (!tif || !writeTiffPage(tif.get(), page, total - 1, total))
            return std::nullopt;
    }
    if (messages.errors > 0)
        return std::nullopt;
    return memory.takeBytes();
}

std::optional<QByteArray> appendToPdf(const QByteArray& file, const G4Page& page, const PdfInfo& wanted)
{
    // Only a file whose last cross-reference section is a table (as this engine writes them).
    const qsizetype mark = file.lastIndexOf("startxref");
    if (mark < 0 || file.size() - mark > 1024)
        return std::nullopt;
    bool ok = false;
    const qsizetype previous = file.mid(mark + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || previous <= 0 || previous >= file.size() || file.mid(previous, 4) != "xref")
        return std::nullopt;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", file.constData(), size_t(file.size()));
        if (pdf.isEncrypted())
            return std::nullopt;
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle root = trailer.getKey("/Root");
        QPDFObjectHandle pages = root.getKey("/Pages");
        QPDFObjectHandle kids = pages.getKey("/Kids");
        QPDFObjectHandle count = pages.getKey("/Count");
        QPDFObjectHandle size = trailer.getKey("/Size");
        if (pdf.anyWarnings() || !root.isIndirect() || !pages.isIndirect() || !pages.isDictionary() || !kids.isArray()
            || !count.isInteger() || !size.isInteger() || pages.hasKey("/Rotate") || pages.hasKey("/CropBox"))
            return std::nullopt;
        // The document information stays where it is: only when the page brings no other fields.
        QPDFObjectHandle info = trailer.getKey("/Info");
        if ((wanted.keywords && wanted.keywords != infoBytes(info, "/Keywords"))
            || (wanted.producer && wanted.producer != infoBytes(info, "/Producer")))
            return std::nullopt;

        const int first = int(size.getIntValue());
        const QPDFObjGen tree = pages.getObjGen();
        const QByteArray treeRef = QByteArray::number(tree.getObj()) + " " + QByteArray::number(tree.getGen()) + " R";
        QByteArray treeBody = "<< /Type /Pages /Count " + QByteArray::number(count.getIntValue() + 1) + " /Kids [";
        for (QPDFObjectHandle kid : kids.getArrayAsVector())
            treeBody += QByteArray::fromStdString(kid.unparse()) + " ";
        treeBody += QByteArray::number(first) + " 0 R]";
        for (const std::string& key : pages.getKeys())
            if (key != "/Type" && key != "/Count" && key != "/Kids")
                treeBody += " " + QByteArray::fromStdString(key) + " " + QByteArray::fromStdString(pages.getKey(key).unparse());
        treeBody += " >>";

        // An incremental update: the new page tree, the page's three objects, their table.
        QByteArray out;
        out.reserve(file.size() + page.data.size() + treeBody.size() + 4096);
        out.append(QByteArrayView(file));
        if (!out.endsWith('\n'))
            out += '\n';
        const PageBodies bodies = pageBodies(page, first + 1, first + 2, treeRef);
        qsizetype offsets[4];
        const QByteArray* parts[4] = {&treeBody, &bodies.page, &bodies.contents, &bodies.image};
        const int numbers[4] = {tree.getObj(), first, first + 1, first + 2};
        const int generations[4] = {tree.getGen(), 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            offsets[i] = out.size();
            out += QByteArray::number(numbers[i]) + " " + QByteArray::number(generations[i]) + " obj\n" + *parts[i]
                + "\nendobj\n";
        }
        const qsizetype table = out.size();
        out += "xref\n" + QByteArray::number(tree.getObj()) + " 1\n" + xrefEntry(offsets[0], generations[0]);
        out += QByteArray::number(first) + " 3\n";
        for (int i = 1; i < 4; ++i)
            out += xrefEntry(offsets[i], 0);
        out += "trailer\n<< /Size " + QByteArray::number(first + 3) + " /Root " + QByteArray::fromStdString(root.unparse());
        if (info.isIndirect())
            out += " /Info " + QByteArray::fromStdString(info.unparse());
        if (trailer.hasKey("/ID"))
            out += " /ID " + QByteArray::fromStdString(trailer.getKey("/ID").unparse());
        out += " /Prev " + QByteArray::number(previous) + " >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace img::detail
