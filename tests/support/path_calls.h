#pragma once
// What the code calls, read from the object files the build made (their undefined symbols, through
// nm): the calls that reach a file or folder by its name, and those that read a TIFF or PDF file.
// A call is known by its symbol, however the source spells it.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace pathcalls {

// The undefined symbols of object files (demangled) that take a path: open, make, rename, link,
// remove or change a file or folder by its name (the C calls, system calls by number, QFile,
// QSaveFile, QTemporaryFile, QDir's and std::filesystem's steps, streams, a folder read by name, a
// socket bound to one, SQLite's file, QSettings' folders, a file handed to the desktop), read or
// write an image by name or decode one in this process, start a program by name, load code or look
// up a symbol in it, or open or read a TIFF or PDF file (libtiff, poppler, qpdf). Each of `objectFiles` maps to its calls; nullopt when nm
// could not read one of them (`error` says why).
std::optional<QMap<QString, QStringList>> pathCalls(const QStringList& objectFiles, QString* error = nullptr);

// A call's name without its parameters: "QFile::remove" of "QFile::remove(QString const&)".
QString callName(const QString& symbol);

// An object file of the build and the source file it was compiled from (relative to the source
// root; a generated source keeps its build path).
struct ObjectFile {
    QString target;
    QString object;
    QString source;
};

// The object files listed in `listFile`, written by CMake: a line "target<TAB>source folder<TAB>
// object folder" before the target's object files, one a line. Empty when the list is unreadable.
QList<ObjectFile> objectFiles(const QString& listFile, const QString& sourceRoot);

} // namespace pathcalls
