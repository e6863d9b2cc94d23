#pragma once
// Finding files by name the way the system expects: the last part of a pattern may hold the
// wildcards * (any run of characters) and ? (any one character), and names match without regard
// to letter case.

#include <QString>
#include <QStringList>

namespace sys {

// The names (without folder) of the entries of the pattern's folder (files and folders, hidden
// ones included) whose names match the pattern's last part, in the order the file system lists
// them; "." and ".." are never listed. A pattern without wildcards that names an existing entry
// exactly gives that one name. Empty when the folder cannot be read.
QStringList findEntries(const QString& pattern);

// True when the name matches the wildcard pattern, ignoring letter case.
bool wildcardMatch(const QString& pattern, const QString& name);

} // namespace sys
