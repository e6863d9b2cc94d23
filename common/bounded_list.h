#pragma once
// A list a status or message names: a few of its items and how many more there are. A status is
// read by an order system and written into a settings file; however many items there are, it stays
// a line of a sane length.

#include <QString>
#include <QStringList>

namespace mdlCommon {

// How many items a status names at most.
constexpr qsizetype kNamedInStatus = 10;

// The first `most` items joined by `separator`; past them " and N more" (with " (all of them in
// the trace)" while tracing). The whole list goes to the trace line by line, after `heading`, when
// there are more items than are named.
QString BoundedList(const QStringList& items, const QString& separator, const QString& heading,
                    qsizetype most = kNamedInStatus);

} // namespace mdlCommon
