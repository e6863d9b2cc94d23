#pragma once
// Stored folder texts are kept as given; these helpers find the file they name on this machine.

#include <QString>

namespace sys {

// A network name in either form ("\\server\share\dir\file" or "//server/share/dir/file") becomes
// the path under the local mount of that share when one is mounted, otherwise the same name with
// "/" separators. Any other name is returned unchanged.
QString nativePath(const QString& stored);

// True for a name in network form: it begins with "\\" or "//".
bool isNetworkName(const QString& name);

} // namespace sys
