#pragma once
// The rules of the settings dialog's single fields, apart from the window: what a box holds
// after its check, and what may be stored.

#include <QString>
#include <QStringList>
#include <optional>

namespace infoRules {

// A text as a settings value: carriage returns, line feeds and NUL characters left out.
QString SettingText(const QString& text);

// The whole three-character entries of a drive map, in their order; a rest of one or two
// characters at the end is left out.
QStringList WholeEntries(const QString& drvMap);
// A typed drive-map entry in its stored form (upper case), or std::nullopt when it is not of the
// form "F=C": two different letters A to Z around "=". An empty text is no entry (nullopt).
std::optional<QString> DriveMapEntry(const QString& text);

// The next image number a box holds: a whole number from 1 up, blanks around it allowed.
std::optional<qint32> ImageNumber(const QString& text);

// Brightness: the leading number rounded (a half to even) and held within -1000 .. 1000.
QString Brightness(const QString& text);
// Message font size: the leading number rounded and held within 6 .. 36. Throws RunError 6 when
// the number lies outside a 16-bit integer.
QString FontSize(const QString& text);
// A resolution box: "" stays "", any other text becomes its leading number, or "" when that is 0
// or above 9999.
QString Resolution(const QString& text);
// Default pages: "", "All" or digits and commas only.
bool PagesValid(const QString& text);

// A server as "host" or "host:port": a host name or IPv4 address, or an IPv6 address in brackets;
// a port from 1 to 65535. Nothing that could read as an option or hold a blank.
bool ServerName(const QString& text);

// A label of the header lines as it may be stored: printable characters only, no "|".
QString GridLabel(const QString& text);

} // namespace infoRules
