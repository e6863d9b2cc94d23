#include "platform/image/image_types.h"

#include <QFile>
#include <QFileInfo>

namespace img {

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

FileKind saveKindForPath(const QString& path)
{
    return path.endsWith("tif", Qt::CaseInsensitive) || path.endsWith("tiff", Qt::CaseInsensitive)
        ? FileKind::Tiff
        : FileKind::Pdf;
}

FileKind fileKindOfContent(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return FileKind::None;
    return fileKindOfHead(f.read(1024));
}

FileKind fileKindOfHead(QByteArrayView head)
{
    if (head.startsWith("II*\0") || head.startsWith(QByteArray("MM\0*", 4)) || head.startsWith("II+\0")
        || head.startsWith(QByteArray("MM\0+", 4)))
        return FileKind::Tiff;
    // PDF readers accept the header anywhere in the first kilobyte.
    if (head.first(std::min<qsizetype>(head.size(), 1024)).contains(QByteArrayView("%PDF-")))
        return FileKind::Pdf;
    return FileKind::None;
}

Status readableFile(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return Status::fail(Failure::NotFound, "File not found: " + path);
    if (!fi.isReadable())
        return Status::fail(Failure::AccessDenied, "Permission denied: " + path);
    return Status::success();
}

} // namespace img
