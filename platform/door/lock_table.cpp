// The kernel's table of locks: whether any lock on a file's far byte is held on a file system.

#include "platform/door/lock_table.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sys {
namespace {

// Whether the file system keeps every lock of its files in this machine's kernel: a local disk's
// or its memory's. A share's locks are its server's; a user-space mount's are its program's to
// pass on or keep (and one program's mount of a folder is another path to its files).
bool locksAllHere(unsigned long type)
{
    switch (type) {
    case EXT4_SUPER_MAGIC:   // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// The whole of a file of /proc (read until its end); nullopt when it cannot be read.
std::optional<std::string> procText(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0 ? std::optional(text) : std::nullopt;
        }
        text.append(chunk, size_t(n));
    }
}

// The kernel's table of locks (/proc/locks) as it stood at one moment; nullopt when it cannot be
// had so. The kernel makes the table a page at a time, and locks come and go between two pages:
// one that went from the part already read moves the rest up, and the line that stood first on the
// next page is read by nobody. So the table counts only when one read gives it and the next gives
// nothing, and the piece ended short of half a page: a piece ends early also where the next lock's
// lines would not fit in the page, and one lock's lines fill half a page only with a crowd of
// waiters on it.
std::optional<std::string> lockTable()
{
    const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const size_t page = size_t(std::max(::sysconf(_SC_PAGESIZE), 4096L));
    std::string text(2 * page, '\0');
    ssize_t n = 0, after = -1;
    do
        n = ::read(fd, text.data(), text.size());
    while (n < 0 && errno == EINTR);
    if (n >= 0 && size_t(n) < page / 2) {
        char more = 0;
        do
            after = ::read(fd, &more, 1);
        while (after < 0 && errno == EINTR);
    }
    ::close(fd);
    if (after != 0)
        return std::nullopt;
    text.resize(size_t(n));
    return text;
}

// Whether /proc/locks shows every lock: the kernel leaves out a classic lock of a process that
// this /proc's process namespace does not see (a share's server on the machine that holds the
// container, say). Only the machine's own namespace sees the kernel's threads, of which process
// 2 is one there.
bool lockTableWhole()
{
    static const bool whole = [] {
        const std::optional<std::string> stat = procText("/proc/2/stat");
        const size_t name = stat ? stat->rfind(')') : std::string::npos;
        // After the name: the state, five numbers, and the flags.
        unsigned long flags = 0;
        if (name == std::string::npos || std::sscanf(stat->c_str() + name + 1, " %*c %*d %*d %*d %*d %*d %lu", &flags) != 1)
            return false;
        constexpr unsigned long kKernelThread = 0x00200000;   // PF_KTHREAD
        return (flags & kKernelThread) != 0;
    }();
    return whole;
}

// The words of a line of /proc/locks, without a waiter's "->": eight for a lock, else fewer or
// more.
int lineWords(std::string_view line, std::string_view (&words)[9])
{
    int count = 0;
    while (count < 9) {
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        if (line.empty())
            break;
        const size_t end = std::min(line.find(' '), line.size());
        if (line.substr(0, end) != "->")
            words[count++] = line.substr(0, end);
        line.remove_prefix(end);
    }
    return count;
}

bool number(std::string_view text, int base, unsigned long long& value)
{
    return std::from_chars(text.data(), text.data() + text.size(), value, base).ec == std::errc();
}

// The device (major, minor) and inode of a line's "08:01:1234".
bool lineFile(std::string_view file, unsigned long long& major, unsigned long long& minor, unsigned long long& inode)
{
    const size_t first = file.find(':'), second = first == std::string_view::npos ? first : file.find(':', first + 1);
    return second != std::string_view::npos && number(file.substr(0, first), 16, major)
           && number(file.substr(first + 1, second - first - 1), 16, minor) && number(file.substr(second + 1), 10, inode);
}

// Whether a line of /proc/locks ("1: OFDLCK ADVISORY  WRITE -1 08:01:1234 4611686018427387904
// 4611686018427387904", a waiter's with "->" after the number) may be a lock on the far byte of a
// file of the device `major`:`minor` (any device for `anyDevice`): a classic or open file
// description lock, of any holder, that covers the byte. A lock file's mark of its line (a read
// lock on that byte alone, see kLineMark) is none. A line that cannot be read may be one.
bool farByteLine(std::string_view line, unsigned major, unsigned minor, bool anyDevice)
{
    std::string_view words[9];
    const int count = lineWords(line, words);
    if (count == 0)
        return false;
    if (count != 8)
        return true;
    if (words[1] != "POSIX" && words[1] != "OFDLCK")
        return false;   // flock() locks, leases, delegations: apart from byte-range locks
    unsigned long long fileMajor = 0, fileMinor = 0, inode = 0, start = 0, end = 0;
    if (!lineFile(words[5], fileMajor, fileMinor, inode) || !number(words[6], 10, start)
        || (words[7] != "EOF" && !number(words[7], 10, end)))
        return true;
    if (!anyDevice && (fileMajor != major || fileMinor != minor))
        return false;
    const auto far = static_cast<unsigned long long>(kFarByte);
    const bool covers = start <= far && (words[7] == "EOF" || end >= far);
    const bool lineMark = words[3] == "READ" && start == far && end == far;
    return covers && !lineMark;
}

} // namespace

bool noFarByteLockOnFileSystemOf(int folder)
{
    struct statfs fs {};
    struct stat st {};
    if (::fstatfs(folder, &fs) != 0 || ::fstat(folder, &st) != 0)
        return false;
    const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xffffffffUL;
    if (!locksAllHere(type) || !lockTableWhole())
        return false;
    const std::optional<std::string> table = lockTable();
    if (!table)
        return false;
    // Btrfs shows each subvolume's files with a device number of its own, and the table the file
    // system's: any device's lock counts.
    const bool anyDevice = type == BTRFS_SUPER_MAGIC;
    const std::string_view text = *table;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (farByteLine(text.substr(at, end - at), ::major(st.st_dev), ::minor(st.st_dev), anyDevice))
            return false;
        at = end + 1;
    }
    return true;
}

long long classicWriteLockHolder(const char* path, off_t byte)
{
    struct statfs fs {};
    struct stat st {};
    if (::statfs(path, &fs) != 0 || ::stat(path, &st) != 0)
        return 0;
    const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xffffffffUL;
    if (!locksAllHere(type) || !lockTableWhole())
        return 0;
    const std::optional<std::string> table = lockTable();
    if (!table)
        return 0;
    const bool anyDevice = type == BTRFS_SUPER_MAGIC;   // as above
    const std::string_view text = *table;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        std::string_view words[9];
        unsigned long long major = 0, minor = 0, inode = 0, pid = 0, first = 0, last = 0;
        // A waiter's line ("1: -> POSIX ...") holds nothing.
        if (line.find("->") != std::string_view::npos || lineWords(line, words) != 8 || words[1] != "POSIX"
            || words[3] != "WRITE" || !number(words[4], 10, pid) || !lineFile(words[5], major, minor, inode)
            || !number(words[6], 10, first) || (words[7] != "EOF" && !number(words[7], 10, last)))
            continue;
        const bool sameFile = inode == st.st_ino && (anyDevice || (major == ::major(st.st_dev) && minor == ::minor(st.st_dev)));
        const auto wanted = static_cast<unsigned long long>(byte);
        if (sameFile && pid > 0 && first <= wanted && (words[7] == "EOF" || last >= wanted))
            return static_cast<long long>(pid);
    }
    return 0;
}

} // namespace sys
