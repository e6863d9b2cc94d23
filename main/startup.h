#pragma once
// Pieces of the main program's start-up that tests reach directly.

#include <QString>
#include <functional>

namespace mdlQuorva {

// Settles a program version that differs from the data version: offers the upgrade program of
// the server folder when the data is newer, or upgrades the data and publishes this program's
// files when the program is newer. May end the program.
void DifferentServerVersion();

// Ends the program at once (after an upgrade program was started, or when the user chose to end).
// Tests replace what happens then.
[[noreturn]] void EndProgram();
void SetEndProgramHandler(std::function<void()> handler);

// The files this program publishes to the server folder for the other workstations, in order:
// the release upgrade program (when present), the three programs, the help folder and the
// revision upgrade program.
QStringList PublishedFiles(const QString& programVersion);

// The SHA-256 of a file in hexadecimal; "" when it cannot be read.
QString FileSha256(const QString& path);
// The fingerprint that the publishing workstation recorded in the database for a published file
// name; "" when none was recorded. Needs the shared connection open.
QString PublishedSha256(const QString& fileName);
void RecordPublishedSha256(const QString& fileName, const QString& sha256);

// Release text of a version (4.03 of 4.03.0000); "" unless the version has the form M.mm.rrrr.
QString ReleaseText(const QString& version);

} // namespace mdlQuorva
