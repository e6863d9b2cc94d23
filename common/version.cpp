/*
 * Formats, parses and checks version texts; the running program's own numbers are constants of the
 * build.
 */
#include "common/version.h"
#include "common/numbers.h"

#include <QRegularExpression>

namespace mdlCommon {

int ProgramMajor() { return QUORVA_VERSION_MAJOR; }
int ProgramMinor() { return QUORVA_VERSION_MINOR; }
int ProgramRevision() { return QUORVA_VERSION_REVISION; }

QString VersionText(int major, int minor, int revision)
{
    // Adding 100 or 10000 and dropping the first digit pads with zeros: minor 2 becomes 102, then
    // "02"; revision 15 becomes 10015, then "0015".
    return QString::number(major) + "." + QString::number(minor + 100).mid(1, 2) + "."
           + QString::number(revision + 10000).mid(1, 4);
}

QString ProgramVersionText() { return VersionText(ProgramMajor(), ProgramMinor(), ProgramRevision()); }

qint32 VersionToNumber(const QString& version)
{
    QString digits = version;
    digits.remove('.');
    return ToInt32(digits);
}

bool IsVersionText(const QString& version)
{
    static const QRegularExpression form(R"(^\d{1,4}\.\d{2}\.\d{4}$)");
    return form.match(version).hasMatch();
}

} // namespace mdlCommon
