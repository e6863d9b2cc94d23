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
#include <functional>
#include <memory>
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

// One settings file as read: its bytes, its text, how it is stored, and its keys looked up once.
struct Copy {
    FileId id;
    bool trusted = false;    // the id alone vouches for the bytes
    QByteArray bytes;
    QString text;
    TextForm form;
    // Every key by the profile rules and by the line parser's rules, found at the first lookup
    // (under the cache's mutex).
    mutable std::unique_ptr<QHash<QString, QString>> profileKeys, networkKeys;
};

struct Read {
    enum Kind { Ok, Absent, Failed, Unusable } kind = Failed;
    QString reason;                        // Unusable: why the file is no settings file
    std::shared_ptr<const Copy> copy;      // Ok
};

// Held by every caller of the routines below.
QMutex& cacheMutex();

// The file's copy: from memory when the file is still the one read, else read afresh. Only a
// regular file of at most kSettingsFileLimit bytes is read; anything else is Unusable.
Read load(const QString& path);

// After the run's own rewrite of the file with `bytes`, under its lock: the copy holds them.
// `text` is what they were encoded from in the form of `previous`, the copy the rewrite started
// from: where the bytes read back as that very text it serves as it is, and the profile keys of
// `previous` are carried over with `updateKeys` applied (they are found afresh when it is empty).
void rememberWritten(const QString& path, const QByteArray& bytes, const Copy* previous = nullptr,
                     const QString* text = nullptr,
                     const std::function<bool(QHash<QString, QString>&)>& updateKeys = {});

// Forgets the copy (the file is in an unknown state).
void forget(const QString& path);

// "it is larger than 4 MB"
QString tooLargeReason();

} // namespace mdlCommon::settings
