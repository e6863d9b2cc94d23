#include "platform/image/fast_append.h"

#include "platform/image/pdf_structure.h"

#include <unistd.h>

namespace img::detail {
namespace {

InPlaceResult notPossible(const QString& why) { return {InPlace::NotPossible, Status::fail(Failure::BadFormat, why)}; }
InPlaceResult damaged(const QString& why)
{
    return {InPlace::Refused, Status::fail(Failure::BadFormat, "The PDF file is damaged: " + why)};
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

InPlaceResult appendPdfInPlace(int fd, const G4Page& page, const PdfInfo& wanted)
{
    const qint64 size = fileSize(fd);
    QString why;
    bool broken = false;
    const std::optional<PdfXref> xref = readPdfXref(fd, size, why, broken);
    if (!xref)
        return broken ? damaged(why) : notPossible(why);
    const std::optional<PdfRef> root = refValue(dictValue(xref->trailer, "/Root").value_or(""));
    const std::optional<QByteArray> objects = dictValue(xref->trailer, "/Size");
    const std::optional<PdfDict> catalog = root ? parsePdfDict(readPdfObject(fd, size, *xref, *root).value_or("")) : std::nullopt;
    const std::optional<PdfRef> tree = catalog ? refValue(dictValue(*catalog, "/Pages").value_or("")) : std::nullopt;
    const std::optional<PdfDict> pages = tree ? parsePdfDict(readPdfObject(fd, size, *xref, *tree).value_or("")) : std::nullopt;
    if (!objects || !pages)
        return notPossible("a document structure of another form");
    const std::optional<QList<PdfRef>> kids = refArray(dictValue(*pages, "/Kids").value_or(""));
    bool ok = false, okObjects = false;
    const qint64 count = dictValue(*pages, "/Count").value_or("").toLongLong(&ok);
    const qint64 first = objects->toLongLong(&okObjects);
    if (!kids || !ok || !okObjects || dictValue(*pages, "/Rotate") || dictValue(*pages, "/CropBox"))
        return notPossible("a page tree of another form");
    if (count < 0 || count > kMaxPages)
        return damaged(QString("it claims %1 pages").arg(dictValue(*pages, "/Count").value_or("").constData()));
    if (count == kMaxPages)
        return {InPlace::Refused, Status::fail(Failure::TooLarge, QString("The document already holds %1 pages").arg(kMaxPages))};
    if (first < 1 || first > 8'000'000)
        return damaged(QString("it claims %1 objects").arg(objects->constData()));
    // A tree whose kids are not its pages (nested, or miscounted) is rewritten whole.
    if (count != kids->size())
        return notPossible("a page tree of another form");
    // The document information stays where it is: only when the page brings no other fields.
    const std::optional<QByteArray> infoText = dictValue(xref->trailer, "/Info");
    const std::optional<PdfRef> infoRef = infoText ? refValue(*infoText) : std::nullopt;
    if (wanted.keywords || wanted.producer) {
        const std::optional<PdfDict> info =
            infoRef ? parsePdfDict(readPdfObject(fd, size, *xref, *infoRef).value_or("")) : std::nullopt;
        auto entry = [&](const char* key) {
            return info ? stringValue(dictValue(*info, key).value_or("")) : std::nullopt;
        };
        if ((wanted.keywords && wanted.keywords != entry("/Keywords")) || (wanted.producer && wanted.producer != entry("/Producer")))
            return notPossible("the page brings other document information");
    }

    QByteArray treeBody = "<< /Type /Pages /Count " + QByteArray::number(count + 1) + " /Kids [";
    for (const PdfRef& kid : *kids)
        treeBody += kid.text() + " ";
    treeBody += QByteArray::number(first) + " 0 R]";
    for (const auto& [key, value] : *pages)
        if (key != "/Type" && key != "/Count" && key != "/Kids")
            treeBody += " " + key + " " + value;
    treeBody += " >>";

    // The update: the page's three objects, the new page tree, their cross-reference section
    // and a trailer leading back to the section before.
    const QByteArray lastByte = readAt(fd, size - 1, 1);
    QByteArray update = lastByte == "\n" || lastByte == "\r" ? QByteArray() : QByteArray("\n");
    update.reserve(page.data.size() + treeBody.size() + 2048);
    const PageBodies bodies = pageBodies(page, int(first) + 1, int(first) + 2, tree->text());
    qint64 offsets[4];
    const QByteArray* parts[4] = {&bodies.page, &bodies.contents, &bodies.image, &treeBody};
    const int numbers[4] = {int(first), int(first) + 1, int(first) + 2, tree->number};
    const int generations[4] = {0, 0, 0, tree->generation};
    for (int i = 0; i < 4; ++i) {
        offsets[i] = size + update.size();
        update += QByteArray::number(numbers[i]) + " " + QByteArray::number(generations[i]) + " obj\n" + *parts[i]
            + "\nendobj\n";
    }
    const qint64 table = size + update.size();
    update += "xref\n" + QByteArray::number(first) + " 3\n";
    for (int i = 0; i < 3; ++i)
        update += xrefEntry(offsets[i], 0);
    update += QByteArray::number(tree->number) + " 1\n" + xrefEntry(offsets[3], generations[3]);
    update += "trailer\n<< /Size " + QByteArray::number(first + 3) + " /Root " + root->text();
    if (infoRef)
        update += " /Info " + infoRef->text();
    if (const auto id = dictValue(xref->trailer, "/ID"))
        update += " /ID " + *id;
    update += " /Prev " + QByteArray::number(xref->newest) + " >>";
    // The tail must not straddle a sector: spaces before it where it would.
    const qint64 tailAt = size + update.size();
    if (tailAt % 512 > 512 - kTailLength)
        update += QByteArray(qsizetype(512 - tailAt % 512), ' ');
    const qint64 at = size + update.size();

    // First a tail that still leads to the old section, past the room for the update; then the
    // update into that room; then the tail that leads to the new section.
    if (!writeAt(fd, at, tail(xref->newest)) || !writeAt(fd, size, update) || !flushFile(fd)) {
        const QString error = systemError();
        if (::ftruncate(fd, size) == 0)   // nothing links to those bytes yet
            flushFile(fd);
        return {InPlace::Refused, Status::fail(Failure::WriteFailed, "The page cannot be written: " + error)};
    }
    if (!writeAt(fd, at, tail(table)) || !flushFile(fd))
        return {InPlace::Refused, Status::fail(Failure::WriteFailed, "The page cannot be linked: " + systemError())};
    return {InPlace::Appended, Status::success()};
}

} // namespace img::detail
