#pragma once
// Reading virtual files out of a drop: a mail client that drags attachments straight out of a
// message offers no files on disk but a file-group descriptor (the names, in the ANSI form
// "FileGroupDescriptor" with Windows-1252 names or the wide form "FileGroupDescriptorW" with
// UTF-16 names) and one "FileContents" item per file.
//
//   DragDropAttachment dda(event->mimeData());
//   for (qint32 i = 0; i < dda.Count(); ++i) { dda.Filename(i); dda.Attachment(i); }
//
// Failures are RunErrors for the caller's box: 5 for an index out of range, a name without its
// NUL and contents the drop refuses; 6 for contents of 2 GiB or more.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>

class QMimeData;

namespace mdlViewScan {

// What a drop offers, as the reader asks for it.
class DropDataObject {
public:
    virtual ~DropDataObject() = default;
    // The bytes offered in a named format ("FileGroupDescriptor", "FileGroupDescriptorW");
    // nullopt when the drop does not offer it.
    virtual std::optional<QByteArray> GetData(const QString& format) const = 0;
    // The contents of virtual file `index` as a stream (its position wherever the drop left it);
    // null when the drop refuses them.
    virtual std::unique_ptr<QIODevice> FileContents(qint32 index) const = 0;
};

// A drop's QMimeData. A format named X is looked for as `application/x-qt-windows-mime;value="X"`
// (how Qt names the Windows formats) and as X itself; the contents of file i under
// "FileContents" with ";index=i" after the name, file 0 also under the plain name.
class MimeDropData : public DropDataObject {
public:
    explicit MimeDropData(const QMimeData* data) : m_data(data) {}
    std::optional<QByteArray> GetData(const QString& format) const override;
    std::unique_ptr<QIODevice> FileContents(qint32 index) const override;

    // The MIME type under which a named format travels (for drag sources and tests).
    static QString MimeType(const QString& format);

private:
    const QMimeData* m_data;
};

class DragDropAttachment {
public:
    // Reads the data the drop offers; with none, the clipboard's.
    explicit DragDropAttachment(const QMimeData* source = nullptr);
    explicit DragDropAttachment(std::shared_ptr<const DropDataObject> source);

    void setSource(const QMimeData* source);
    void setSource(std::shared_ptr<const DropDataObject> source);

    // The number of virtual files: 0 when there is no descriptor. A descriptor that claims more
    // records than it holds counts only the whole records it holds.
    qint32 Count() const;
    // The name of virtual file Index (from 0), as the drop describes it (not a safe file name:
    // it may hold folders). "" when there is no descriptor. Read from the ANSI descriptor when
    // the drop offers it, else from the wide one.
    QString Filename(qint32 Index) const;
    // The whole contents of virtual file Index, read from its start to its end.
    QByteArray Attachment(qint32 Index) const;
    // Writes the contents of virtual file Index as the file `Filename` (replacing one that is
    // there only once the new one is complete).
    void SaveAttachment(qint32 Index, const QString& Filename) const;

private:
    struct Descriptor {
        QByteArray bytes;
        bool wide = false;
    };
    std::optional<Descriptor> descriptor() const;

    std::shared_ptr<const DropDataObject> m_source;
};

} // namespace mdlViewScan
