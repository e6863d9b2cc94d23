#pragma once
// Texts inside document files (TIFF tags, the PDF's document information) are single bytes in
// the Windows-1252 code page, as the system has always written them. Characters the code page
// cannot hold are written as "?"; bytes it leaves undefined read back as the control character of
// the same number, so a text read and written again keeps its bytes.

#include <QByteArray>
#include <QString>

namespace img::detail {
QByteArray toFileText(const QString& s);
QString fromFileText(const QByteArray& b);
} // namespace img::detail
