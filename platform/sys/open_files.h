#pragma once
// Which processes of this machine have a file open.

#include <QList>
#include <QString>
#include <QStringList>

namespace sys {

// The ids of the other processes (not this one) that hold the file open, as far as this user may
// see them.
QList<qint64> otherProcessesHolding(const QString& path);

// The ones among `paths` that a process of this machine, this one included, holds open, as far as
// this user may see them; one look through the processes for all of them.
QStringList filesOpenHere(const QStringList& paths);

} // namespace sys
