#include "platform/image/replace_document.h"
#include "platform/image/image_document.h"
#include "platform/image/pdf_reader.h"
#include "platform/image/tiff_io.h"
#include "platform/sys/document_lock.h"
#include "platform/sys/paths.h"
#include "platform/sys/safe_file.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

namespace img {
namespace {

Status copyInto(const QString& workFile, sys::TempSibling& copy)
{
    QFile source(workFile);
    if (!source.open(QIODevice::ReadOnly))
        return Status::fail(Failure::AccessDenied, "Cannot read " + workFile + ": " + source.errorString());
    for (;;) {
        // No larger buffer than the file needs (most documents are far smaller than a chunk).
        const QByteArray chunk = source.read(qBound(qint64(1), source.size() - source.pos(), qint64(1) << 20));
        if (chunk.isEmpty()) {
            if (!source.atEnd())
                return Status::fail(Failure::AccessDenied, "Cannot read " + workFile + ": " + source.errorString());
            return Status::success();
        }
        if (!copy.write(chunk))
            return Status::fail(Failure::WriteFailed, "Cannot write beside " + QFileInfo(copy.path()).fileName() + ": " + copy.error());
    }
}

// The copy must open as a document of the pages that were written; a short or damaged copy (a
// full disk, a work file still being written) never takes the document's place.
// `counted`: the pages are only counted (the file's structure read, no page decoded).
Status checkCopy(const QString& path, const QString& document, int expectedPages, bool counted = false)
{
    int pages = 0;
    Status opened;
    if (counted) {
        const FileKind kind = fileKindOfContent(path);
        std::unique_ptr<detail::TiffReader> tiff;
        std::unique_ptr<detail::PdfReader> pdf;
        if (kind == FileKind::Tiff)
            tiff = detail::TiffReader::open(path, &opened);
        else if (kind == FileKind::Pdf)
            pdf = detail::PdfReader::open(path, &opened);
        else
            opened = Status::fail(Failure::BadFormat, "Neither a TIFF nor a PDF file: " + path);
        if (tiff || pdf)
            pages = tiff ? tiff->pageCount() : pdf->pageCount();
        else if (opened.ok())
            opened = Status::fail(Failure::BadFormat, "Neither a TIFF nor a PDF file: " + path);
    } else {
        ImageDocument copy;
        opened = copy.open(path);
        pages = copy.pageCount();
    }
    if (!opened)
        return Status::fail(Failure::BadFormat, "The new pages for " + document + " do not open: " + opened.text);
    if (pages < 1 || (expectedPages >= 0 && pages != expectedPages))
        return Status::fail(Failure::BadFormat, QString("The new file for %1 has %2 pages instead of %3")
                                                    .arg(document)
                                                    .arg(pages)
                                                    .arg(expectedPages >= 0 ? QString::number(expectedPages) : QString("at least 1")));
    return Status::success();
}

Status precheck(const QString& workFile, const QString& document)
{
    if (Status s = readableFile(workFile); !s)
        return s;
    if (!QFileInfo(QFileInfo(document).absolutePath()).isDir())
        return Status::fail(Failure::NotFound, "Path not found: " + QFileInfo(document).absolutePath());
    return Status::success();
}

ReplaceResult replaceLocked(const QString& workFile, const QString& document, int expectedPages,
                            sys::SyncBatch* deferred, std::shared_ptr<sys::DocumentLock> lock)
{
    if (sys::sameFile(workFile, document))
        return {checkCopy(workFile, document, expectedPages)};   // the pages are already in place
    auto copy = deferred ? std::make_unique<sys::TempSibling>(document, deferred)
                         : std::make_unique<sys::TempSibling>(document);
    if (!copy->ok())
        return {Status::fail(Failure::WriteFailed, "Cannot write beside " + document + ": " + copy->error())};
    if (Status s = copyInto(workFile, *copy); !s)
        return {s};
    if (Status s = checkCopy(copy->path(), document, expectedPages, deferred != nullptr); !s)
        return {s};
    if (deferred && !copy->inPlace()) {
        deferred->add(std::move(copy), std::move(lock));
        return {};
    }
    if (!copy->commit())
        return {Status::fail(Failure::WriteFailed, "Cannot replace " + document + ": " + copy->error())};
    return {};
}

} // namespace

ReplaceResult replaceDocument(const QString& workFile, const QString& document, int expectedPages,
                              const sys::DocumentLock* held, sys::SyncBatch* deferred)
{
    if (Status s = precheck(workFile, document); !s)
        return {s};
    // A waiting copy only ever becomes a new file (it never takes an existing document's place),
    // so there is no other writer of the document to keep out: it takes no lock.
    if (held || deferred)
        return replaceLocked(workFile, document, expectedPages, deferred, nullptr);
    auto lock = std::make_shared<sys::DocumentLock>(document);
    if (lock->busy()) {
        ReplaceResult r{Status::fail(Failure::AccessDenied, "Cannot lock " + document + ": " + lock->error())};
        r.busy = true;
        return r;
    }
    // A folder that takes no lock file (no write permission, a name too long) takes no sibling
    // either: the new content then goes into the document itself under the document file's own
    // lock (sys::TempSibling), which every writer of that folder falls back to alike.
    return replaceLocked(workFile, document, expectedPages, deferred, std::move(lock));
}

} // namespace img
