// The dropped virtual-file reader: file-group descriptors and file contents.
#include "capture/drag_drop_attachment.h"
#include "common/cp1252.h"
#include "common/run_error.h"
#include "platform/door/safe_file.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtEndian>

namespace mdlViewScan {
namespace {

// Turns the raw bytes of a drop into names, contents and files. MimeDropData looks up a format in
// Qt's MIME data, and DragDropAttachment reads through that interface or another source given to
// it. Count and Filename parse the descriptor, fetched anew at each call, while Attachment drains
// the stream of one file and SaveAttachment writes what it returns.
const char* const kAnsi = "FileGroupDescriptor";
const char* const kWide = "FileGroupDescriptorW";
const char* const kContents = "FileContents";

// A file descriptor: 72 bytes of fields, then the name of 260 characters.
constexpr qsizetype kNameOffset = 72;
constexpr qsizetype kNameChars = 260;
// A record takes 72 + 260 = 332 bytes in the ANSI form and 72 + 520 = 592 in the wide form.
constexpr qsizetype recordSize(bool wide) { return kNameOffset + kNameChars * (wide ? 2 : 1); }

// The largest contents taken: sizes are counted in 32 bits.
constexpr qint64 kLargest = 0x7fffffff;

} // namespace

QString MimeDropData::MimeType(const QString& format)
{
    return "application/x-qt-windows-mime;value=\"" + format + "\"";
}

std::optional<QByteArray> MimeDropData::GetData(const QString& format) const
{
    if (!m_data)
        return std::nullopt;
    // Qt's name for the Windows format is tried first, then the plain one; the first that is
    // offered wins, even with empty data.
    for (const QString& type : {MimeType(format), format})
        if (m_data->hasFormat(type))
            return m_data->data(type);
    return std::nullopt;
}

std::unique_ptr<QIODevice> MimeDropData::FileContents(qint32 index) const
{
    std::optional<QByteArray> bytes = GetData(QString(kContents) + ";index=" + QString::number(index));
    // The plain format carries no index, so it can stand for file 0 only; a higher index without
    // its own entry gives null.
    if (!bytes && index == 0)
        bytes = GetData(kContents);
    if (!bytes)
        return nullptr;
    auto stream = std::make_unique<QBuffer>();
    stream->setData(*bytes);
    stream->open(QIODevice::ReadOnly);
    return stream;
}

DragDropAttachment::DragDropAttachment(const QMimeData* source) { setSource(source); }

DragDropAttachment::DragDropAttachment(std::shared_ptr<const DropDataObject> source) { setSource(std::move(source)); }

void DragDropAttachment::setSource(const QMimeData* source)
{
    if (!source)
        source = QGuiApplication::clipboard()->mimeData();
    // The QMimeData is held by pointer and not owned, so it must live as long as this source is
    // read.
    m_source = std::make_shared<MimeDropData>(source);
}

void DragDropAttachment::setSource(std::shared_ptr<const DropDataObject> source)
{
    if (!source) {
        // The cast picks the QMimeData overload, which falls back to the clipboard; a bare nullptr
        // would be ambiguous.
        setSource(static_cast<const QMimeData*>(nullptr));
        return;
    }
    m_source = std::move(source);
}

// The ANSI form wins whenever it is offered, so Count and Filename both work on the same form.
std::optional<DragDropAttachment::Descriptor> DragDropAttachment::descriptor() const
{
    if (std::optional<QByteArray> ansi = m_source->GetData(kAnsi))
        return Descriptor{*ansi, false};
    if (std::optional<QByteArray> wide = m_source->GetData(kWide))
        return Descriptor{*wide, true};
    return std::nullopt;
}

qint32 DragDropAttachment::Count() const
{
    const std::optional<Descriptor> d = descriptor();
    if (!d || d->bytes.size() < 4)
        return 0;
    const quint32 claimed = qFromLittleEndian<quint32>(d->bytes.constData());
    const qint64 held = (d->bytes.size() - 4) / recordSize(d->wide);
    // An ANSI descriptor of 668 bytes that claims 5 files holds (668 - 4) / 332 = 2, and 2 is
    // returned. Taking the smaller value in 64 bits also keeps a huge claim from turning negative.
    return qint32(std::min<qint64>(claimed, held));
}

QString DragDropAttachment::Filename(qint32 Index) const
{
    const std::optional<Descriptor> d = descriptor();
    if (!d)
        return {};
    // Count covers whole records only, so an index that passes has all 260 characters of its name
    // inside the bytes, and the loops below need no further bounds.
    if (Index < 0 || Index >= Count())
        throw RunError(rt::InvalidCall);
    // In the ANSI form the name of file 1 starts at 4 + 332 + 72 = 408.
    const qsizetype start = 4 + qsizetype(Index) * recordSize(d->wide) + kNameOffset;
    const char* name = d->bytes.constData() + start;
    if (d->wide) {
        for (qsizetype i = 0; i < kNameChars; ++i)
            if (qFromLittleEndian<quint16>(name + 2 * i) == 0) {
                // The NUL's position i is the length of the name; an empty name gives an empty
                // string.
                QString text(i, Qt::Uninitialized);
                for (qsizetype j = 0; j < i; ++j)
                    text[j] = QChar(qFromLittleEndian<quint16>(name + 2 * j));
                return text;
            }
    } else {
        for (qsizetype i = 0; i < kNameChars; ++i)
            if (name[i] == 0)
                return cp1252::decode(QByteArray(name, i));
    }
    throw RunError(rt::InvalidCall, "The name of attachment " + QString::number(Index) + " has no end");
}

QByteArray DragDropAttachment::Attachment(qint32 Index) const
{
    const std::unique_ptr<QIODevice> stream = m_source->FileContents(Index);
    if (!stream)
        throw RunError(rt::InvalidCall);
    // The whole contents, wherever the drop left the stream's position.
    if (!stream->isSequential()) {
        // A stream that knows its size is refused before anything is read; a sequential one is
        // measured chunk by chunk below.
        if (stream->size() > kLargest)
            throw RunError(rt::Overflow);
        if (!stream->seek(0))
            throw RunError(rt::PathFileAccess, stream->errorString());
    }
    QByteArray bytes;
    while (!stream->atEnd()) {
        const QByteArray chunk = stream->read(1 << 20);
        if (chunk.isEmpty())
            break;
        // Tested before the chunk is added, so bytes never grows past kLargest.
        if (bytes.size() + chunk.size() > kLargest)
            throw RunError(rt::Overflow);
        bytes += chunk;
    }
    return bytes;
}

void DragDropAttachment::SaveAttachment(qint32 Index, const QString& Filename) const
{
    // Read in full first, so contents that are refused or too large throw before the target file
    // is touched.
    const QByteArray bytes = Attachment(Index);
    QString why;
    if (!sys::replaceFile(Filename, bytes, &why))
        throw RunError(rt::PathFileAccess, why);
}

} // namespace mdlViewScan
