#pragma once
// The kernel's table of locks (/proc/locks), read to learn that nobody holds a lock on a file of a
// file system without asking each file.

#include <sys/types.h>

namespace sys {

// The byte locked where the lock is on the file itself: far beyond the end of any file, so that no
// read or write of the file meets it (a lock on SMB is mandatory for the bytes it covers).
inline constexpr off_t kFarByte = off_t(1) << 62;

// True when the kernel's table shows, at one moment, no lock on the far byte of any file of the
// file system that holds the folder `folder` (open): only where that file system keeps all its
// locks in this machine's kernel (a local disk or memory, not a share or a user-space mount) and
// this process sees the whole table. False whenever that cannot be known.
bool noFarByteLockOnFileSystemOf(int folder);

// The process that holds a classic (POSIX) write lock on the byte `byte` of the file `path`, as the
// kernel's table shows it at one moment: only where the file's file system keeps its locks in this
// machine's kernel and this process sees the whole table. 0 when none is seen, or that cannot be
// known. The file is not opened (a descriptor of it closed by this process would let go of the
// classic locks this process holds on it).
long long classicWriteLockHolder(const char* path, off_t byte);

} // namespace sys
