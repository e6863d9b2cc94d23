#pragma once
// Whose a work file or a lock file is (the "<computer>~<machine id>~<process>" of its name or of
// what it holds) and whether that owner is gone: the part of work_files.cpp that knows this
// machine and its processes. Only the work files' and the locks' own sources include it.

#include <QString>
#include <QStringView>
#include <optional>
#include <sys/stat.h>

namespace sys {

struct Owner {
    QString computer;   // the computer name, reduced to letters, digits, "-" and "_"
    QString machine;    // the start of the machine's id: two machines that share a name stay apart
    qint64 pid = 0;
    // When the process started: its boot (the start of the boot's id) and its start in clock
    // ticks since that boot. Names of before the start was recorded have none.
    QString boot;
    std::optional<qint64> start;
};

// This machine, with no process.
const Owner& thisMachine();
// This process as a work file's name or a lock file says it.
QString ownerText();
// "<computer>~<machine>~<process>" at the start of `text`; `rest` gets what follows a "~" after
// it (without `rest`, the text must end there).
std::optional<Owner> parseOwner(QStringView text, QStringView* rest = nullptr);
// Whether the owner, a process of this machine, is gone (its number free or taken by another).
bool processGone(const Owner& owner, const struct stat& st);
// Whether the owner of a file of that entry is known to be gone.
bool ownerGone(const Owner& owner, const struct stat& st);
// Whether nobody has changed the entry (its data or its name's entry) for a day.
bool untouchedForADay(const struct stat& st);

// The clean-up's clock in seconds since the epoch where a test set one (setCleanUpClock).
extern std::optional<qint64> g_clock;

} // namespace sys
