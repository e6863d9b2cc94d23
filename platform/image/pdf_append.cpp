#include "platform/image/fast_append.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <QFile>

#include <unistd.h>

namespace img::detail {
namespace {

InPlaceResult notPossible(const QString& why) { return {InPlace::NotPossible, Status::fail(Failure::BadFormat, why)}; }
InPlaceResult damaged(const QString& why)
{
    return {InPlace::Refused, Status::fail(Failure::BadFormat, "The PDF file is damaged: " + why)};
}

std::optional<QByteArray> infoBytes(QPDFObjectHandle info, const char* key)
{
    if (!info.isDictionary() || !info.hasKey(key) || !info.getKey(key).isString())
        return std::nullopt;
    const std::string raw = info.getKey(key).getStringValue();
    return QByteArray(raw.data(), qsizetype(raw.size()));
}

QByteArray xrefEntry(qint64 offset, int generation)
{
    return QByteArray::number(offset).rightJustified(10, '0') + " " + QByteArray::number(generation).rightJustified(5, '0')
        + " n \n";
}

// The last bytes of the file: where its newest cross-reference section starts. Always of this
// length, so that the pointer to the new section can take the place of the old one in one write
// that does not cross a sector.
constexpr int kTailLength = 40;
QByteArray tail(qint64 xref)
{
    const QByteArray end = "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return "\n" + QByteArray(kTailLength - 1 - end.size(), ' ') + end;
}

} // namespace

InPlaceResult appendPdfInPlace(int fd, const QString& path, const G4Page& page, const PdfInfo& wanted)
{
    // Only a file whose last cross-reference section is a table (as this engine writes them).
    const qint64 size = fileSize(fd);
    const qint64 tailFrom = std::max<qint64>(0, size - 1024);
    const QByteArray last = readAt(fd, tailFrom, size - tailFrom);
    const qsizetype mark = last.lastIndexOf("startxref");
    if (mark < 0)
        return notPossible("no cross-reference table at the end");
    bool ok = false;
    const qint64 previous = last.mid(mark + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || previous <= 0 || previous >= size || readAt(fd, previous, 4) != "xref")
        return notPossible("no cross-reference table at the end");
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        if (pdf.isEncrypted())
            return notPossible("the PDF file is encrypted");
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle root = trailer.getKey("/Root");
        QPDFObjectHandle pages = root.getKey("/Pages");
        QPDFObjectHandle kids = pages.getKey("/Kids");
        QPDFObjectHandle count = pages.getKey("/Count");
        QPDFObjectHandle objects = trailer.getKey("/Size");
        if (pdf.anyWarnings())
            return notPossible("the PDF file is damaged");
        // An entry pointing beyond the end would come to point into the new page.
        for (const auto& [object, entry] : pdf.getXRefTable())
            if (entry.getType() == 1 && (entry.getOffset() <= 0 || entry.getOffset() >= size))
                return notPossible("an object lies outside the file");
        if (!root.isIndirect() || !pages.isIndirect() || !pages.isDictionary() || !kids.isArray() || !count.isInteger()
            || !objects.isInteger() || pages.hasKey("/Rotate") || pages.hasKey("/CropBox"))
            return notPossible("a page tree of another form");
        if (count.getIntValue() < 0 || count.getIntValue() > kMaxPages)
            return damaged(QString("it claims %1 pages").arg(count.getIntValue()));
        if (count.getIntValue() == kMaxPages)
            return {InPlace::Refused, Status::fail(Failure::TooLarge, QString("The document already holds %1 pages").arg(kMaxPages))};
        if (objects.getIntValue() < 1 || objects.getIntValue() > 8'000'000)
            return damaged(QString("it claims %1 objects").arg(objects.getIntValue()));
        // A tree whose kids are not its pages (nested, or miscounted) is rewritten whole.
        if (count.getIntValue() != kids.getArrayNItems())
            return notPossible("a page tree of another form");
        // The document information stays where it is: only when the page brings no other fields.
        QPDFObjectHandle info = trailer.getKey("/Info");
        if ((wanted.keywords && wanted.keywords != infoBytes(info, "/Keywords"))
            || (wanted.producer && wanted.producer != infoBytes(info, "/Producer")))
            return notPossible("the page brings other document information");

        const int first = int(objects.getIntValue());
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

        // The update: the page's three objects, the new page tree, their cross-reference section
        // and a trailer leading back to the section before.
        const bool newline = last.endsWith('\n') || last.endsWith('\r');
        QByteArray update = newline ? QByteArray() : QByteArray("\n");
        update.reserve(page.data.size() + treeBody.size() + 2048);
        const PageBodies bodies = pageBodies(page, first + 1, first + 2, treeRef);
        qint64 offsets[4];
        const QByteArray* parts[4] = {&bodies.page, &bodies.contents, &bodies.image, &treeBody};
        const int numbers[4] = {first, first + 1, first + 2, tree.getObj()};
        const int generations[4] = {0, 0, 0, tree.getGen()};
        for (int i = 0; i < 4; ++i) {
            offsets[i] = size + update.size();
            update += QByteArray::number(numbers[i]) + " " + QByteArray::number(generations[i]) + " obj\n" + *parts[i]
                + "\nendobj\n";
        }
        const qint64 table = size + update.size();
        update += "xref\n" + QByteArray::number(first) + " 3\n";
        for (int i = 0; i < 3; ++i)
            update += xrefEntry(offsets[i], 0);
        update += QByteArray::number(tree.getObj()) + " 1\n" + xrefEntry(offsets[3], generations[3]);
        update += "trailer\n<< /Size " + QByteArray::number(first + 3) + " /Root " + QByteArray::fromStdString(root.unparse());
        if (info.isIndirect())
            update += " /Info " + QByteArray::fromStdString(info.unparse());
        if (trailer.hasKey("/ID"))
            update += " /ID " + QByteArray::fromStdString(trailer.getKey("/ID").unparse());
        update += " /Prev " + QByteArray::number(previous) + " >>";
        // The tail must not straddle a sector: spaces before it where it would.
        const qint64 tailAt = size + update.size();
        if (tailAt % 512 > 512 - kTailLength)
            update += QByteArray(qsizetype(512 - tailAt % 512), ' ');
        const qint64 at = size + update.size();

        // First a tail that still leads to the old section, past the room for the update; then
        // the update into that room; then the tail that leads to the new section.
        if (!writeAt(fd, at, tail(previous)) || !writeAt(fd, size, update) || !flushFile(fd)) {
            const QString error = systemError();
            if (::ftruncate(fd, size) == 0)   // nothing links to those bytes yet
                flushFile(fd);
            return {InPlace::Refused, Status::fail(Failure::WriteFailed, "The page cannot be written: " + error)};
        }
        if (!writeAt(fd, at, tail(table)) || !flushFile(fd))
            return {InPlace::Refused, Status::fail(Failure::WriteFailed, "The page cannot be linked: " + systemError())};
        return {InPlace::Appended, Status::success()};
    } catch (const std::exception& e) {
        return notPossible(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace img::detail
