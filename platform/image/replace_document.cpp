#include "platform/image/replace_document.h"
#include "platform/door/no_foreign_links.h"
#include "platform/image/image_document.h"
#include "platform/image/pdf_reader.h"
#include "platform/image/tiff_io.h"
#include "platform/image/tiff_memory.h"
#include "platform/door/document_lock.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace img {
namespace {

Status copyInto(const QString& workFile, sys::TempSibling& copy, const QString& document)
{
    sys::OpenedFile opened = sys::openNoForeignLinks(workFile, O_RDONLY);
    QFile source;
    if (!opened.ok() || !source.open(opened.fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return Status::fail(Failure::AccessDenied, "Cannot read " + workFile + ": " + (opened.ok() ? source.errorString() : opened.error));
    opened.fd.release();
    for (;;) {
        // No larger buffer than the file needs (most documents are far smaller than a chunk).
        const QByteArray chunk = source.read(qBound(qint64(1), source.size() - source.pos(), qint64(1) << 20));
        if (chunk.isEmpty()) {
            if (!source.atEnd())
                return Status::fail(Failure::AccessDenied, "Cannot read " + workFile + ": " + source.errorString());
            return Status::success();
        }
        if (!copy.write(chunk))
            return Status::fail(Failure::WriteFailed, "Cannot write beside " + document + ": " + copy.error());
    }
}

// A work file up to this size is read whole, copied in one write and its pages counted from the
// bytes in hand; a larger one goes through the copy in chunks and is read back to be counted.
constexpr qint64 kWholeRead = qint64(64) << 20;

// The whole work file, when it is a regular file of at most kWholeRead bytes; `bytes` stays null
// for a larger one (the caller copies it in chunks). Reports a file that cannot be read as
// NotFound or AccessDenied.
Status readWhole(const QString& workFile, QByteArray& bytes)
{
    sys::OpenedFile opened = sys::openNoForeignLinks(workFile, O_RDONLY);
    if (opened.refused)
        return Status::fail(Failure::AccessDenied, opened.error);
    errno = opened.number;
    const int fd = opened.fd.release();
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        return Status::fail(Failure::NotFound, "File not found: " + workFile);
    if (fd < 0)
        return readableFile(workFile).ok() ? Status::fail(Failure::AccessDenied, "Cannot read " + workFile) : readableFile(workFile);
    struct stat st {};
    Status result = Status::success();
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = Status::fail(Failure::AccessDenied, "Cannot read " + workFile + ": not a file");
    } else if (st.st_size <= kWholeRead) {
        // One more byte than the size: a file still growing shows as such (and is read on).
        bytes.resize(qsizetype(st.st_size) + 1);
        qsizetype got = 0;
        for (;;) {
            if (got == bytes.size())
                bytes.resize(got + (got >> 1) + 4096);
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = Status::fail(Failure::AccessDenied, "Cannot read " + workFile + ": " + QString::fromLocal8Bit(std::strerror(errno)));
                bytes = QByteArray();
                break;
            }
            if (n == 0) {
                bytes.truncate(got);
                break;
            }
            got += n;
            if (got < bytes.size()) {   // a regular file gives less than asked only at its end
                bytes.truncate(got);
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

// The pages of a TIFF file in memory: its header read and its chain of directories followed to
// its end, each directory whole inside the bytes (no directory's fields read, no page decoded).
// 0 with the reason in `opened` when the bytes are no TIFF file or the chain leaves them.
int countTiffPages(const QByteArray& bytes, Status& opened)
{
    detail::MemoryTiff file(bytes);
    detail::TiffMessages messages;
    const detail::TiffHandle tif = detail::openMemoryTiff(file, "rhm", messages);
    if (!tif) {
        opened = Status::fail(Failure::BadFormat, messages.text("not a TIFF file"));
        return 0;
    }
    const tdir_t pages = TIFFNumberOfDirectories(tif.get());
    if (messages.errors > 0) {
        opened = Status::fail(Failure::BadFormat, messages.text("a damaged chain of directories"));
        return 0;
    }
    return int(std::min<tdir_t>(pages, 65535));
}

// The copy must open as a document of the pages that were written; a short or damaged copy (a
// full disk, a work file still being written) never takes the document's place.
// `counted`: the pages are only counted (the file's structure read, no page decoded); `inHand`,
// when given, holds the copy's bytes (those written), so a TIFF copy is counted from them.
Status checkCopy(const QString& path, const QString& document, int expectedPages, bool counted = false,
                 const QByteArray* inHand = nullptr)
{
    int pages = 0;
    Status opened;
    if (counted) {
        if (inHand && fileKindOfHead(*inHand) == FileKind::Tiff)
            pages = countTiffPages(*inHand, opened);
        else if (const int counted = documentPages(path, &opened); counted >= 0)
            pages = counted;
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
    // (A waiting copy never takes the place of a file, the work file itself included.)
    if (!deferred && sys::sameFile(workFile, document))
        return {checkCopy(workFile, document, expectedPages)};   // the pages are already in place
    // A waiting copy of a file of moderate size: one read (before anything is made for it), one
    // write, its pages counted from the bytes in hand.
    QByteArray whole;
    if (deferred) {
        if (Status s = readWhole(workFile, whole); !s)
            return {s};
    }
    auto copy = deferred ? std::make_unique<sys::TempSibling>(document, deferred)
                         : std::make_unique<sys::TempSibling>(document);
    if (!copy->ok())
        return {Status::fail(Failure::WriteFailed, "Cannot write beside " + document + ": " + copy->error())};
    if (!whole.isNull() && !copy->write(whole))
        return {Status::fail(Failure::WriteFailed, "Cannot write beside " + document + ": " + copy->error())};
    if (whole.isNull()) {
        if (Status s = copyInto(workFile, *copy, document); !s)
            return {s};
    }
    if (Status s = checkCopy(copy->path(), document, expectedPages, deferred != nullptr, whole.isNull() ? nullptr : &whole); !s)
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
    // A waiting copy finds a missing work file or folder when it opens them.
    if (Status s = deferred ? Status::success() : precheck(workFile, document); !s)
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
