#pragma once
// The steps on the names of a folder another user may reach (a rename, an exchange, a link, a
// removal, a new folder, a change of mode), taken in a folder the door reached (sys::resolveFolderOf:
// no link of another user on the way) and held open by an O_PATH descriptor. Every step names a
// file by its name in that descriptor, never by a path, and never follows a link that stands
// under the name: the check (the walk) and the step are one descriptor, so a folder of the path
// swapped for a link after the walk leads no step elsewhere.
//
//   sys::DoorFolder folder = sys::DoorFolder::open(share + "/DATA");
//   if (!folder.ok()) ... folder.error() (a refusal names the link and its owner) ...
//   sys::Step gone = folder.remove("TR000008.TIF");
//   if (!gone) ... gone.error ...

#include "platform/door/no_foreign_links.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <sys/types.h>

namespace sys {

// What a step did: done, or why not (the door's refusal, or the system's word, with the path).
struct Step {
    bool done = false;
    QString error;
    int number = 0;        // errno of a step that failed; 0 for a refusal
    bool refused = false;  // the door refused it (a link of another user, a name that is no file)
    explicit operator bool() const { return done; }
};

// What stands under a name of a folder, the name not followed.
struct Entry {
    enum Kind { Absent, File, Folder, Other } kind = Absent;
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    qint64 size = 0, changed = 0;   // bytes, and the last change of the entry (ns since the epoch)
    int number = 0;   // errno of a look that failed (kind Other)
    QString what;     // Other: what it is ("a symbolic link", "a FIFO", ...)
    bool is(const Entry& other) const { return kind != Absent && kind == other.kind && device == other.device && inode == other.inode; }
    // The same file, not changed since `other` was looked at.
    bool unchanged(const Entry& other) const { return is(other) && size == other.size && changed == other.changed; }
};

// A folder reached through the door, held open (O_PATH). Copies share the descriptor.
class DoorFolder {
public:
    DoorFolder() = default;
    // The folder `folder` itself (a trailing "/" or none): the folder that holds it is resolved by
    // the door, then it is opened there without following a link put under its name since.
    static DoorFolder open(const QString& folder);
    // The folder that holds the file `path`, as sys::resolveFolderOf reaches it (a link of the file
    // itself followed when it may be); `name` gets the file's name there.
    static DoorFolder holding(const QString& path, QString* name = nullptr);
    // The folder that holds the name `path` ends in, opened as open() opens it; `name` gets the
    // name, which is not followed (a link there is stepped on as a link).
    static DoorFolder parentOf(const QString& path, QString* name = nullptr);
    // The folder of a resolve the caller made (its descriptor taken over).
    static DoorFolder of(ResolvedFolder&& resolved);
    // The folders on the way that are missing are made (mode `mode`, under the umask), each in
    // the one above it as the door reached that; then the folder is opened as open() does.
    static DoorFolder make(const QString& folder, mode_t mode = 0777);

    bool ok() const { return m_fd && m_fd->valid(); }
    // Why the folder is not open.
    const QString& error() const { return m_error; }
    bool refused() const { return m_refused; }
    int number() const { return m_number; }
    // The descriptor (O_PATH), for the *at calls of a step not listed here; -1 when not open.
    int fd() const { return ok() ? m_fd->get() : -1; }
    // The folder's path as reached (links resolved), and a name's path in it (for messages).
    const QString& path() const { return m_path; }
    QString pathOf(const QString& name) const;
    // Whether both hold one folder (the same device and inode).
    bool sameFolder(const DoorFolder& other) const;

    Entry look(const QString& name) const;
    // Renames `from` to `to`, which no file may have (EEXIST then; on a file system without the
    // kernel's flag for it, a link under the new name, then the old name's removal).
    Step renameNew(const QString& from, const QString& to) const;
    Step renameNew(const QString& from, const DoorFolder& into, const QString& to) const;
    // Renames `from` over `to`, whatever `to` is (a file that stands there goes).
    Step renameOver(const QString& from, const QString& to) const;
    // Swaps the two names in one step (both must exist).
    Step exchange(const QString& a, const QString& b) const;
    // A second name `to` in `into` for the file `from` (never a link's target; EEXIST when taken).
    Step link(const QString& from, const DoorFolder& into, const QString& to) const;
    // Removes the name (a link as a link); a name with nothing under it counts as removed.
    Step remove(const QString& name) const;
    // Removes the name only while it is still the file `was` (looked at before); a name that
    // holds nothing counts as removed, one that holds another file stays (refused).
    Step removeIf(const QString& name, const Entry& was) const;
    // Removes the empty folder `name`.
    Step removeFolder(const QString& name) const;
    // Makes the folder `name` (mode under the umask); one that is there already is done.
    Step makeFolder(const QString& name, mode_t mode = 0777) const;
    // Makes the folder `name` new: anything under the name already fails it (EEXIST).
    Step makeNewFolder(const QString& name, mode_t mode = 0777) const;
    // The names in the folder (without "." and ".."), read through its descriptor.
    QStringList names() const;
    // Removes the folder `name` with all it holds, each name removed in the folder that holds it
    // as this one reached it (a link in it is removed as a link, never followed). A name with
    // nothing under it counts as removed; a file there is removed as a file.
    Step removeTree(const QString& name) const;
    // The folder `name` in this one, opened without following a link.
    DoorFolder folder(const QString& name) const;
    // Gives the file or folder `name` the mode `mode`: opened without following a link, and the
    // mode set on that descriptor.
    Step changeMode(const QString& name, mode_t mode) const;
    // Opens the file `name` as sys::openInFolder does (only a regular file, no link followed).
    OpenedFile openFile(const QString& name, int flags, mode_t mode = 0666) const;

private:
    Step failed(int number, const QString& name) const;
    std::shared_ptr<Fd> m_fd;
    QString m_path, m_error;
    int m_number = 0;
    bool m_refused = false;
};

// Removes the file `path` (a link as a link) in its folder as the door reaches that folder, for a
// step by a file's name alone (a work file, a copy, a saved command): a folder of the path swapped
// for another user's link is refused, and the file's own name is never followed. A name with
// nothing under it counts as removed.
Step removeFile(const QString& path);

// Makes the folder `path` (one level) in the folder that holds it as the door reaches that: one
// that is there already is done, unless `anew` (EEXIST then). A folder above it that cannot be
// reached fails it with the door's word (its errno in `number`, `refused` for a refusal).
Step makeFolder(const QString& path, mode_t mode = 0777, bool anew = false);

// A file of a door folder set aside under another name in the same folder (one of Quorva's work
// names, which the caller gives), until its maker knows whether it goes or comes back:
// - Moved: the file is renamed away, its name is free meanwhile (a deleted document's file while
//   the rows that name it are deleted).
// - Linked: a second name of the file; it stays under its own until a new file replaces it (a file
//   that a copy is about to replace).
// remove() lets the set-aside name go; putBack() brings the file back under its name. Each acts
// only on the file that was set aside: a name that holds another file by then stays as it is. A
// FileAside destroyed without either leaves the file aside (its maker's records say what it is).
class FileAside {
public:
    enum class How { Moved, Linked };
    FileAside() = default;
    // Sets `name` aside as `aside`. A name with nothing under it sets nothing aside: `taken` is
    // done and none() true. A folder under the name is refused; a link is set aside as a link.
    FileAside(DoorFolder folder, const QString& name, const QString& aside, How how);

    // Whether the file was set aside (or there was none): why not, when not.
    const Step& taken() const { return m_taken; }
    // True when there was no file to set aside.
    bool none() const { return m_taken.done && !m_held; }
    // True while a file is held aside.
    bool held() const { return m_held; }
    const QString& name() const { return m_name; }
    const QString& aside() const { return m_aside; }
    const DoorFolder& folder() const { return m_folder; }
    // The set-aside name goes (the file itself with it when Moved). Done when it is gone.
    Step remove();
    // The file back under its name. Moved: never over a file that came under the name meanwhile
    // (it then stays aside, refused). Linked: over the file that took its place.
    Step putBack();
    // Leaves the file aside for another to settle: neither call above does anything after it.
    void leave() { m_held = false; }

private:
    DoorFolder m_folder;
    QString m_name, m_aside;
    How m_how = How::Moved;
    Entry m_file;
    Step m_taken;
    bool m_held = false;
};

} // namespace sys
