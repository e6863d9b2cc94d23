#pragma once
// The locks that keep two writers of one file apart, in one program or on workstations that share
// the folder. A lock is an open file description lock (fcntl F_OFD_SETLK, exclusive, on the whole
// file) on a lock file beside the file (sys::lockFileOf: ".quorva~TR000123.TIF~lock") that is
// opened for reading and writing:
// - NFS (v3 through its lock service, v4 in the protocol) and SMB carry byte-range locks to the
//   server, and that is what these are. flock() is only emulated by them there, and an exclusive
//   lock needs a descriptor open for writing on NFS.
// - A byte-range lock on SMB is mandatory: reads and writes of the locked bytes through any other
//   descriptor fail. So the lock is never taken on a file that is then read or written, only on the
//   lock file, which holds nothing but its holder's name (sys::lockHolderText), written by the
//   holder while it holds the lock. Once it is written, the holder also locks one far byte of the
//   lock file for reading in place of writing: a line so marked is its holder's own; any other
//   (an earlier holder's, one a program that is no Quorva program wrote or left) names nobody who
//   holds the lock.
// - Such a lock belongs to the open file, not to the process (as a classic POSIX lock does):
//   closing another descriptor of the file keeps it, and two locks in one process exclude each
//   other.
// Where the folder takes no new file (no write permission), the lock is taken on the file itself,
// on one byte far beyond any file's end, which no read or write touches. A FileLock's lock file
// stays when its holder lets go, for the appends and settings writes that come one after another
// (the next holder opens it again; its content says whose it was last), and the clean-up of the
// folder removes it once that holder is gone and nobody holds it; a DocumentLock removes its lock
// file when it lets go. A file system that takes no locks (NFS without its lock service, say)
// is reported as such, with the folder: a lock that cannot be taken is an error, never skipped.
// A file reached through a symbolic link the door does not follow is not locked: the lock is refused with
// that reason, and no lock file is made. The lock file is opened in the folder as
// sys::resolveFolderOf reached it, and only a regular file is taken. It has the mode of the file
// it guards, never wider: in a private folder nobody else can hold it; the group and others read it
// only where they may write the file. A lock file with another name (a file of elsewhere linked in
// under its name) is locked but never written or given a mode.
// No lock is waited for without an end, and none twice for one holder: every lock is waited for up
// to its limit (lockWaitMs(); a document's rewrite, DocumentLock::kWaitMs), and a lock this
// process waited for in vain is, while its lock file stays as it was, tried once when it is needed
// again and refused at once. A run that meets a lock held for ever waits one limit for it. The
// refusal names the lock file and what is known of its holder, and the wait:
//   "<lock file> is locked: the lock file names process 4711 on computer WS1; waited 30 s"
// where the holder marked the line as its own; else "<lock file> is locked by another process"
// (or "by process N", a classic lock's holder that the system reports) and what the line says
// in brackets: "(the lock file names process 4711 on computer WS1 from before the lock was
// taken)", "(..., which has ended)" for a process of this machine that has, "(the lock file names
// this process, which does not hold it)"; a lock not waited for again ends "; waited 30 s for it
// already". A lock file that exists and cannot be opened is named with its owner and mode.

#include "platform/door/door_folder.h"

#include <QString>
#include <sys/types.h>

namespace sys {

// How long FileLock and PartLock wait for another holder, in milliseconds: kLockWaitMs, or the
// number in the environment variable QUORVA_LOCK_WAIT_MS (tests that hold a lock for ever). Once
// for one holder, as every lock (see above).
constexpr int kLockWaitMs = 30000;
int lockWaitMs();

// A kept lock file in the folder open as `folder`, made when there is none, with the mode `mode`;
// open for reading and writing, or -1 (errno set). An existing one is opened without O_CREAT: in a
// shared folder with the sticky bit, the kernel refuses O_CREAT on another user's file
// (fs.protected_regular) even where the file itself may be written. Only a regular file is taken
// (opened without blocking: a FIFO in its place never waits), and never through a link.
int openLockFile(int folder, const QByteArray& name, mode_t mode);

// An exclusive lock on a file, held from before it is read until after it is replaced (a settings
// file, a page appended to a document, a document written in place). Waits for other holders, up
// to lockWaitMs(). A thread that holds the lock of the same file already (a FileLock or a
// DocumentLock) gets it again at once.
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

// A lock of its own on a part of what a file holds (the output queues of a settings file, say),
// apart from the file's FileLock, which writes of the file keep taking as ever: a holder of the
// part may write the file meanwhile, and writers of other parts of the file never wait for it.
// Its lock file is that of the name `path` + "~" + `part` (".quorva~Quorva.ini~queue~lock"); where
// the folder takes no new file, another far byte of the file itself. Waits for other holders (up
// to lockWaitMs()); one holder at a time, in this process too. Let go when the object goes.
class PartLock {
public:
    PartLock(const QString& path, const QString& part);
    ~PartLock();
    PartLock(const PartLock&) = delete;
    PartLock& operator=(const PartLock&) = delete;
    // False when the lock could not be taken (error() says why).
    bool locked() const { return m_fd >= 0; }
    const QString& error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_noted = false;   // among this process's locks held (on a lock file of its own)
    QString m_error;
};

// The lock a rewrite of a stored document holds, so that two viewers (in one program or on two
// workstations) never rebuild the same document at once; the same lock as the document's FileLock.
// A holder elsewhere is waited for a short while (each step is a round trip on a network share),
// then the lock is refused as busy and the user is to be told. A second DocumentLock of one
// document in one thread is busy too.
class DocumentLock {
public:
    explicit DocumentLock(const QString& document);
    // Taken only when nobody holds it now: busy at once otherwise (a pass over many documents).
    struct NoWait {};
    DocumentLock(const QString& document, NoWait);
    ~DocumentLock();
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

    // False when another holder has the document, or the lock cannot be taken (error()).
    bool locked() const { return m_fd >= 0; }
    bool busy() const { return m_busy; }
    const QString& error() const { return m_error; }
    // When busy: the file locked, its holder as far as it is known, and the wait ("<lock file> is
    // locked: the lock file names process 4711 on computer WS1; waited 2 s").
    const QString& heldBy() const { return m_held; }
    // When busy: the process of this machine that holds it, where the lock file's line names it and
    // its holder marked the line as its own (see above), and it is not gone; 0 when that cannot be
    // told (a holder on another machine, a line left by an earlier holder, a lock on the file itself).
    qint64 holderHere() const { return m_holder; }
    // The lock file of a document.
    static QString lockPath(const QString& document);
    // While locked: the document's folder as the lock reached it through the door, held open, and
    // the document's name there. Steps on the document's files go through it (sys::DoorFolder), so
    // the folder that was checked and locked is the one they change. `linked`: the document's own
    // name was a symbolic link, followed to `name` (in the folder the link leads to).
    const DoorFolder& folder() const { return m_folder; }
    const QString& name() const { return m_name; }
    bool linked() const { return m_linked; }
    // Whether a holder has the lock of the file `name` of the folder open as `folder` on the file
    // itself, as it is taken where the folder takes no new file (then no lock file says so). The
    // lock goes with the file under a new name. False when there is no such file.
    static bool heldOnFile(int folder, const QByteArray& name);
    // Whether no holder has such a lock on any file of the folder open as `folder` now, as far as
    // this machine tells it without opening each file: the folder is on a file system whose every
    // lock is held in this machine's kernel (a local disk's or its memory's: ext2/3/4, XFS, Btrfs,
    // F2FS, tmpfs; never a share's or a user-space mount's), and the kernel's table of locks
    // (/proc/locks, read whole: that of the processes of every namespace, of a share's server
    // for its workstations, of a program of an earlier version) holds none on that byte of a file
    // of its file system. False when that cannot be told (another file system, the table not
    // readable, not whole, or too long for the kernel to give at one moment: some fifty locks on
    // the machine). The table is read each time: a lock taken after it was read is not seen.
    static bool noneHeldOnFiles(int folder);
    // How long a holder elsewhere is waited for, in milliseconds.
    static constexpr int kWaitMs = 2000;

private:
    void take(const QString& document, int waitMs);
    QString m_lockFile;   // removed when the lock is let go; empty when the lock is on the file itself
    QString m_error;
    QString m_held;
    qint64 m_holder = 0;
    int m_fd = -1;
    bool m_busy = false;
    DoorFolder m_folder;
    QString m_name;
    bool m_linked = false;
};

} // namespace sys
