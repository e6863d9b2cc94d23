#pragma once
// Files, volumes and network paths. Stored folder texts are kept as given: a network name
// ("\\srv\share\..." or "//srv/share/...") is found under its local mount, a drive-letter path
// goes through the drive map, and a POSIX path is used as it stands.

#include <QString>
#include <QStringList>

namespace mdlCommon {

// True when at least one file or folder matches the path. The last part of the path may hold the
// wildcards * and ?, and then matches without regard to letter case; a plain name is looked up
// as the file system names it. A network name whose share is not mounted matches nothing. One
// trailing "\" or "/" is dropped, so a folder is found with or without it. `matchList`, when
// given, receives the matching names (without folder), each whole whatever it holds (a tab, a
// line break), none when none match. Standard error handler.
bool FileExists(const QString& path, QStringList* matchList = nullptr);

// The volume label of the file system that holds the path; "" for a network or virtual file
// system, a path on no drive of this machine, or a volume without a label. Standard error handler.
QString GetVolumeName(const QString& path);

// This workstation's computer name: the short host name in capitals. Standard error handler.
QString RetrieveComputerName();

// The network form of a path: a path already in network form as it stands; a path on a network
// mount (cifs, smb, nfs) in the mount's source form ("//srv/docs/Apps/Bin"); any other path
// unchanged. Standard error handler (the path is returned after the box).
QString GetUncName(const QString& path);

// Deletes the file; every failure is passed over silently.
void KillFile(const QString& path);

// Puts the current document's work file (CurTempPath) in place of its stored file
// (CurImagePath) through img::replaceDocument: copied beside the stored file, checked to open as
// a document, and renamed over it under the document's lock, so a failed copy leaves the stored
// file as it was. Nothing to do (true) when both name the same file, ignoring case. False
// after the error box when the copy failed; the work file always stays where it is.
bool FromTemp();
// The same, a failure kept in `hold` in place of the box (the caller shows it once it has let go
// of its claim).
struct HeldFailure;
bool FromTemp(HeldFailure* hold);

// Rewrites the drive letter of a stored drive-letter path ("F:\Data") through the drive map
// DrvMap: the first entry (of three characters, "F=C") whose first character is the path's
// first character, exactly, gives the letter in its third character. Other paths, and all paths
// while DrvMap is empty, stay unchanged. `path` receives the result, which is also returned
// ("" after the error box).
QString MapDrive(QString& path);
// The same through the drive map `map` (DrvMap's form), reading no setting: for a judgement made
// away from the program's thread.
QString MapDriveWith(QString path, const QString& map);

} // namespace mdlCommon
