#pragma once
// The files Quorva makes for its own work (temporary copies beside the files it writes, lock files,
// work files and folders in the temporary folder) and the clean-up of those a killed process left.
// A document folder is often shared by several workstations, and users and other programs keep
// their own hidden files there (rsync's ".TR000123.TIF.Ab12Cd", a user's ".x.pdf.backup"), so a
// work file carries a name in one form that no other program uses and that says whose it is:
//
//   a work file or folder       ".quorva~<computer>~<machine id>~<process>~<file name>~XXXXXX"
//                               (".quorva~WS1~3d1219c7~4711.8e0f2a11.52210~TR000123.TIF~Ab12Cd"),
//                               where a file in the temporary folder keeps its extension after the
//                               six letters or digits (".quorva~WS1~...~TempBarcode.tif~Ab12Cd.tif")
//   a file's lock file          ".quorva~<file name>~lock", holding "<computer>~<machine id>~<process>"
//                               of its last holder
//
// <process> is the process's number, its boot (the start of the boot's id) and its start in clock
// ticks since the boot; earlier versions wrote the number alone, and their names are still known.
// The clean-up removes a work file (a work folder with what it holds) only when its owner is known
// to be gone: a process of this machine whose number is free or now belongs to a process of
// another boot or started later (for a name without the start: started after the file's entry
// last changed), never by the number alone; for another machine's file, one that nobody has
// touched for a day. A lock file goes when nobody holds its lock, whoever made it, unless its
// last holder is a live process of this machine. It looks at no other name: a file whose name
// does not begin ".quorva~" stays, whatever its form, age or place. A kept work file (its six letters are keptWorkFileTag) stays too, whoever
// its owner: it holds a file that is only set aside until its maker knows what becomes of it (a
// deleted document's file before its rows' deletion is committed), so that only the routine that
// made it may put it back or remove it once its maker is gone (keptWorkFilesLeft). A work file
// handed over to another program (its six letters are handedOverWorkFileTag: the copies a mail
// client attaches when the user sends the message) goes once its owner is gone and nobody has
// touched it for a day.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace sys {

// The start of the name of this process's temporary copies of the file `fileName` in its folder (six
// letters or digits follow). `maxName` shortens the file's name in it (a work file away from the
// file's folder only needs a hint of it); below 0 the name is kept whole.
QString workFilePrefix(const QString& fileName, int maxName = -1);
// Six letters or digits that end a temporary copy's name (never one of the tags below).
QString workFileSuffix();
// The six letters of a kept work file (newWorkFile's tag), which the clean-up never removes.
QString keptWorkFileTag();
// The six letters of a work file (or folder) handed over to another program, which may read it
// after this process has ended (newWorkFile's tag): the clean-up leaves it for a day after that.
QString handedOverWorkFileTag();
// The name of a work file (or folder) of this process for `fileName` (shortened to 40 characters):
// the prefix, six letters or digits, and the extension of `fileName`.
QString workFileName(const QString& fileName);
// The name of the file a work file (`entry`, its name without folder) was made for, as far as
// its name keeps it; "" when `entry` is no work file's name.
QString workFileMadeFor(const QString& entry);
// Whether `entry` is the name of a kept work file (keptWorkFileTag) made for `fileName`, by any
// owner: workFileMadeFor(entry) is `fileName` (not empty) and the entry ends with the tag.
bool isKeptWorkFileOf(QStringView entry, QStringView fileName);
// A work file's path in `folder` (the temporary folder, say), after the clean-up of the folder
// (removeLeftoverSiblings). Each call gives another name, so two windows or processes never share one;
// with `tag` (six letters or digits) the name is the same at each call of this process, for a
// window that holds its document's lock and names its work file after the document.
QString newWorkFile(const QString& folder, const QString& fileName, const QString& tag = {});

// The record of this process's ownership of the file `path` whose name others use and may take
// again once it is gone (a fax job file): a work file named for it in `records` (a folder that
// holds such records only), which the owner makes as a second name of the file (a link) before
// the file gets its own name, and removes after that name.
QString ownerRecordOf(const QString& records, const QString& path);
// Removes each record in `records` whose owner is gone, with the file it records in `folder`
// while the two are still one file (so never a file another process took the name for since).
// Reads `records` only.
void removeRecordedLeftovers(const QString& records, const QString& folder);

// The lock file of a file (an absolute path): beside it in its folder. A name too long for it
// keeps its start and gets a digest of the whole name.
QString lockFileOf(const QString& absolutePath);
// What the holder of a lock writes into the lock file: this process of this machine.
QByteArray lockHolderText();

// Removes Quorva's work files in `folder` whose owner is known to be gone (see above), at this
// process's first call for the folder and again at a call an hour (by the clean-up's clock) after
// that; every other call does nothing. A folder of many entries (a thousand or more) is read at
// most once an hour by all processes and workstations together: a stamp in it
// (".quorva~clean-up~stamp") says when it was last cleaned, and one stat reads it. So a write, and
// a program that starts once per record, costs the same in a folder of 200,000 documents as in
// one of 100; what a killed writer left goes at the next clean-up. One folder is one folder
// however it is spelt ("DATA/", "DATA", a link to it).
void removeLeftoverSiblings(const QString& folder);
// The same clean-up at once, whenever it last ran: for a run that removes what the last run of
// its kind left in a small folder of its own (the jobs staged in the fax spool).
void removeLeftoverSiblingsNow(const QString& folder);

// A kept work file whose owner is gone (as the clean-up judges it): its path and the name of the
// file it was made for.
struct KeptWorkFile {
    QString path;
    QString fileName;
};
// The kept work files in `folder` whose owner is gone, read at this process's first call for the
// folder and again at a call an hour after its last reading there (as removeLeftoverSiblings);
// every other call gives none.
std::vector<KeptWorkFile> keptWorkFilesLeft(const QString& folder);
// Whether a reading named `what` (of something other than one folder: the folders of the stored
// documents) is due, paced as keptWorkFilesLeft: at this process's first call for it and again
// at a call an hour after the last reading.
bool readingDue(const QString& what);
// Whether `path` is still a kept work file (a file, no link) whose owner is gone.
bool keptWorkFileLeft(const QString& path);

// The time the clean-up takes for now (seconds since the epoch): tests move it on to see what a
// day later removes. std::nullopt gives back the system's clock.
void setCleanUpClock(std::optional<qint64> now);

} // namespace sys
