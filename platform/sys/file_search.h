#pragma once
// Finding files by name the way the system expects: the last part of a pattern may hold the
// wildcards * (any run of characters) and ? (any one character), and such a pattern matches
// names without regard to letter case. A plain name is looked up as the file system names it.

#include <QString>
#include <QStringList>

namespace sys {

// The names (without folder) of the entries of the pattern's folder (files and folders, hidden
// ones included) whose names match the pattern's last part, in the order the file system lists
// them; "." and ".." are never listed. A pattern without wildcards gives its own last part when
// the file system finds an entry of that name (exactly, on a file system that tells letter case),
// else nothing. Empty when the folder cannot be read.
QStringList findEntries(const QString& pattern);

// True when the name matches the wildcard pattern, ignoring letter case.
bool wildcardMatch(const QString& pattern, const QString& name);

} // namespace sys
