#pragma once
// The copies of settings files a process holds in memory (internal to the settings-file code).
//
// A file is read once and every key answered from its copy. Each use opens the file and compares
// what fstat says of it (device, inode, size, change and modification times) with the copy: a
// writer of this program replaces the file under a new inode, a write in place changes its times
// or size, and the open makes a network file system show another machine's write. A copy read in
// the same tick of the file clock as the file's last change cannot vouch for itself that way: it
// is checked against the bytes at its next use. The run's own write leaves the copy holding what
// it wrote.

#include "common/settings_text.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <ctime>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace mdlCommon::settings {

// What says that a file is still the one read.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime {};
    timespec ctime {};
    bool operator==(const FileId& o) const;
};

struct ProfileIndex;

// One settings file as read: its bytes and how they store the text. The text is decoded, and the
// keys found, only as far as a use asks for them (under the cache's mutex).
struct Copy {
    FileId id;
    bool trusted = false;    // the id alone vouches for the bytes
    QByteArray bytes;
    TextForm form;
    bool utf8 = false;       // the body's code (see Stored)

    // The text's bytes in a code of single-byte line ends: the lookups and writes by the profile
    // rules work on them.
    QByteArrayView body() const;
    // Whether the body is `transcoded` (a UTF-16 file, an empty one included).
    bool transcodes() const { return form.code == Code::Utf16Le || form.code == Code::Utf16Be; }
    // The whole text as decodeText reads it.
    const QString& text() const;

    QByteArray transcoded;   // a UTF-16 file's body
    qsizetype bodyStart = 0;
    mutable std::optional<QString> decoded;
    // The sections by the profile rules and every key by the line parser's rules, found at the
    // first lookup.
    mutable std::shared_ptr<ProfileIndex> profile;
    mutable std::unique_ptr<QHash<QString, QString>> networkKeys;
};

// A copy of the given bytes, not yet tied to a file.
std::shared_ptr<Copy> copyOf(QByteArray bytes);

struct Read {
    enum Kind { Ok, Absent, Failed, Unusable } kind = Failed;
    QString reason;                        // Unusable: why the file is no settings file; Failed: why it
                                           // could not be read
    std::shared_ptr<const Copy> copy;      // Ok
};

// Held by every caller of the routines below.
QMutex& cacheMutex();

// The file's copy: from memory when the file is still the one read, else read afresh. Only a
// regular file of at most kSettingsFileLimit bytes is read; anything else is Unusable.
Read load(const QString& path);

// After the run's own rewrite of the file with `bytes`, under its lock: the copy holds them.
void rememberWritten(const QString& path, QByteArray bytes);

struct Splice;
// After the run's own rewrite of the file with the bytes of `copy` changed by `s`, under its
// lock: the copy holds them, changed where they lie where nothing else holds the copy, and the
// sections its lookups found.
void rememberSpliced(const QString& path, std::shared_ptr<const Copy> copy, const Splice& s);

// Makes room in a buffer for `size` bytes and a little more, where it has less; a new buffer that
// fills large pages asks for them before it is filled (fewer page faults).
void reserveRoom(QByteArray& bytes, qsizetype size);

// A buffer a rewrite of `size` bytes may fill (its pages already in use: a rewrite of megabytes
// then costs no fresh memory; empty for a small file), and where a buffer of megabytes no longer
// needed is kept for that.
QByteArray takeSpare(qsizetype size);
void keepSpare(QByteArray bytes);
// Keeps the bytes of a copy that nothing else holds as the spare buffer.
void recycle(std::shared_ptr<const Copy> copy);

// Forgets the copy (the file is in an unknown state).
void forget(const QString& path);

// "it is larger than 4 MB"
QString tooLargeReason();

} // namespace mdlCommon::settings
