#pragma once
// Programs found in a folder that other users may reach (the upgrade programs of the server
// folder): opened only when nobody but root, the site's owner and this user could have written
// them, copied from the descriptor that was checked into a folder of this user's own, and started
// from a descriptor of that copy.

#include <QString>

#include <sys/types.h>

namespace sys {

// A user's name; "user N" when the system knows none.
QString userName(uid_t uid);

// The user a name stands for: a login name or a number; false when there is none.
bool userId(const QString& name, uid_t* uid);

// The owner of the running program's file (/proc/self/exe); root when it cannot be found.
uid_t programOwner();

// Opens `path` for reading when nobody but root, `owner` and this user could have written it: the
// file and every folder on its way belong to one of them, and none of them may be written by its
// group or by every user, except a folder with the sticky bit (where nobody may replace another
// user's name). A symbolic link on the way is followed only when it belongs to one of them. Each
// is checked on the descriptor the walk holds, and the file's descriptor (close-on-exec) is the
// one checked. -1 when refused or not found, with the reason in `refusal`: the file or folder and
// the owner or the permission that stopped it.
int openTrustedProgram(const QString& path, uid_t owner, QString* refusal);

// A copy of a program in a new folder only this user may enter (quorva-upgrade-XXXXXX in the
// temporary folder), executable by this user alone. The folder and the copy are removed when the
// object goes, or as soon as the copy was started.
class PrivateProgramCopy {
public:
    // Copies what `fd` holds (read from its start) under the file name `name`.
    PrivateProgramCopy(int fd, const QString& name);
    ~PrivateProgramCopy();
    PrivateProgramCopy(const PrivateProgramCopy&) = delete;
    PrivateProgramCopy& operator=(const PrivateProgramCopy&) = delete;

    bool ok() const { return !m_path.isEmpty(); }
    // The copy ("" when it could not be made).
    const QString& path() const { return m_path; }
    // Starts the copy from a descriptor of it, detached, in `workingFolder`; once it runs, or
    // could not be started (false), its folder is removed.
    bool start(const QString& workingFolder);

private:
    void remove();
    QString m_folder, m_path;
};

} // namespace sys
