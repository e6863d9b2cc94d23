#pragma once
// Values shared by the image engine's classes: the attribute collection that travels with an
// image into the file it is saved to, and how an operation of the engine failed.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QFile;

namespace img {

// Attribute names the engine writes into files. In a TIFF: "SOFTWARE" is the Software tag and
// "TIFF_TAG_8761" .. "TIFF_TAG_8765" the private tags of that number; in a PDF: "KEYWORDS" is the
// Keywords entry of the document information. Every other name is kept but written nowhere.
struct ImageAttribute {
    QString name;
    QString value;
    int flags = 256;
};

// An ordered collection of named values. Adding a name it already holds replaces that value in
// place. Shared by reference (see AttributesRef) like the collection of the image control whose
// place the engine takes: a caller may hold on to a document's collection.
class ImageAttributes {
public:
    void add(const QString& name, const QString& value, int flags = 256);
    std::optional<QString> value(const QString& name) const;   // names compare exactly
    bool contains(const QString& name) const { return value(name).has_value(); }
    const QList<ImageAttribute>& items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    void clear() { m_items.clear(); }

private:
    QList<ImageAttribute> m_items;
};

using AttributesRef = std::shared_ptr<ImageAttributes>;

// How an engine operation failed. The caller decides what a failure means to it.
enum class Failure {
    None,
    NotFound,        // the file does not exist
    AccessDenied,    // the file or its folder may not be read or written
    BadFormat,       // not a TIFF or PDF the engine can read, or a damaged one
    TooLarge,        // the page is larger than the engine will hold in memory
    WriteFailed,     // the new file could not be written; the old one is unchanged
    InvalidValue,    // an argument out of range (a page number, a size)
    NoImage,         // the operation needs an image and there is none
};

// The outcome of an operation: ok, or the kind of failure with a readable text.
struct Status {
    Failure failure = Failure::None;
    QString text;

    bool ok() const { return failure == Failure::None; }
    explicit operator bool() const { return ok(); }
    static Status success() { return {}; }
    static Status fail(Failure f, QString why) { return {f, std::move(why)}; }
};

// The file formats the engine reads and writes.
enum class FileKind { None, Tiff, Pdf };

// The format a save to `path` writes: TIFF when the name ends in "tif" or "tiff" (any case), PDF
// for every other name.
FileKind saveKindForPath(const QString& path);

// The format of an existing file by its first bytes; None when it is neither (or unreadable).
// `read`, when given, says why the file could not be read (the door's refusal of a link of
// another user on the way or of a FIFO named, a missing file NotFound), or success.
FileKind fileKindOfContent(const QString& path, Status* read = nullptr);
// The same, from the first bytes of a file (those past its first kilobyte are not looked at).
FileKind fileKindOfHead(QByteArrayView head);

// Whether a file can be opened for reading: NotFound ("File not found: <path>") when it does not
// exist, AccessDenied ("Permission denied: <path>") when it may not be read, else success.
Status readableFile(const QString& path);

// The refusal of a document file of `bytes` bytes, more than detail::kMaxDocumentBytes: TooLarge,
// "The document is 4096.0 MB, more than the 2048 MB a document may be: <path>".
Status documentSizeRefusal(qint64 bytes, const QString& path);

// Makes `copy` (a new file, which only its user may read and write) a work copy of the document
// `path` from one opening of it: a file larger than a document may be (a sparse one too) is refused
// by its size before a byte is written (TooLarge, "The document is 4096.0 MB, more than the 2048 MB
// a document may be"), and only the bytes it had at that opening are copied: a name replaced or a
// file grown after it is not in the copy. A failure's text does not name the document.
Status workCopyOfDocument(const QString& path, const QString& copy);

// What a file whose first bytes fileKindOfContent found neither a TIFF's nor a PDF's is: the
// failure `read` it gave when it could not read it (a refusal named, never a look past it), else
// BadFormat ("Neither a TIFF nor a PDF file: <path>"). One opening tells both.
Status noDocumentKind(const QString& path, const Status& read);

// Opens `file` on `path` for reading through sys::openNoForeignLinks, for a reader that takes a
// device (the toolkit's picture reader): a link of another user on the way, a FIFO or a device is
// refused (AccessDenied, with the refusal), a missing file is NotFound as readableFile says it.
Status openForReading(const QString& path, QFile& file);

} // namespace img
