#pragma once
// Stored folder texts are kept as given; these helpers find the file they name on this machine.

#include <QString>

namespace sys {

// A network name in either form ("\\server\share\dir\file" or "//server/share/dir/file") becomes
// the path under the local mount of that share (server and share matched without regard to
// case). A share that is not mounted gives a path below kUnmountedShare, which names no file and
// where none can be made, so that every use of it fails as a missing path: "//srv/q" is never
// the local folder "/srv/q". Any other name is returned unchanged.
QString nativePath(const QString& stored);

// The folder below which nativePath puts the names of shares that are not mounted.
inline constexpr char kUnmountedShare[] = "/dev/null/share-not-mounted";

// True for a name in network form: it begins with "\\" or "//".
bool isNetworkName(const QString& name);

// True when both names lead to one existing file (the same device and inode), however they are
// spelled: links, "..", another mount of the same share.
bool sameFile(const QString& a, const QString& b);

// What a path names at one moment (device, inode, size, status change). A file replaced under the
// path (renamed over, or a copy that took its place through another mount) or written to since
// (a page appended in place) compares unequal.
class FileIdentity {
public:
    explicit FileIdentity(const QString& path);
    bool operator==(const FileIdentity& other) const = default;

private:
    bool m_there = false;
    quint64 m_device = 0, m_inode = 0;
    qint64 m_size = 0, m_changed = 0;
};

// The folder of the running program, without a trailing "/": where the kernel says the program
// file is (/proc/self/exe), else where the argument the program was started with
// (setProgramArgument) leads. Needs no application object. "" when neither can be found.
QString programFolder();

// The program's first argument (argv[0]), for programFolder when the kernel cannot say.
void setProgramArgument(const QString& argument0);

} // namespace sys
