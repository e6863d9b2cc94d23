#pragma once
// Stored files are never rewritten in place. A new version is written to a temporary sibling in
// the same folder, which then replaces the file in one rename (keeping the file's mode), so a
// reader or a crash sees the old file or the new one, never a broken one.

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
    const QString& path() const { return m_path; }      // where to write
    const QString& error() const { return m_error; }
    // Writes the whole content (for files written in one piece).
    bool write(const QByteArray& data);
    // Gives the file the target's mode (or the default mode for a new file), flushes it to disk
    // and renames it over the target.
    bool commit();

private:
    QString m_target, m_path, m_error;
    int m_fd = -1;
    bool m_committed = false;
};

// Replaces `target` with `data` through a temporary sibling. False, with the reason, on failure;
// the old file is then unchanged.
bool replaceFile(const QString& target, const QByteArray& data, QString* error = nullptr);

// An advisory exclusive lock on a file, held from before it is read until after it is replaced.
// Creates the file (empty) when it does not exist. Waits for other holders.
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return m_fd >= 0; }
    const QString& error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

// The file has no write permission for anyone (the read-only attribute).
bool isReadOnly(const QString& path);

} // namespace sys
