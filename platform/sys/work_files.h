#pragma once
// The files Quorva makes for its own work beside the files it writes, and the clean-up of those a
// killed process left. A document folder is often shared by several workstations (and other
// programs put their own hidden files there: rsync's ".TR000123.TIF.Ab12Cd", a user's
// ".x.pdf.backup"), so a work file carries a name that no other program uses and that says whose
// it is:
//
//   a writer's temporary copy   ".quorva~<computer>~<machine id>~<process id>~<file name>~XXXXXX"
//                               (".quorva~WS1~3d1219c7~4711~TR000123.TIF~Ab12Cd")
//   a file's lock file          ".quorva~<file name>~lock", holding "<computer>~<machine id>~<process id>"
//                               of its holder while it is held
//
// The clean-up removes such a file only when its owner is known to be gone: a process of this
// machine that no longer exists, or, for another machine's file, one that nobody has touched for a
// day (a lock file, besides, only when nobody holds its lock). The names earlier versions used
// ("." + a TIFF or PDF file's name + "." + six letters or digits, or + ".lock") are removed only
// where they are provably such leftovers: the document is beside them, no process of this machine
// has them open or locked, nobody has touched them for a day (and a lock file is empty). Every
// other name stays, whatever its form.

#include <QByteArray>
#include <QString>
#include <optional>

namespace sys {

// The start of the name of this process's temporary copies of the file `fileName` in its folder (six
// letters or digits follow). `maxName` shortens the file's name in it (a work file away from the
// file's folder only needs a hint of it); below 0 the name is kept whole.
QString workFilePrefix(const QString& fileName, int maxName = -1);
// Six letters or digits that end a temporary copy's name.
QString workFileSuffix();

// The lock file of a file (an absolute path): beside it in its folder. A name too long for it
// keeps its start and gets a digest of the whole name.
QString lockFileOf(const QString& absolutePath);
// What the holder of a lock writes into the lock file: this process of this machine.
QByteArray lockHolderText();

// Removes Quorva's work files in `folder` whose owner is known to be gone (see above).
void removeLeftoverSiblings(const QString& folder);

// The time the clean-up takes for now (seconds since the epoch): tests move it on to see what a
// day later removes. std::nullopt gives back the system's clock.
void setCleanUpClock(std::optional<qint64> now);

} // namespace sys
