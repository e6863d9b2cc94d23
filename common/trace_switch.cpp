/*
 * Finds the trace file's name in a command line and, when the switch is there, turns tracing on,
 * opens the file and writes the first line.
 */
#include "common/trace_switch.h"

#include <QStringList>

namespace mdlCommon {

std::optional<QString> TraceSwitchFile(const QString& commandLine)
{
    const qsizetype at = commandLine.indexOf(QLatin1String("/d="));
    if (at < 0)
        return std::nullopt;
    // The added blank ends a name that runs to the end of the text: "/d=a.log" gives "a.log".
    const QString rest = commandLine.mid(at + 3) + " ";
    return rest.left(rest.indexOf(' '));
}

QString CommandLineText(const QStringList& arguments) { return arguments.mid(1).join(' '); }

} // namespace mdlCommon

#include "common/process_state.h"
#include "common/run_error.h"
#include "common/trace.h"

namespace mdlCommon {

std::optional<QString> StartTrace(const QString& commandLine, const QString& firstLine)
{
    const auto file = TraceSwitchFile(commandLine);
    if (!file)
        return std::nullopt;
    // Set before WriteTrace, which writes nothing while TraceOn is false.
    g.TraceOn = true;
    if (!OpenTrace(*file))
        throw RunError(file->isEmpty() ? rt::FileNotFound : rt::PathFileAccess);
    WriteTrace({firstLine});
    return file;
}

} // namespace mdlCommon
