/*
 * Asks dpkg-query for the packages in one run and cuts each version down to its upstream part.
 */
#include "platform/sys/packages.h"

#include <QProcess>

namespace sys {

QHash<QString, QString> installedPackageVersions(const QStringList& packages)
{
    QHash<QString, QString> versions;
    QProcess dpkg;
    dpkg.start("dpkg-query", QStringList{"-W", "-f=${Package}\t${Version}\t${db:Status-Status}\n"} + packages);
    // A program that cannot be started, or that takes over five seconds, gives an empty result.
    if (!dpkg.waitForFinished(5000))
        return versions;
    const QStringList lines = QString::fromUtf8(dpkg.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList f = line.split('\t');
        // A removed package whose settings remain is still listed, with another status.
        if (f.size() < 3 || f[2] != "installed")
            continue;
        // "2:6.4.2+dfsg-21" loses "2:", then "-21", then "+dfsg", which leaves "6.4.2".
        QString v = f[1];
        if (const qsizetype colon = v.indexOf(':'); colon >= 0)
            v = v.mid(colon + 1);
        if (const qsizetype dash = v.lastIndexOf('-'); dash > 0)
            v = v.left(dash);
        if (const qsizetype plus = v.indexOf('+'); plus > 0)   // a repackaging mark, as in 6.4.2+dfsg
            v = v.left(plus);
        QString name = f[0];
        if (const qsizetype arch = name.indexOf(':'); arch >= 0)
            name = name.left(arch);
        versions.insert(name, v);
    }
    return versions;
}

} // namespace sys
