/*
 * Converts text to and from Windows-1252 bytes, handing both directions to cp1252.
 */
#include "platform/image/file_text.h"
#include "platform/sys/cp1252.h"

namespace img::detail {

QByteArray toFileText(const QString& s) { return cp1252::encode(s); }

QString fromFileText(const QByteArray& b) { return cp1252::decode(b); }

} // namespace img::detail
