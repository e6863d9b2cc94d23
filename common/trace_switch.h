#pragma once
// The trace switch of all three programs' command lines: "/d=" (exactly these lower-case
// characters) followed by the trace file's name, which ends at the next blank.

#include <QString>
#include <optional>

namespace mdlCommon {

// The trace file named by the switch; std::nullopt when the command line has no switch. The name
// may be empty ("/d=" with nothing after it).
std::optional<QString> TraceSwitchFile(const QString& commandLine);

// The program's arguments as one command-line text, joined by blanks.
QString CommandLineText(const QStringList& arguments);

} // namespace mdlCommon

namespace mdlCommon {
// When the command line holds the switch: sets TraceOn, opens the trace file for appending and
// writes `firstLine` to it. Returns the file's name, or std::nullopt without the switch. Throws
// RunError when the file cannot be opened (TraceOn then stays set).
std::optional<QString> StartTrace(const QString& commandLine, const QString& firstLine);
} // namespace mdlCommon
