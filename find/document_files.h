#pragma once
// The file work of the found-set runs, without windows: whether two paths name one file, and
// copying or converting a stored document into a new place. Every new document file goes through
// the one replace of stored documents (img::replaceDocument): a temporary sibling in the target's
// folder, checked to open with the source's page count, then renamed over the target under the
// target's document lock. A failure leaves the target as it was and no sibling behind.

#include "platform/door/door_folder.h"

#include <QByteArray>
#include <QString>

namespace find {

// True when both paths name the same file: the same device and inode when both exist, or the
// same canonical location (symbolic links of the folders followed), or the same name in one
// folder reached through two paths (two mounts of one share), which a marker file made in one
// and looked for in the other tells (where neither folder takes one, the first two answers stand).
// Letter case counts, as it does on the file systems here.
bool SameFile(const QString& a, const QString& b);

// The page count of a document file; -1 (the reason in `error`) when it does not open as one.
int DocumentPages(const QString& path, QString* error = nullptr);

// The stored document at `source` copied byte for byte to `target`. False with the reason.
bool CopyStoredDocument(const QString& source, const QString& target, QString* error = nullptr);

// The stored document at `source` rewritten as a PDF file at `target`: the same pages in order,
// bi-level, the index fields carried as its Keywords. False with the reason.
bool ConvertStoredDocument(const QString& source, const QString& target, QString* error = nullptr);

// A regular file stands at the path (links followed).
bool FileThere(const QString& path);

// A typed folder without one trailing "\\" or "/"; its letter case is kept.
QString WithoutTrailingSeparator(QString folder);

// A file that a new one is about to replace, kept under a second name (a hard link beside it,
// under one of this process's work names, sys::workFilePrefix) until the change it belongs to is
// complete. Release() forgets the old content; Restore() puts it back in place of the new file
// (or removes the new file when there was none). A file that got no second name is never removed:
// Restore() then leaves whatever stands under the path. Its folder is reached once through the
// door (sys::DoorFolder) and every step is taken there; when the door refuses it, error() says
// why and nothing is kept: the file must not be replaced.
class KeptFile {
public:
    explicit KeptFile(QString path);
    ~KeptFile();   // releases
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    void Release();
    void Restore();
    // Why the file's folder was refused ("" when it was reached).
    const QString& error() const { return m_error; }

private:
    QString m_path, m_error;
    sys::DoorFolder m_folder;
    sys::FileAside m_kept;
    bool m_there = false;
    bool m_done = false;
};

// A file removed, or none there; false with the reason when it stays. The name is removed in its
// folder as the door reaches it (a link there is removed as a link).
bool RemoveFile(const QString& path, QString* error = nullptr);

} // namespace find
