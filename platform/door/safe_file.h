#pragma once
// Stored files are never rewritten in place. A new version is written to a temporary sibling in
// the same folder, which then replaces the file in one rename (keeping the file's mode), so a
// reader or a crash sees the old file or the new one, never a broken one.
//
// The rules every replace follows:
// - A file without write permission is never replaced: the replace fails and the file stays.
// - A file reached through symbolic links is replaced where the links finally lead; the links
//   stay links. The path is resolved through sys::resolveFolderOf: a link is followed only when
//   it belongs to this user or to root. Through a link of anybody else (one planted in a shared
//   folder in place of a file or of a sub-folder, in a folder of theirs or not) nothing is
//   written, and no lock file is made. The folder is held open from the resolve to the rename,
//   and the sibling is made and renamed in that descriptor, so a folder of the path swapped for
//   a link meanwhile leads nothing elsewhere.
// - In a folder that takes no new file (no write permission, or a name too long for a sibling),
//   the new content is written into the file itself at commit, under the file's lock, and
//   flushed to disk.
// - A sibling is one of Quorva's work files (sys::workFilePrefix): its name says which process of
//   which machine writes it. A process's first writer in a folder (and one an hour later) first
//   removes the work files there whose owner is gone (those of a writer that was killed,
//   sys::removeLeftoverSiblings); a name not in Quorva's work-file form is never looked at. The sibling itself is never locked: it is written through other
//   descriptors (libtiff's), which a lock on it would refuse on SMB.

#include "platform/door/document_lock.h"
#include "platform/door/door_folder.h"
#include "platform/door/no_foreign_links.h"
#include "platform/door/work_copy.h"
#include "platform/sys/work_files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <set>
#include <memory>
#include <optional>
#include <vector>

namespace sys {

// A temporary file next to `target`. commit() renames it over the target; if it is destroyed
// without a commit, the temporary file is removed.
class SyncBatch;

class TempSibling {
public:
    explicit TempSibling(const QString& target);
    // For a file that goes into `batch`. Where the file system
    // allows, the file has no name in the folder until the batch puts it in place (path() then
    // names it through /proc): nobody sees it before, and a crash leaves nothing of it.
    TempSibling(const QString& target, SyncBatch* batch);
    // For the file `name` of a folder the door reached and the caller holds (sys::DoorFolder).
    TempSibling(const DoorFolder& folder, const QString& name);
    ~TempSibling();
    TempSibling(const TempSibling&) = delete;
    TempSibling& operator=(const TempSibling&) = delete;

    bool ok() const { return m_fd >= 0; }
    // Where to write: the sibling's descriptor through /proc, so that a name swapped on the way
    // never leads a write elsewhere. In a folder that takes no new file this is a file of the
    // temporary folder, whose content commit() copies into the target.
    const QString& path() const { return m_path; }
    const QString& error() const { return m_error; }
    // Writes the whole content (for files written in one piece).
    bool write(const QByteArray& data);
    // Checks that the target may be written, gives the new file the target's mode (or the default
    // mode for a new file), flushes it to disk and renames it over the target. False, with the
    // reason in error(), when the target stays as it was. With `folder` No the folder is not
    // flushed after the rename: a crash soon after may then bring the old file back, whole.
    enum class FolderFlush { Yes, No };
    bool commit(FolderFlush folder = FolderFlush::Yes);
    // True when commit() would write into the target itself (no sibling in its folder).
    bool inPlace() const { return m_inPlace; }
    // A file its user keeps for themselves: a new one gets 0600 (0660 in a folder whose group
    // shares it, set-group-ID); one that exists keeps its mode without what a new one lacks.
    void makePrivate();
    // The mode the file has after commit(), whatever it had (a copied program's).
    void setMode(mode_t mode) { m_mode = mode; }

private:
    friend class SyncBatch;
    void start(SyncBatch* batch);
    bool commitInPlace();
    // commit() without the flushes (the caller has flushed the file and flushes the folder), and
    // only when the target does not exist.
    bool commitUnsynced();
    bool renameOver(bool sync, bool syncTheFolder);

    QString m_target;         // the file that is replaced, symbolic links followed
    Fd m_folder;              // its folder, as resolved
    QByteArray m_name;        // its name there
    QByteArray m_sibling;     // the sibling's name there, once it has one
    std::optional<mode_t> m_newMode, m_mode;
    QString m_path, m_error;
    int m_fd = -1;
    bool m_inPlace = false;   // no sibling could be made in the target's folder
    bool m_unnamed = false;   // a file of a batch, without a name until it is put in place
    bool m_committed = false;
    bool m_private = false;   // makePrivate()
};

// Temporary siblings whose commits wait, so that many new files reach the disk with one flush in
// place of one for each file and folder. flush() puts the data of every waiting file on disk,
// then gives each its target's name in the order given, then flushes their folders: until
// flush() a crash leaves no target touched; after it, every target named is complete. A batch
// only puts in new files: a target that exists by the flush stays as it is and the flush fails
// there.
//
//   sys::SyncBatch batch;
//   batch.add(std::move(sibling), std::move(keep));   // instead of sibling->commit()
//   ...
//   QStringList placed;
//   if (!batch.flush(&placed, &error)) ... `placed` were put in place, the rest were dropped ...
class SyncBatch {
public:
    SyncBatch();
    ~SyncBatch();   // drops the files still waiting (their siblings are removed)
    SyncBatch(const SyncBatch&) = delete;
    SyncBatch& operator=(const SyncBatch&) = delete;

    // Takes a written sibling whose commit is to wait; `keep` (a lock, say) is held until the
    // file is in place or dropped.
    void add(std::unique_ptr<TempSibling> file, std::shared_ptr<void> keep = {});
    int size() const;
    // Drops the files added after the first `count` (they were never put in place).
    void dropAfter(int count);
    // Flushes and commits every waiting file (see above). False, with the reason, at the first
    // one that fails; the ones after it are dropped. `placed` gets the targets put in place.
    bool flush(QStringList* placed, QString* error = nullptr);
    // Drops every waiting file: no target is touched.
    void discard();

private:
    friend class TempSibling;
    struct Waiting;
    std::vector<Waiting> m_waiting;
};

// Replaces `target` with `data` through a temporary sibling. False, with the reason, on failure;
// the old file is then unchanged. For the small files rewritten at every run (settings, replies,
// the saved command): the new content is on disk before it takes the old one's place, so a
// crash leaves the old file or the new one, whole; the folder is not flushed, so a crash right
// after may bring the old one back.
// A Private file is one its user keeps for themselves (TempSibling::makePrivate).
enum class NewFile { Default, Private };
bool replaceFile(const QString& target, const QByteArray& data, QString* error = nullptr, NewFile kind = NewFile::Default);

// Copies `from` (read through sys::openNoForeignLinks) over `to` (written through a TempSibling):
// the copy of a document into a folder others may reach. False, with the reason, on failure; `to`
// then stays as it was.
bool copyNoForeignLinks(const QString& from, const QString& to, QString* error = nullptr);
// The same into the file `name` of a folder the door reached and the caller holds.
bool copyNoForeignLinks(const QString& from, const DoorFolder& folder, const QString& name, QString* error = nullptr);

// The file has no write permission for anyone (the read-only attribute).
bool isReadOnly(const QString& path);

// Flushes a folder's entries to disk (after a rename in it).
void syncFolder(const QString& folder);

// The file a path finally names: symbolic links followed as far as they lead (also to a file
// that does not exist yet); the absolute path itself when it is no link.
QString linkTarget(const QString& path);

// Why nothing may be read or written through `path`: the first symbolic link on its way, a
// folder's or the file's, that the door does not follow (one of another user, or one in a folder
// others may write), named with the reason. "" when there is none. (A look only: opens go through sys::openNoForeignLinks, which checks as it opens.)
QString foreignLinkRefusal(const QString& path);

} // namespace sys
