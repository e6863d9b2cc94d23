#pragma once
// Versions of the installed system packages.

#include <QHash>
#include <QString>
#include <QStringList>

namespace sys {

// The upstream version (without epoch and packaging revision) of each installed package;
// packages that are not installed are missing from the result.
QHash<QString, QString> installedPackageVersions(const QStringList& packages);

} // namespace sys
