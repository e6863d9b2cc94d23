#pragma once
// Program and data versions: texts of the form major.minor.revision (M.mm.rrrr).

#include <QString>
#include <QtGlobal>

namespace mdlCommon {

// The running program's version numbers, from the build.
int ProgramMajor();
int ProgramMinor();
int ProgramRevision();
// "M.mm.rrrr" of the given numbers; ProgramVersionText() of the running program.
QString VersionText(int major, int minor, int revision);
QString ProgramVersionText();

// All digits of the text without its dots, read as one number ("" gives 0): 3.02.0015 gives
// 3020015. No handler of its own: a number beyond 32 bits throws RunError 6.
qint32 VersionToNumber(const QString& version);

// True for a version text of the form M.mm.rrrr (digits only, two and four after the dots).
bool IsVersionText(const QString& version);

} // namespace mdlCommon
