#pragma once
// The read-only attribute of a file: a file nobody may write (no write permission in its mode).
// It is advisory, as file permissions are: the owner (and root) can always take it off again.

#include <QString>

namespace sys {

enum class AttributeChange {
    Done,         // the attribute is as asked
    NotAllowed,   // the system refuses (not the owner, or a read-only file system)
    Missing,      // there is no such file
    Failed,       // any other failure
};

// Sets the attribute (takes every write permission away) or clears it (gives write permission
// back to each of owner, group and others that may read the file, as the process's file mode
// mask allows; the owner always). The other mode bits keep their values. `error` receives the
// system's reason when the change was not made.
AttributeChange setReadOnly(const QString& path, bool readOnly, QString* error = nullptr);

} // namespace sys
