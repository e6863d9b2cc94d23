/*
 * Joins a list for a message, cutting a long one short and tracing it in full.
 */
#include "common/bounded_list.h"
#include "common/process_state.h"
#include "common/trace.h"

namespace mdlCommon {

QString BoundedList(const QStringList& items, const QString& separator, const QString& heading, qsizetype most)
{
    if (items.size() <= most)
        return items.join(separator);
    // Kept for the return below, so that the text mentions the trace only when the items were
    // written there.
    const bool tracing = g.TraceOn && TraceOpen();
    if (tracing) {
        WriteTraceText(heading + " (" + QString::number(items.size()) + "):");
        for (const QString& item : items)
            WriteTraceText("    " + item);
    }
    return items.mid(0, most).join(separator) + " and " + QString::number(items.size() - most) + " more"
           + (tracing ? QString(" (all of them in the trace)") : QString());
}

} // namespace mdlCommon
