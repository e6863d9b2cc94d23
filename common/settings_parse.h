#pragma once
// Keys in a settings file's text, and the text after writing one (internal to the settings-file
// code). Profile rules for local names, the line parser's rules for network names.

#include "common/settings_cache.h"

#include <QHash>
#include <QString>

#include <optional>

namespace mdlCommon::settings {

// A key by the profile rules: names trimmed, letter case ignored, quotes around a value taken
// off; the first line of a key in a section of that name wins. "" when absent.
QString profileValue(const Copy& copy, const QString& section, const QString& key);

// A key by the line parser's rules: a header is a line "[name]" whole, a key line starts with its
// name and "=", letter case ignored; the first matching line wins. "" when absent.
QString networkValue(const Copy& copy, const QString& section, const QString& key);

// The sections of a body by the profile rules, with their keys found as lookups ask for them.
struct ProfileIndex;

// One change of a file's bytes: those from `at` to `end` give way to `with`.
struct Splice {
    qsizetype at = 0, end = 0;
    QByteArray with;
};

// The change of a file's bytes that writes one key by the profile rules; none where they already
// say so. `bytes` hold the body (see Stored) from `from` on, after what stays in front of it (the
// mark); the change is in the same bytes. The key's first line in the first section of the name
// is replaced, else a line is added after the section's last line that is not blank, else the
// section and the line are appended; every other byte stays as it was. New lines end as the
// form's lines do. `holds` is cleared when the form's code cannot hold what is written. `index`,
// when given, holds the sections of the body as the copy's lookups found them.
std::optional<Splice> profileEdit(QByteArrayView bytes, qsizetype from, const TextForm& form, bool utf8,
                                  const QString& section, const QString& key, const QString& value, bool& holds,
                                  const ProfileIndex* index = nullptr);

// The sections of a body (after `bodyStart` bytes of the file) once the change is made: `index`
// with its places moved (the keys of the section changed found again at its next lookup); null
// where the change may add a section.
std::shared_ptr<ProfileIndex> profileAfter(std::shared_ptr<ProfileIndex> index, qsizetype bodyStart, const Splice& s);

// Writes into `out` (its room kept) `bytes` with the change made.
void applySplice(QByteArrayView bytes, const Splice& s, QByteArray& out);

// Makes the change in `bytes` themselves: where they are not shared and their room holds what the
// change adds, no byte is copied but those after the change, within the buffer.
void spliceInPlace(QByteArray& bytes, const Splice& s);

} // namespace mdlCommon::settings
