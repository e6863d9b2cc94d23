#pragma once
// A workstation's installation as an order system installs rorizu, for the benches that run the
// program as a separate process: local and server settings beside the program, an SQLite
// database of the current layout with this machine's user, and document 5 in DATA.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <vector>

namespace bench {

[[noreturn]] void failSite(const QString& what);
void writeSiteFile(const QString& path, const QByteArray& bytes);

// Makes the installation in `root` (ending with "/"); `localExtra` is added to its local settings
// file. Leaves the process state pointing at it, the connection closed.
void makeInstallation(const QString& root, const QByteArray& localExtra = {});

// Copies `program` into `root` and returns the copy's path.
QString installProgram(const QString& root, const QString& program);

// The environment of a run as an order system starts it: QUORVA unset, no display.
QProcessEnvironment siteEnvironment();

// One run of `program` to its end, in ms; fails the bench when it does not end well. With
// `exitCode`, any exit status is taken and put there (it fails when the program does not end by
// itself).
double runOnce(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
               int* exitCode = nullptr);

// The status the last job of `program` wrote in the settings beside it ([Interface] Job).
QString jobStatus(const QString& program);
// True when a job that ended with `exitCode` and wrote `status` was done: 0, and "OK" or "OK - "
// with a note.
bool jobSaidOk(int exitCode, const QString& status);

double median(std::vector<double> v);

} // namespace bench
