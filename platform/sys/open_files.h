#pragma once
// Which processes of this machine have a file open.

#include <QList>
#include <QString>

namespace sys {

// The ids of the other processes (not this one) that hold the file open, as far as this user may
// see them.
QList<qint64> otherProcessesHolding(const QString& path);

} // namespace sys
