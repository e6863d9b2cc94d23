#pragma once
// What the settling of a killed delete checks before it acts on one of its records (see
// left_deletes.h): that the record can only be one a delete of this system made, and the folder it
// names, reached once and then used through one descriptor. Any login that may delete may write
// such a record, so nothing in it is taken on trust.

#include "common/site_folders.h"
#include "platform/door/door_folder.h"
#include "platform/sys/mounts.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sys {
class DocumentLock;
}

namespace mdlCommon::settling {

struct SetAsideRecord {
    QString token;
    qint32 image = 0;
    QString path, aside;   // native, absolute
    bool committed = false;
};

// A record's path in its folder (with its final "/") and its name there: a pass asks them of
// every record several times.
inline qsizetype nameStart(QStringView path)
{
    const char16_t* text = path.utf16();
    qsizetype at = path.size();
    while (at > 0 && text[at - 1] != u'/')
        --at;
    return at;
}
inline QStringView folderIn(const QString& path) { return QStringView(path).first(nameStart(path)); }
inline QStringView nameOf(const QString& path) { return QStringView(path).mid(nameStart(path)); }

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

// The lock of a document as a settling holds it: a sys::DocumentLock taken by the document's path
// (waited for a short while), or the lock of its lock file tried in the record's folder without
// waiting (RecordFolder::tryLock). A delete makes its document's lock file before it writes its
// records and removes it only after it has forgotten them (where the folder takes no new file, it
// holds the lock on the document file itself), so a folder that holds no lock file of the
// document, and no lock on its file, holds no delete of it: no lock file is made then, and the
// settling goes on without one. A delete that takes the lock after that settles the same records under it first, with the
// same steps, each on a name of the settled delete's token and never over a file: whichever of
// the two comes second finds its step done.
class DocumentHold {
public:
    DocumentHold() = default;
    // The document's DocumentLock, waited for as it waits (or, without `wait`, taken only when free).
    explicit DocumentHold(const QString& document, bool wait = true);
    DocumentHold(DocumentHold&& other) noexcept;
    DocumentHold& operator=(DocumentHold&& other) noexcept;
    ~DocumentHold();

    bool locked() const;
    // Another holder has it now.
    bool busy() const { return m_busy; }
    const QString& error() const { return m_error; }
    // Whether the document's lock file was there: a delete may have held it since its records
    // were read, and they are to be read again under the lock.
    bool contested() const { return !m_free; }

private:
    friend class RecordFolder;
    std::unique_ptr<sys::DocumentLock> m_lock;
    int m_fd = -1;
    bool m_free = false;   // no lock file: nobody holds the document
    bool m_busy = false;
    QString m_error;
};

// A pass's hold on the settling of one folder's records, from before it looks at the folder until
// it has forgotten the records it settled there: another workstation's pass (started at the same
// time, or a job's) passes the folder by meanwhile, and never finds a file gone or back under its
// name whose records are still there to be forgotten. A lock on the first byte of the folder's
// settling lock file, which a share takes to its server as it takes the documents' locks (a lock
// on the folder itself would stay on the workstation that took it: NFS, SMB and user-space mounts
// keep flock() on a folder local). Where the folder takes no file or no lock, no hold is taken and
// passes go side by side, each step found done by the second to come.
class SettlingHold {
public:
    SettlingHold() = default;
    SettlingHold(SettlingHold&& other) noexcept
        : m_held(std::exchange(other.m_held, false)), m_device(other.m_device), m_inode(other.m_inode) {}
    SettlingHold& operator=(SettlingHold&& other) noexcept;
    ~SettlingHold() { release(); }
    SettlingHold(const SettlingHold&) = delete;
    SettlingHold& operator=(const SettlingHold&) = delete;

private:
    friend class RecordFolder;
    void release();
    // The folder's lock is held for this process once, however many of its settlings hold the
    // folder: those part its deletes by their claims (see Claims), as they did before the lock.
    bool m_held = false;
    quint64 m_device = 0, m_inode = 0;
};

// Names (native, as QFile::encodeName writes them) for a folder's listing to look for, kept in one
// buffer: a pass over many records asks for tens of thousands.
class NameList {
public:
    void reserve(size_t names, size_t bytes);
    void add(QStringView name);
    size_t size() const { return m_ends.size(); }
    std::string_view operator[](size_t i) const
    {
        const size_t from = i ? m_ends[i - 1] : 0;
        return std::string_view(m_bytes).substr(from, m_ends[i] - from);
    }

private:
    std::string m_bytes;
    std::vector<size_t> m_ends;
};

// Names asked of a folder's listing, and whether the listing held each: one flat table, since each
// of the listing's entries (hundreds of thousands in a folder of many documents) is looked up in it.
class ListedNames {
public:
    // Takes the names (native); a name given twice is kept once. None is held yet.
    void assign(NameList names);
    // Whether the listing held the name; nothing for a name not asked.
    std::optional<bool> held(std::string_view name) const;
    // Notes that the listing holds the name, or no longer does (a name not asked is let be).
    void setHeld(std::string_view name, bool held);

private:
    // The slot of `name`, or -1.
    std::ptrdiff_t slotOf(std::string_view name, std::uint64_t hash) const;
    NameList m_names;
    std::vector<bool> m_held;   // by the place of a name in m_names (a name given twice: its first)
    // Open addressing: the high half of a name's hash and its index + 1 (0 for an empty slot).
    std::vector<std::uint64_t> m_slots;
    // Two bits of one word for each name, by its hash (16 to 32 bits a name): most of a large
    // listing's entries are none of them, and this small map tells so with one look, without the
    // table.
    std::vector<std::uint64_t> m_bits;
    size_t filterWord(std::uint64_t hash) const { return (hash >> 7) & (m_bits.size() - 1); }
    static std::uint64_t filterBits(std::uint64_t hash)
    {
        return std::uint64_t(1) << ((hash >> 20) & 63) | std::uint64_t(1) << ((hash >> 26) & 63);
    }
};

// A record's folder, opened once: its names are looked at, renamed and removed through that one
// descriptor, so a link put in its place afterwards leads nowhere.
class RecordFolder {
public:
    // Opens `folder` on a thread of its own, waited for `waitMs` at most: a folder that does not
    // answer (a stopped network or user-space mount) is left to that thread, and the folder stays
    // closed. A folder reached through another user's link is not opened.
    RecordFolder(const QString& folder, int waitMs);
    // Starts opening `folder` on a thread of its own; wait() waits for it (several folders can
    // then be waited for together).
    explicit RecordFolder(const QString& folder);
    // A folder not asked at all, closed for the reason `why`.
    struct NotAsked {};
    RecordFolder(NotAsked, const QString& why);
    // Waits until the folder has answered, `waitMs` after `started` at most (a steady clock's
    // milliseconds), asking `giveUp` every 50 ms; false when it has not answered (why() says so).
    bool wait(qint64 started, int waitMs, const std::function<bool()>& giveUp = {});
    ~RecordFolder();
    RecordFolder(const RecordFolder&) = delete;
    RecordFolder& operator=(const RecordFolder&) = delete;

    bool open() const { return m_fd >= 0; }
    // Why the folder is not open.
    const QString& why() const { return m_why; }
    // What is under the name. Each name is asked of the folder once until lookAfresh(), a rename
    // or removal in it (done or not), or askAgain(): the looks of one delete's settling, under
    // its document's lock, see each name once.
    Found find(QStringView name) const;
    void lookAfresh() const;
    // Reads the folder's names once (a pass over many records of it) and keeps which of `names`
    // (native) it holds: from then on find() says one of them that the listing lacks is absent without
    // asking the folder again, and tryLock() tries a lock file among them only when the listing
    // has it, and the lock on a document's file itself only where one may be held in the folder.
    // False when the folder cannot be read (each name is then looked at as before).
    // A name the listing held that is gone when it is looked at shows that another process works
    // in the folder (another workstation's pass): from then on every name is asked of the folder.
    // The folder is read on a thread of its own (begun by startListing(), else now), `meanwhile`
    // run on the caller's meanwhile.
    bool list(NameList names, const std::function<void()>& meanwhile = {});
    // Begins reading the folder's names before list() gives the names asked: the entries read
    // until then wait for them. Only after the records the names come from were read.
    void startListing();
    // Whether the listing, when the folder was read, held the name: a file that another settling
    // removed since.
    bool listed(QStringView name) const;
    // From now on every name is asked of the folder itself: a listing read while another process
    // renamed a name may hold neither its old name nor its new one. False when it had no listing.
    bool askAgain() const;
    // The document's lock, tried on its lock file in this folder without waiting (see
    // DocumentHold); `document` is the document's file name, `aside` its set-aside name (a lock
    // on the file itself goes with it there).
    DocumentHold tryLock(QStringView document, QStringView aside) const;
    // This process's hold on the settling of the folder's records (see SettlingHold), shared with
    // any other settling of this process that holds it. When another process holds it now:
    // nothing when `passBy` (the folder is that one's), else no hold (the settling goes beside it,
    // each step found done by the second to come).
    std::optional<SettlingHold> holdSettling(bool passBy) const;
    // A folder whose opening was given up and has still not answered: while it has not, its
    // mount is not asked again by any settling of this process (a thread stays with each asking).
    std::weak_ptr<void> stillAsking() const { return m_abandoned; }
    // Removes the name; true when it is gone.
    bool remove(QStringView name) const;
    // Renames `from` to `to`, which no file may have (a file system without the kernel's flag for
    // that: a link under the new name, then the old name's removal). True when done.
    bool renameToNewName(QStringView from, QStringView to) const;

private:
    struct Opening;
    std::shared_ptr<Opening> m_opening;   // until it has answered
    struct Listing;
    std::unique_ptr<Listing> m_listing;   // from startListing() until list() has it
    std::weak_ptr<void> m_abandoned;       // an opening given up, while its thread waits still
    sys::DoorFolder m_door;                // the folder as the door reached it: every step on its names
    int m_fd = -1;                         // its descriptor, for the looks and the listing
    QString m_why;
    // The names asked of the listing, and whether it held each (kept up with its own renames and
    // removals).
    mutable ListedNames m_names;
    bool m_read = false;
    // When the folder was read, no lock was held on the file itself of any document of it (see
    // sys::DocumentLock::noneHeldOnFiles): tryLock() then opens no file that has no lock file.
    bool m_noLocksOnFiles = false;
    mutable bool m_stale = false;   // a name it held went since
    mutable std::map<std::string, Found, std::less<>> m_looked;   // what find() found since lookAfresh()
    Found look(const char* native, std::string_view nativeName) const;
    // Whether the listing says the name (native) is absent.
    bool listedAbsent(std::string_view name) const;
    // Keeps the listing up with a change of its own: `gone` went, `came` came.
    void changed(std::string_view gone, std::string_view came = {}) const;
    // Whether the listing held the name (native).
    bool listedNative(std::string_view name) const;
};

// The folders of one settling, each opened once and waited for `waitMs` at most: the first folder of
// each mount is asked at once, all mounts together; a mount one of whose folders did not answer is
// not asked again in the settling (its other folders count as not reached), so a stopped share
// holds the settling once, however many of its folders the records name; nor by a later settling
// of this process while the folder it gave up on has not answered.
class Folders {
public:
    // `sites`: the site's folders as a settling on a thread of its own judges them (taken where it
    // was made); without it they are read on this thread when a folder is first judged.
    explicit Folders(int waitMs, std::function<bool()> giveUp = {}, std::optional<SiteFolderList> sites = {});
    // Asks the first folder of each mount among `folders`, and waits for them together.
    void open(const QStringList& folders);
    // The folder, opened now when it was not asked yet (not asked when its mount did not answer).
    RecordFolder& of(const QString& folder);
    // Lets the folder go (its descriptor closed).
    void close(const QString& folder) { m_open.erase(folder); }
    // Whether the folder is one the site keeps documents in (mdlCommon::SiteFolderList), asked once
    // in the settling and only once the folder has answered (opened as of() opens it): a folder that
    // does not answer is NotReached, and nothing is asked of its file system.
    enum class Site { Yes, No, NotReached };
    Site site(const QString& folder);

private:
    QString mountOf(const QString& folder) const;
    // Whether the mount is not to be asked (in this settling, or since an earlier one).
    bool unanswered(const QString& mount);
    void noteSilent(const QString& folder, const RecordFolder& asked);
    int m_waitMs;
    std::function<bool()> m_giveUp;
    QList<sys::Mount> m_mounts;
    std::map<QString, std::unique_ptr<RecordFolder>> m_open;
    std::map<QString, QString> m_silent;   // mount point -> why its folders are not asked
    std::map<QString, bool> m_site;        // folder -> whether it is one of the site's
    std::optional<SiteFolderList> m_sites;  // what that is judged by
};

// The deletes that a settling of this process works on, by token: from its claim until their
// records are forgotten, no other settling of this process acts on one (a pass over all records on
// a thread of its own, and a reader or a delete of one document on the program's thread).
class Claims {
public:
    static Claims& process();
    enum class Took {
        Yes,               // claimed: this settling's until released
        SettledByAnother,  // another settling has settled it and not yet forgotten its records
        HeldByAnother,     // another settling works on it
    };
    // Claims the delete when nobody has it; never waits (a pass that goes on to the next one).
    Took tryTake(const QString& token);
    // Claims the delete, waiting `waitMs` at most while another settling works on it; with
    // `untilForgotten` (a delete of the document, which needs its records gone) also while another
    // has settled it and not yet forgotten its records, which that one is then asked to do soon.
    Took take(const QString& token, bool untilForgotten, int waitMs);
    // What the holder settled of the delete waits for its records to be forgotten.
    void settled(const QString& token);
    void release(const QString& token);
    // The same for many at once (a pass's, once their records are forgotten).
    void release(const std::vector<QString>& tokens);
    // Whether a settling waits for the records of deletes settled and not yet forgotten.
    bool forgetWanted();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // token -> settled. A QHash: a pass asks it of every delete, and the standard map of QString
    // hashes each key it passes in a bucket again to find the bucket's end.
    QHash<QString, bool> m_held;
    int m_waitingForForget = 0;
};

} // namespace mdlCommon::settling
