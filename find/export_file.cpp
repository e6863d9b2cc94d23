#include "find/export_file.h"
#include "common/cp1252.h"

#include <cstdio>

namespace exportfile {

namespace {

// The line is built in bytes: an export writes hundreds of thousands of fields.
void AppendText(QByteArray& out, const QString& value)
{
    out += '"';
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == '"')
            out += "\"\"";
        else if (u == '\r' || u == '\n')
            out += ' ';
        else if (u < 0x80)
            out += char(u);
        else
            out += cp1252::encode(QString(c));
    }
    out += '"';
}

void AppendDate(QByteArray& out, const QDateTime& value)
{
    if (!value.isValid()) {
        out += "##";
        return;
    }
    const QDate d = value.date();
    const QTime t = value.time();
    char text[24];
    const int n = t == QTime(0, 0)
                      ? std::snprintf(text, sizeof text, "#%04d-%02d-%02d#", d.year(), d.month(), d.day())
                      : std::snprintf(text, sizeof text, "#%04d-%02d-%02d %02d:%02d:%02d#", d.year(), d.month(),
                                      d.day(), t.hour(), t.minute(), t.second());
    out.append(text, n);
}

} // namespace

QByteArray ImgLine(const mdlDataAccess::ImageRec& image)
{
    QByteArray out = "\"IMG\"," + QByteArray::number(image.ImageNo) + ',';
    AppendDate(out, image.EntryDate);
    out += ',';
    AppendText(out, image.Size);
    out += ',';
    AppendText(out, image.Type);
    out += "\r\n";
    return out;
}

void AppendInfLine(QByteArray& out, qint32 imageNumber, const mdlDataAccess::InfoRec& entry)
{
    out += "\"INF\",";
    out += QByteArray::number(imageNumber);
    for (const QString* text : {&entry.Heat, &entry.Part, &entry.PO, &entry.Vend, &entry.Mfg}) {
        out += ',';
        AppendText(out, *text);
    }
    out += ',';
    AppendDate(out, entry.EntryDate);
    out += "\r\n";
}

QByteArray InfLine(qint32 imageNumber, const mdlDataAccess::InfoRec& entry)
{
    QByteArray out;
    AppendInfLine(out, imageNumber, entry);
    return out;
}

} // namespace exportfile
