#include "find/export_file.h"
#include "common/cp1252.h"

namespace exportfile {

QString TextField(const QString& value)
{
    QString v = value;
    v.replace('"', QLatin1String("\"\""));
    v.replace('\r', ' ');
    v.replace('\n', ' ');
    return '"' + v + '"';
}

QString DateField(const QDateTime& value)
{
    if (!value.isValid())
        return QStringLiteral("##");
    if (value.time() == QTime(0, 0))
        return '#' + value.date().toString(QStringLiteral("yyyy-MM-dd")) + '#';
    return '#' + value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + '#';
}

QByteArray ImgLine(const mdlDataAccess::ImageRec& image)
{
    const QString line = QStringLiteral("\"IMG\",") + QString::number(image.ImageNo) + ',' +
                         DateField(image.EntryDate) + ',' + TextField(image.Size) + ',' + TextField(image.Type);
    return cp1252::encode(line) + "\r\n";
}

QByteArray InfLine(qint32 imageNumber, const mdlDataAccess::InfoRec& entry)
{
    const QString line = QStringLiteral("\"INF\",") + QString::number(imageNumber) + ',' + TextField(entry.Heat) +
                         ',' + TextField(entry.Part) + ',' + TextField(entry.PO) + ',' + TextField(entry.Vend) +
                         ',' + TextField(entry.Mfg) + ',' + DateField(entry.EntryDate);
    return cp1252::encode(line) + "\r\n";
}

} // namespace exportfile
