#include "find/export_file.h"
#include "common/cp1252.h"

#include <cstdio>

namespace exportfile {

namespace {

// The line is built in bytes: an export writes hundreds of thousands of fields.
void AppendText(QByteArray& out, const QString& value)
{
    out += '"';
    const qsizetype start = out.size();
    out.resize(start + value.size());
    char* plain = out.data() + start;
    qsizetype done = 0;   // plain ASCII, the common case, goes in as it is
    for (const QChar* c = value.constData(), *end = c + value.size(); c != end; ++c, ++done) {
        const char16_t u = c->unicode();
        if (u >= 0x80 || u == '"' || u == '\r' || u == '\n')
            break;
        plain[done] = char(u);
    }
    out.truncate(start + done);
    for (const QChar c : QStringView(value).sliced(done)) {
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
    if (d.year() < 0 || d.year() > 9999) {
        char text[40];
        const int n = t == QTime(0, 0)
                          ? std::snprintf(text, sizeof text, "#%04d-%02d-%02d#", d.year(), d.month(), d.day())
                          : std::snprintf(text, sizeof text, "#%04d-%02d-%02d %02d:%02d:%02d#", d.year(), d.month(),
                                          d.day(), t.hour(), t.minute(), t.second());
        out.append(text, n);
        return;
    }
    // Written digit by digit: an export writes a date for every line.
    char text[22];
    char* p = text;
    auto put = [&p](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            p[i] = char('0' + value % 10);
        p += digits;
    };
    *p++ = '#';
    put(d.year(), 4);
    *p++ = '-';
    put(d.month(), 2);
    *p++ = '-';
    put(d.day(), 2);
    if (t != QTime(0, 0)) {
        *p++ = ' ';
        put(t.hour(), 2);
        *p++ = ':';
        put(t.minute(), 2);
        *p++ = ':';
        put(t.second(), 2);
    }
    *p++ = '#';
    out.append(text, p - text);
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
