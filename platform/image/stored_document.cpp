#include "platform/image/stored_document.h"
#include "platform/image/bilevel.h"
#include "platform/image/file_text.h"
#include "platform/image/lept_ops.h"
#include "platform/image/pdf_reader.h"
#include "platform/image/pdf_writer.h"
#include "platform/sys/safe_file.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace img::detail {
namespace {

const char* const kFieldTags[5] = {"TIFF_TAG_8761", "TIFF_TAG_8762", "TIFF_TAG_8763", "TIFF_TAG_8764", "TIFF_TAG_8765"};

bool hasFieldTags(const ImageAttributes& tags)
{
    for (const char* name : kFieldTags)
        if (tags.contains(name))
            return true;
    return false;
}

template <typename Reader>
std::optional<StoredDocument> readPages(Reader& reader, const QList<int>& only, Status* status,
                                        const std::function<std::optional<DecodedPage>(int, Status*)>& decode,
                                        const std::function<ImageAttributes(int)>& tagsOf)
{
    StoredDocument out;
    QList<int> wanted = only;
    if (wanted.isEmpty())
        for (int i = 0; i < reader.pageCount(); ++i)
            wanted.append(i);
    for (int i : wanted) {
        if (i < 0 || i >= reader.pageCount()) {
            *status = Status::fail(Failure::InvalidValue, QString("There is no page %1").arg(i + 1));
            return std::nullopt;
        }
        std::optional<G4Page> page = reader.storedG4(i);
        if (!page) {
            std::optional<DecodedPage> decoded = decode(i, status);
            if (!decoded)
                return std::nullopt;
            page = storeForm(decoded->image, decoded->xdpi, decoded->ydpi, status);
            if (!page)
                return std::nullopt;
        }
        out.pages.append({*page, tagsOf(i)});
    }
    *status = Status::success();
    return out;
}

} // namespace

std::optional<G4Page> storeForm(const QImage& page, double xdpi, double ydpi, Status* status)
{
    const QImage mono = isBiLevel(page) ? canonicalBiLevel(page) : leptToBiLevel(page);
    QString why;
    std::optional<G4Page> out = mono.isNull() ? std::nullopt : encodeG4(mono, xdpi, ydpi, &why);
    if (!out)
        *status = Status::fail(Failure::TooLarge, why.isEmpty() ? QString("not enough memory for the page") : why);
    return out;
}

std::optional<StoredDocument> readStoredDocument(const QString& path, int pdfDpi, const QList<int>& only, Status* status)
{
    const FileKind kind = fileKindOfContent(path);
    if (kind == FileKind::Tiff) {
        std::unique_ptr<TiffReader> reader = TiffReader::open(path, status);
        if (!reader)
            return std::nullopt;
        return readPages(
            *reader, only, status, [&](int i, Status* s) { return reader->read(i, s); },
            [&](int i) { return reader->tags(i); });
    }
    if (kind == FileKind::Pdf) {
        std::unique_ptr<PdfReader> reader = PdfReader::open(path, status);
        if (!reader)
            return std::nullopt;
        std::optional<StoredDocument> out = readPages(
            *reader, only, status, [&](int i, Status* s) { return reader->read(i, pdfDpi, s); },
            [](int) { return ImageAttributes(); });
        if (out) {
            out->keywords = reader->keywords();
            out->producer = reader->producer();
        }
        return out;
    }
    if (!QFileInfo::exists(path))
        *status = Status::fail(Failure::NotFound, "File not found: " + path);
    else if (!QFileInfo(path).isReadable())
        *status = Status::fail(Failure::AccessDenied, "Permission denied: " + path);
    else
        *status = Status::fail(Failure::BadFormat, "Neither a TIFF nor a PDF file: " + path);
    return std::nullopt;
}

Status writeStoredDocument(const QString& path, FileKind kind, const StoredDocument& document)
{
    if (document.pages.isEmpty())
        return Status::fail(Failure::InvalidValue, "A document needs at least one page");
    QByteArray bytes;
    if (kind == FileKind::Tiff) {
        QList<TiffPageOut> pages = document.pages;
        ImageAttributes& first = pages.first().tags;
        if (!hasFieldTags(first) && document.keywords) {
            const QList<QByteArray> pieces = document.keywords->split('\t');
            for (int i = 0; i < 5; ++i)
                first.add(kFieldTags[i], i < pieces.size() ? fromFileText(pieces[i]) : QString());
        }
        if (!first.contains("SOFTWARE") && document.producer)
            first.add("SOFTWARE", fromFileText(*document.producer));
        QString why;
        const std::optional<QByteArray> tiff = writeTiff(pages, &why);
        if (!tiff)
            return Status::fail(Failure::WriteFailed, why);
        bytes = *tiff;
    } else {
        PdfInfo info{document.keywords, document.producer};
        const ImageAttributes& first = document.pages.first().tags;
        if (!info.keywords && hasFieldTags(first)) {
            QStringList fields;
            for (const char* name : kFieldTags)
                fields.append(first.value(name).value_or(QString()));
            info.keywords = toFileText(fields.join('\t'));
        }
        if (!info.producer && first.contains("SOFTWARE"))
            info.producer = toFileText(*first.value("SOFTWARE"));
        QList<G4Page> pages;
        pages.reserve(document.pages.size());
        for (const TiffPageOut& p : document.pages)
            pages.append(p.page);
        bytes = writePdf(pages, info);
    }
    return replaceFileBytes(path, bytes);
}

Status replaceFileBytes(const QString& path, const QByteArray& bytes)
{
    sys::TempSibling out(path);
    if (!out.ok())
        return Status::fail(QFileInfo(path).absoluteDir().exists() ? Failure::WriteFailed : Failure::NotFound,
                            "Cannot write " + path + ": " + out.error());
    if (!out.write(bytes) || !out.commit())
        return Status::fail(Failure::WriteFailed, "Cannot write " + path + ": " + out.error());
    return Status::success();
}

} // namespace img::detail
