#pragma once
// Settings files: sections of key=value lines, Windows-1252 text with CR LF line ends. Names that
// begin with "\\" or "//" (network names) are read and written by the line parser of
// ReadIniValue/WriteIniValue; every other name by the profile rules of GetIni/PutIni. Both ways
// rewrite a file through a temporary sibling under an advisory lock, and refuse a value that holds
// a line break.

#include <QString>

namespace mdlCommon {

// The value of a key; "" when the file, the section or the key is absent.
QString GetIni(const QString& fileName, const QString& section, const QString& key);

// Writes a key, creating the file, section and key as needed. True exactly when the file holds the
// value afterwards (also when it held it already). False when it could not be written (a
// read-only file, a missing folder, a lock not taken, a failed write): the user has been told by
// the standard error box, or, with `guard` set and a file with the read-only attribute, by the
// read-only message.
bool PutIni(const QString& fileName, const QString& section, const QString& key, const QString& value,
            bool guard = false);

// True exactly for the text "True".
bool IsTrue(const QString& value);

// The line parser for network names (called by GetIni and PutIni).
QString ReadIniValue(const QString& fileName, const QString& section, const QString& key);
// True exactly when the file holds the value afterwards; a failure has been shown in the box.
bool WriteIniValue(const QString& fileName, const QString& section, const QString& key, const QString& value);

// The text the network writer makes of a file's text after writing one key (no file access).
QString MergeIniText(const QString& fileText, const QString& section, const QString& key, const QString& value);

} // namespace mdlCommon
