#pragma once
// Keys in a settings file's text, and the text after writing one (internal to the settings-file
// code). Profile rules for local names, the line parser's rules for network names.

#include "common/settings_cache.h"

#include <QHash>
#include <QString>

namespace mdlCommon::settings {

// A key by the profile rules: names trimmed, letter case ignored, quotes around a value taken
// off; the first line of a key in a section of that name wins. "" when absent.
QString profileValue(const Copy& copy, const QString& section, const QString& key);

// A key by the line parser's rules: a header is a line "[name]" whole, a key line starts with its
// name and "=", letter case ignored; the first matching line wins. "" when absent.
QString networkValue(const Copy& copy, const QString& section, const QString& key);

// Sets in `keys` (a copy's profile keys) what profileMerge of the key wrote, as a reading of the
// merged text would find it; false where only such a reading can tell (a name of odd shape).
bool profileKeysAfterMerge(QHash<QString, QString>& keys, const QString& section, const QString& key,
                           const QString& value);

// The text (lines ended by CR LF) after writing one key by the profile rules.
QString profileMerge(const QString& text, const QString& section, const QString& key, const QString& value);

} // namespace mdlCommon::settings
