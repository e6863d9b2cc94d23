#pragma once
// Settings files: sections of key=value lines. Names that begin with "\\" or "//" (network names)
// are read and written by the line parser of ReadIniValue/WriteIniValue; every other name by the
// profile rules of GetIni/PutIni. Both ways rewrite a file through a temporary sibling under an
// advisory lock, and refuse a value that holds a line break.
//
// Text: Windows-1252, or the code a byte-order mark at the file's start names where the rest reads
// in it: UTF-8 (EF BB BF), UTF-16 little-endian (FF FE) or big-endian (FE FF); after a mark whose
// code the rest does not read in, Windows-1252, so that its bytes stay as they were. A line ends
// with CR LF, LF or CR alone. A write by the profile rules changes only the key's line (or adds
// it, or its section at the end) and keeps every other byte; a new line ends with LF (or CR) where
// the file ends its lines with that alone, CR LF otherwise and in a new file. The network writer
// rewrites the text as its rules say, in the file's code and line ends. A value the file's code
// cannot hold, or a write that would take the file past kSettingsFileLimit, is not written.
//
// A file is read once into memory and every key answered from that copy; each read opens the file
// and compares what it says of itself (inode, size, times) with the copy, so a change by another
// process or machine is seen and nothing else reads the bytes again. A write leaves the copy
// holding what it wrote. Only a regular file of at most kSettingsFileLimit bytes is a settings
// file: anything else (a folder, a device, a FIFO, a larger file) is an error that names it, told
// once while the program runs; reads then give "" and writes false.

#include <QString>
#include <QStringList>

#include <optional>

namespace mdlCommon {

// The largest settings file read: 4 MB, far beyond any real settings or command file.
constexpr qint64 kSettingsFileLimit = qint64(4) << 20;

// The value of a key; "" when the file, the section or the key is absent.
QString GetIni(const QString& fileName, const QString& section, const QString& key);

// Writes a key, creating the file, section and key as needed. True exactly when the file holds the
// value afterwards (also when it held it already). False when it could not be written (a
// read-only file, a missing folder, a lock not taken, a failed write, a value the file cannot
// hold): by the profile rules only traced, so a caller whose write must not go unnoticed tells
// it; but a lock that could not be taken is told once for each file in a run by the standard
// error box, and with `guard` set a file with the read-only attribute by the read-only message.
// A network name's failure is told as WriteIniValue's. `failure`, when given, gets why a write by
// the profile rules failed ("Cannot lock <file>: <lock file> is locked ...", say).
bool PutIni(const QString& fileName, const QString& section, const QString& key, const QString& value,
            bool guard = false, QString* failure = nullptr);

// PutIni that takes the file's lock even when the file holds the value already (and then writes
// nothing): true only when the lock was taken, so that the caller knows no other holder had it at
// that moment. Not for network names (their writer always rewrites).
bool PutIniUnderLock(const QString& fileName, const QString& section, const QString& key, const QString& value,
                     QString* failure = nullptr);

// PutIni of several keys of one section, in this order, in one rewrite of the file.
bool PutIniKeys(const QString& fileName, const QString& section, const QList<QPair<QString, QString>>& keys);

// The values of `keys` of `section` (as GetIni gives each), all from one reading of the file: a
// list kept in several keys is read as one. An absent file holds none of them (each ""); a file
// that is there and cannot be read, or is no settings file, gives std::nullopt and `why`: what
// is kept there is not empty then, and nothing may be written as if it were.
std::optional<QStringList> GetIniValues(const QString& fileName, const QString& section, const QStringList& keys,
                                        QString* why = nullptr);

// False, after telling the user once while the program runs ("The settings file ... cannot be
// read: ..."), when the file exists but is no settings file (a folder, not a regular file, too
// large); true otherwise, an absent file included.
bool SettingsFileReadable(const QString& fileName);

// The whole text of a settings or command file as the readers see it (its code decoded, line ends
// as stored), from the copy in memory. Throws RunError naming the file ("The " + kind + " " + its
// name) and why when it is absent, cannot be read or is no settings file.
QString ReadSettingsText(const QString& fileName, const QString& kind = QStringLiteral("file"));

// The lines of a settings or command file's text: each ends with CR LF, LF or CR alone.
QStringList SettingsLines(const QString& text);

// True exactly for the text "True".
bool IsTrue(const QString& value);

// The line parser for network names (called by GetIni and PutIni).
QString ReadIniValue(const QString& fileName, const QString& section, const QString& key);
// True exactly when the file holds the value afterwards; a failure has been shown in the box.
bool WriteIniValue(const QString& fileName, const QString& section, const QString& key, const QString& value);

// The text the network writer makes of a file's text after writing one key (no file access).
QString MergeIniText(const QString& fileText, const QString& section, const QString& key, const QString& value);

} // namespace mdlCommon
