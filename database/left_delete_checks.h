#pragma once
// What the settling of a killed delete checks before it acts on one of its records (see
// left_deletes.h): that the record can only be one a delete of this system made, and the folder it
// names, reached once and then used through one descriptor. Any login that may delete may write
// such a record, so nothing in it is taken on trust.

#include <QString>
#include <QtGlobal>
#include <memory>

namespace mdlCommon::settling {

struct SetAsideRecord {
    QString token;
    qint32 image = 0;
    QString path, aside;   // native, absolute
    bool committed = false;
};

// Why the record is none a delete made ("" when it is one): Path is a document's own file (TR or
// OR, the record's number, .TIF or .PDF) under a plainly written absolute folder, and Aside is
// that file's kept work name carrying the record's token, in the same folder. Reads no file.
QString NotOurs(const SetAsideRecord& record);

// How a name of a record's folder is found: nothing there, a regular file (its identity), or
// anything else (a link, a folder, a device), which is never acted on.
struct Found {
    enum Kind { Absent, File, Other } kind = Absent;
    quint64 device = 0, inode = 0, links = 0;
    QString why;   // Other: what it is
    bool sameFile(const Found& other) const { return kind == File && other.kind == File && device == other.device && inode == other.inode; }
};

// A record's folder, opened once: its names are looked at, renamed and removed through that one
// descriptor, so a link put in its place afterwards leads nowhere.
class RecordFolder {
public:
    // Opens `folder` on a thread of its own, waited for `waitMs` at most: a folder that does not
    // answer (a stopped network or user-space mount) is left to that thread, and the folder stays
    // closed. A folder reached through another user's link is not opened.
    RecordFolder(const QString& folder, int waitMs);
    ~RecordFolder();
    RecordFolder(const RecordFolder&) = delete;
    RecordFolder& operator=(const RecordFolder&) = delete;

    bool open() const { return m_fd >= 0; }
    // Why the folder is not open.
    const QString& why() const { return m_why; }
    Found find(const QString& name) const;
    // Removes the name; true when it is gone.
    bool remove(const QString& name) const;
    // Renames `from` to `to`, which no file may have (a file system without the kernel's flag for
    // that: a link under the new name, then the old name's removal). True when done.
    bool renameToNewName(const QString& from, const QString& to) const;

private:
    int m_fd = -1;
    QString m_why;
};

} // namespace mdlCommon::settling
