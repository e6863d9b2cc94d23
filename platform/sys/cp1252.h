#pragma once
// Text files of the system (settings files, the trace log, export files) are in the Windows-1252
// code page. Characters it cannot hold are written as "?".

#include <QByteArray>
#include <QString>

namespace cp1252 {
QByteArray encode(const QString& s);
QString decode(const QByteArray& b);
// One byte's character.
QChar decodeByte(char byte);
} // namespace cp1252
