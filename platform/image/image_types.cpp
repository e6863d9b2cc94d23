/*
 * Stores named attributes and settles questions about document files: which format a name asks
 * for, which format the content has, and why a file cannot be opened. Content is judged from one
 * opening, whose outcome a caller passes on to noDocumentKind() when the kind is None, so that an
 * unreadable file is not reported as a bad format. Errors of the system and of the door are turned
 * into a Status here, which keeps the wording and the failure kinds alike for the callers.
 */
#include "platform/image/image_types.h"
#include "platform/door/no_foreign_links.h"
#include "platform/door/work_copy.h"
#include "platform/image/page_limits.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace img {

// Replacing a value overwrites its flags too: adding a held name without flags sets them back to
// 256.
void ImageAttributes::add(const QString& name, const QString& value, int flags)
{
    for (ImageAttribute& a : m_items)
        if (a.name == name) {
            a.value = value;
            a.flags = flags;
            return;
        }
    m_items.append({name, value, flags});
}

std::optional<QString> ImageAttributes::value(const QString& name) const
{
    for (const ImageAttribute& a : m_items)
        if (a.name == name)
            return a.value;
    return std::nullopt;
}

// Only the ending counts and no dot is asked for: "scantif" is a TIFF, "page.tif.pdf" a PDF.
FileKind saveKindForPath(const QString& path)
{
    return path.endsWith("tif", Qt::CaseInsensitive) || path.endsWith("tiff", Qt::CaseInsensitive)
        ? FileKind::Tiff
        : FileKind::Pdf;
}

namespace {

// Why the door's opening of `path` for reading failed (success when it opened).
Status openedStatus(const sys::OpenedFile& opened, const QString& path)
{
    // The refusal is tested first so that its own text reaches the user whatever error number came
    // with it. Below, ENOTDIR counts as not found, since a part of the path is then no folder.
    if (opened.refused)
        return Status::fail(Failure::AccessDenied, opened.error);
    if (!opened.ok())
        return opened.number == ENOENT || opened.number == ENOTDIR ? Status::fail(Failure::NotFound, "File not found: " + path)
               : opened.number == EACCES                           ? Status::fail(Failure::AccessDenied, "Permission denied: " + path)
                                                                   : Status::fail(Failure::AccessDenied, opened.error);
    return Status::success();
}

} // namespace

FileKind fileKindOfContent(const QString& path, Status* read)
{
    const sys::OpenedFile f = sys::openNoForeignLinks(path, O_RDONLY);
    if (read)
        *read = openedStatus(f, path);
    char head[1024];
    // A failed opening also ends as -1, but its reason is already in `read`; only a failure of the
    // reading itself replaces it. An empty file gives 0 bytes and so None with success, which
    // noDocumentKind() turns into BadFormat.
    const ssize_t n = f.ok() ? ::read(f.fd.get(), head, sizeof head) : -1;
    if (n < 0) {
        if (read && f.ok())
            *read = Status::fail(Failure::AccessDenied, path + ": " + QString::fromLocal8Bit(std::strerror(errno)));
        return FileKind::None;
    }
    return fileKindOfHead(QByteArrayView(head, n));
}

FileKind fileKindOfHead(QByteArrayView head)
{
    // The MM marks have a zero byte in the middle, where a view on a plain literal would end; the
    // length of 4 keeps every file starting with "MM" from passing as a TIFF. The marks with "+"
    // are those of BigTIFF.
    if (head.startsWith("II*\0") || head.startsWith(QByteArray("MM\0*", 4)) || head.startsWith("II+\0")
        || head.startsWith(QByteArray("MM\0+", 4)))
        return FileKind::Tiff;
    // PDF readers accept the header anywhere in the first kilobyte.
    if (head.first(std::min<qsizetype>(head.size(), 1024)).contains(QByteArrayView("%PDF-")))
        return FileKind::Pdf;
    return FileKind::None;
}

// Only asks about the name and opens nothing, so a later opening can still fail.
Status readableFile(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return Status::fail(Failure::NotFound, "File not found: " + path);
    if (!fi.isReadable())
        return Status::fail(Failure::AccessDenied, "Permission denied: " + path);
    return Status::success();
}

Status documentSizeRefusal(qint64 bytes, const QString& path)
{
    // The path is filled in last, so that a "%1" within a file name is not taken for a place
    // marker. The shift by 20 turns bytes into MB.
    return Status::fail(Failure::TooLarge, QString("The document is %1 MB, more than the %2 MB a document may be: %3")
                                               .arg(double(bytes) / 1048576.0, 0, 'f', 1)
                                               .arg(detail::kMaxDocumentBytes >> 20)
                                               .arg(path));
}

Status workCopyOfDocument(const QString& path, const QString& copy)
{
    const sys::OpenedDocument document = sys::openDocument(path);
    if (!document.ok())
        return Status::fail(document.refused ? Failure::AccessDenied : document.number == ENOENT ? Failure::NotFound : Failure::AccessDenied,
                            document.error);
    if (document.size > detail::kMaxDocumentBytes) {
        Status refused = documentSizeRefusal(document.size, path);
        // Relies on documentSizeRefusal() ending its text with exactly ": " and the path; if that
        // wording changes, the name stays in the message.
        refused.text.remove(": " + path);
        return refused;
    }
    QString why;
    if (!sys::copyOpenedWorkFile(document.fd.get(), document.size, copy, 0600, &why))
        return Status::fail(Failure::AccessDenied, why);
    return Status::success();
}

Status noDocumentKind(const QString& path, const Status& read)
{
    return read ? Status::fail(Failure::BadFormat, "Neither a TIFF nor a PDF file: " + path) : read;
}

Status openForReading(const QString& path, QFile& file)
{
    sys::OpenedFile opened = sys::openNoForeignLinks(path, O_RDONLY);
    if (Status status = openedStatus(opened, path); !status)
        return status;
    if (!file.open(opened.fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return Status::fail(Failure::AccessDenied, path + ": " + file.errorString());
    // Given up only once the QFile has taken the descriptor over: on a failed open `opened` still
    // closes it, and without the release both would close it.
    opened.fd.release();
    return Status::success();
}

} // namespace img
