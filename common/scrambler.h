#pragma once
// The scrambler of the stored e-mail password ([Email] Password of the local settings file): a
// keyed character substitution over the Windows-1252 codes that keeps the value from being read
// at a glance. It is no encryption.

#include <QString>

namespace mdlCommon {

// The key used when none is passed: [Email] PasswordKey of the local settings file, or the
// built-in key when that is absent or empty. A value scrambled under one key comes back only
// under the same key, so the setting must stay the same for every program that shares the file.
QString ScramblerKey();

// The scrambled text, of the same length as `text`. Standard error handler ("" after the box);
// neither the text nor the key is ever traced.
QString Encrypt(const QString& text, const QString& key = {});

// The plain text of a scrambled one. Decrypt(Encrypt(t, k), k) == t for every text of printable
// ASCII characters. Standard error handler ("" after the box).
QString Decrypt(const QString& scrambled, const QString& key = {});

} // namespace mdlCommon
