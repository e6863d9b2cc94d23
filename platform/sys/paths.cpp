#include "platform/sys/paths.h"

#include <QFile>
#include <QTextStream>

namespace sys {
namespace {

// "\040" style escapes of /proc/self/mountinfo.
QString unescapeMountField(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            bool ok = false;
            const int code = s.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

} // namespace

bool isNetworkName(const QString& name) { return name.startsWith("\\\\") || name.startsWith("//"); }

QString nativePath(const QString& stored)
{
    if (!isNetworkName(stored))
        return stored;
    QString slashed = stored;
    slashed.replace('\\', '/');
    QFile f("/proc/self/mountinfo");
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&f);
        QString line;
        while (in.readLineInto(&line)) {
            const qsizetype dash = line.indexOf(" - ");
            if (dash < 0)
                continue;
            const QStringList left = line.left(dash).split(' ');
            const QStringList right = line.mid(dash + 3).split(' ');
            if (left.size() < 5 || right.size() < 2)
                continue;
            const QString fstype = right[0];
            if (fstype != "cifs" && fstype != "smb3" && fstype != "smbfs" && !fstype.startsWith("nfs"))
                continue;
            QString source = unescapeMountField(right[1]);
            source.replace('\\', '/');
            if (source.endsWith('/'))
                source.chop(1);
            if (slashed.startsWith(source + "/", Qt::CaseInsensitive) || slashed.compare(source, Qt::CaseInsensitive) == 0)
                return unescapeMountField(left[4]) + slashed.mid(source.size());
        }
    }
    return slashed;
}

} // namespace sys
