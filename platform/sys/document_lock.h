#pragma once
// The lock a rewrite of a stored document holds, so that two viewers (in one program or on two
// workstations) never rebuild the same document at once. It is an advisory lock on a hidden file
// beside the document (".TR000123.TIF.lock"), taken without waiting: a second holder is refused
// and is to tell its user. The lock file is removed again when the lock ends.

#include <QString>

namespace sys {

class DocumentLock {
public:
    explicit DocumentLock(const QString& document);
    ~DocumentLock();
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

    // False when another holder has the document, or the lock file cannot be made (error()).
    bool locked() const { return m_fd >= 0; }
    bool busy() const { return m_busy; }
    const QString& error() const { return m_error; }
    // The lock file of a document.
    static QString lockPath(const QString& document);

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
    bool m_busy = false;
};

} // namespace sys
