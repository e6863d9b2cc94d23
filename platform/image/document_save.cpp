/*
 * Writes one page to a document file, either as a new document or at the end of an existing one.
 * An append first tries to extend the file in place, and rewrites the whole document only when
 * that way does not apply. Both ways report through a Status, and a refusal in place is final.
 */
#include "platform/image/fast_append.h"
#include "platform/door/no_foreign_links.h"
#include "platform/image/stored_document.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace img::detail {

Status writeSinglePage(const QString& path, FileKind kind, const TiffPageOut& page, const PdfInfo& info)
{
    Status status;
    std::unique_ptr<DocumentWriter> out = DocumentWriter::start(path, kind, 1, info, page.tags, &status);
    if (!out)
        return status;
    if (Status added = out->add(page); !added)
        return added;
    return out->finish();
}

Status appendPage(const QString& path, FileKind kind, const TiffPageOut& page, const PdfInfo& info, int pdfDpi)
{
    // A file of another kind skips the attempt in place and is converted by the rewrite below.
    if (fileKindOfContent(path) == kind) {
        sys::OpenedFile opened = sys::openNoForeignLinks(path, O_RDWR);
        if (opened.refused)
            return Status::fail(Failure::AccessDenied, opened.error);
        // A file that may not be written ends the append here; other open errors go on to the
        // rewrite.
        if (!opened.ok() && (opened.number == EACCES || opened.number == EPERM || opened.number == EROFS))
            return Status::fail(Failure::AccessDenied, "Permission denied: " + path);
        // Ownership leaves `opened` here, hence the explicit close below.
        const int fd = opened.fd.release();
        if (fd >= 0) {
            const InPlaceResult result = kind == FileKind::Tiff ? appendTiffInPlace(fd, page)
                                                                : appendPdfInPlace(fd, page.page, info);
            ::close(fd);
            // Appended and Refused both end here: a damaged TIFF is refused, while a BigTIFF is
            // NotPossible and gets rewritten.
            if (result.outcome != InPlace::NotPossible)
                return result.status;
        }
    }
    // A sound file of another form or another program's: the whole file is written again, its
    // pages carried over; a page that cannot be read refuses the append, and so does a PDF that
    // only a renderer could rebuild (its fields and stored pages would be lost).
    Status status;
    std::unique_ptr<SourceDocument> source = SourceDocument::open(path, pdfDpi, recodePage, &status);
    if (!source)
        return Status::fail(status.failure, "The page cannot be appended to " + path + ": " + status.text);
    if (!source->structured())
        return Status::fail(Failure::BadFormat, "The page cannot be appended to " + path + ": the PDF file is damaged");
    // With both pixel amounts 0, only the page count is tested here.
    if (Status room = roomForPage(source->pageCount(), 0, 0); !room)
        return room;
    QList<int> all;
    for (int i = 0; i < source->pageCount(); ++i)
        all.append(i);
    // The document keeps its own info except for the fields the caller has set.
    PdfInfo merged = source->info();
    if (info.keywords)
        merged.keywords = info.keywords;
    if (info.producer)
        merged.producer = info.producer;
    status = copyPages(*source, all, path, kind, &page, merged);
    if (!status && status.failure == Failure::BadFormat)
        return Status::fail(status.failure, "The page cannot be appended to " + path + ": " + status.text);
    return status;
}

} // namespace img::detail
