#pragma once
// Work copies of a document made from one opening of it. The file is opened once through the
// door; its size is the one that opening finds, and the copy holds that many bytes of that
// descriptor, read at their offsets. A name replaced after the opening, a file grown in place or
// made larger than any document (a sparse one) after it: none of that reaches the copy, so what
// a job checks and sends from the copy is what it opened.

#include "platform/door/no_foreign_links.h"

#include <QString>
#include <functional>
#include <sys/types.h>

namespace sys {

// A document opened through the door for reading, with its size as that opening found it (fstat
// on the descriptor).
struct OpenedDocument {
    Fd fd;
    qint64 size = 0;
    QString error;         // why it is not open: the door's refusal or the system's word
    int number = 0;        // errno of an open that failed; 0 for a refusal
    bool refused = false;
    bool ok() const { return fd.valid(); }
};
OpenedDocument openDocument(const QString& path);
// Called, when set, with the path of each document openDocument opened, once its size is taken:
// whatever happens to the file from then on is not in a copy of that opening. Tests change a
// document there.
std::function<void(const QString& path)>& documentOpened();

// Copies the first `bytes` bytes of the open file `in` (read at their offsets from its start; its
// position is neither used nor moved) to `out` from its position. What the file holds past `bytes`
// is never read; a file that is shorter by then gives fewer. The count copied, or -1 (errno set).
qint64 copyOpenBytes(int in, qint64 bytes, int out);

// The new file `to` (which must not exist), made in its folder as the door reaches that, with
// mode `mode` (under the umask) and the first `bytes` bytes of the open file `in`; not flushed to disk (a work copy,
// which nothing needs after a crash). False, with the reason, on failure; a partly written copy is
// removed. With `kept`, the copy's descriptor (open for reading and writing) is handed over.
bool copyOpenedWorkFile(int in, qint64 bytes, const QString& to, mode_t mode, QString* error = nullptr,
                        Fd* kept = nullptr);

// Copies `from` (read through sys::openNoForeignLinks) to the new file `to` (which must not
// exist) with the same permissions, without flushing it to disk: for a work copy, which nothing
// needs after a crash. The copy holds the bytes the file had when it was opened. False, with the
// reason, on failure; a partly written copy is removed.
bool copyWorkFile(const QString& from, const QString& to, QString* error = nullptr);

} // namespace sys
