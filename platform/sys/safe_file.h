#pragma once
// Stored files are never rewritten in place. A new version is written to a temporary sibling in
// the same folder, which then replaces the file in one rename (keeping the file's mode), so a
// reader or a crash sees the old file or the new one, never a broken one.
//
// The rules every replace follows:
// - A file without write permission is never replaced: the replace fails and the file stays.
// - A file reached through symbolic links is replaced where the links finally lead; the links
//   stay links.
// - In a folder that takes no new file (no write permission, or a name too long for a sibling),
//   the new content is written into the file itself at commit, under the file's lock, and
//   flushed to disk.
// - A sibling is named "." + the file's name + "." + six letters or digits, and its writer holds
//   an advisory lock on it while it lives. The next writer of the same file removes the siblings
//   that nobody holds any more (those of a writer that was killed).

#include <QByteArray>
#include <QString>
#include <memory>

namespace sys {

// A temporary file next to `target`. commit() renames it over the target; if it is destroyed
// without a commit, the temporary file is removed.
class TempSibling {
public:
    explicit TempSibling(const QString& target);
    ~TempSibling();
    TempSibling(const TempSibling&) = delete;
    TempSibling& operator=(const TempSibling&) = delete;

    bool ok() const { return m_fd >= 0; }
    // Where to write. In a folder that takes no new file this is a file of the temporary folder,
    // whose content commit() copies into the target.
    const QString& path() const { return m_path; }
    const QString& error() const { return m_error; }
    // Writes the whole content (for files written in one piece).
    bool write(const QByteArray& data);
    // Checks that the target may be written, gives the new file the target's mode (or the default
    // mode for a new file), flushes it to disk and renames it over the target. False, with the
    // reason in error(), when the target stays as it was.
    bool commit();

private:
    bool commitInPlace();

    QString m_target;         // the file that is replaced, symbolic links followed
    QString m_path, m_error;
    int m_fd = -1;
    bool m_inPlace = false;   // no sibling could be made in the target's folder
    bool m_committed = false;
};

// Replaces `target` with `data` through a temporary sibling. False, with the reason, on failure;
// the old file is then unchanged.
bool replaceFile(const QString& target, const QByteArray& data, QString* error = nullptr);

// An advisory exclusive lock on a file, held from before it is read until after it is replaced.
// Creates the file (empty) when it does not exist. Waits for other holders. A thread that already
// holds the lock of the same file gets it again at once (released when the first lock ends).
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return m_fd >= 0 || m_nested; }
    const QString& error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_nested = false;
    QString m_error;
};

// The file has no write permission for anyone (the read-only attribute).
bool isReadOnly(const QString& path);

// Flushes a folder's entries to disk (after a rename in it).
void syncFolder(const QString& folder);

// The file a path finally names: symbolic links followed as far as they lead (also to a file
// that does not exist yet); the absolute path itself when it is no link.
QString linkTarget(const QString& path);

} // namespace sys
