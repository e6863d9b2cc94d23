// The copies of settings files in memory and the check that a file is still the one read.

#include "common/settings_cache.h"
#include "platform/door/no_foreign_links.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/settings_parse.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mdlCommon::settings {

namespace {

QHash<QString, std::shared_ptr<const Copy>>& cache()
{
    static QHash<QString, std::shared_ptr<const Copy>> files;
    static const bool resets = [] {
        addProcessStateReset([] {
            QMutexLocker lock(&cacheMutex());
            cache().clear();
        });
        return true;
    }();
    (void)resets;
    return files;
}

FileId idOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

bool before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The file clock's time: file systems stamp their files from the coarse clock.
timespec fileClock()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// Whether a file last changed before `readFrom` (the file clock when its reading began): any
// later change then bears a later time. A change in the same tick may not.
bool settled(const FileId& id, const timespec& readFrom)
{
    return before(id.mtime, readFrom) && before(id.ctime, readFrom);
}

// Why a file of this kind is no settings file; "" when it may be one.
QString unusableReason(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (st.st_size > kSettingsFileLimit)
        return tooLargeReason();
    return {};
}

void remember(const QString& path, std::shared_ptr<Copy> copy)
{
    if (cache().size() >= 64 && !cache().contains(path))
        cache().clear();   // a program uses a handful of settings files: this bounds the rest
    cache().insert(path, std::move(copy));
}

// Reads the whole file (never past the limit + 1 byte); false on a read error.
bool readAll(int fd, qsizetype expected, QByteArray& bytes)
{
    // One byte more than the file holds: its end is seen without growing the buffer. The room
    // serves a rewrite that adds a little.
    reserveRoom(bytes, expected + 1);
    bytes.resize(std::min<qsizetype>(expected + 1, kSettingsFileLimit + 1));
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > kSettingsFileLimit)
                break;
            bytes.resize(std::min<qsizetype>(have * 2 + 4096, kSettingsFileLimit + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        have += n;
    }
    bytes.truncate(have);
    return true;
}

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool FileId::operator==(const FileId& o) const
{
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
        && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
}

QMutex& cacheMutex()
{
    static QMutex m;
    return m;
}

QByteArrayView Copy::body() const
{
    return transcodes() ? QByteArrayView(transcoded) : QByteArrayView(bytes).sliced(bodyStart);
}

const QString& Copy::text() const
{
    if (!decoded) {
        TextForm form;
        decoded = decodeText(bytes, form);
    }
    return *decoded;
}

std::shared_ptr<Copy> copyOf(QByteArray bytes)
{
    auto copy = std::make_shared<Copy>();
    Stored s = storedForm(bytes);
    copy->bytes = std::move(bytes);
    copy->form = s.form;
    copy->utf8 = s.utf8;
    copy->bodyStart = s.bodyStart;
    copy->transcoded = std::move(s.transcoded);
    if (!s.text.isNull())
        copy->decoded = std::move(s.text);
    return copy;
}

QString tooLargeReason() { return QString("it is larger than %1 MB").arg(kSettingsFileLimit >> 20); }

Read load(const QString& path)
{
    Read r;
    const auto unusable = [&](QString reason) {
        r.kind = Read::Unusable;
        r.reason = std::move(reason);
        cache().remove(path);
        return r;
    };
    const QByteArray native = QFile::encodeName(path);
    // What the name is, before anything opens it (a device is never opened).
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        r.kind = errno == ENOENT || errno == ENOTDIR ? Read::Absent : Read::Failed;
        r.reason = QString::fromLocal8Bit(std::strerror(errno));
        cache().remove(path);
        return r;
    }
    if (QString reason = unusableReason(st); !reason.isEmpty())
        return unusable(reason);
    // Opened without waiting (a FIFO put in the file's place meanwhile does not hold the run), then
    // checked again through the descriptor: the open is what makes a network file system tell
    // another machine's change.
    // A link of another user on the way is refused: nothing is read (a write is refused, and
    // named, by the file's lock).
    Descriptor file;
    sys::OpenedFile opened = sys::openNoForeignLinks(path, O_RDONLY | O_NONBLOCK);
    file.fd = opened.fd.release();
    if (file.fd < 0) {
        r.kind = opened.number == ENOENT ? Read::Absent : Read::Failed;
        r.reason = opened.refused || opened.number == 0 ? opened.error : QString::fromLocal8Bit(std::strerror(opened.number));
        return r;
    }
    const timespec readFrom = fileClock();
    if (::fstat(file.fd, &st) != 0) {
        r.kind = Read::Failed;
        r.reason = QString::fromLocal8Bit(std::strerror(errno));
        return r;
    }
    if (QString reason = unusableReason(st); !reason.isEmpty())
        return unusable(reason);
    const FileId id = idOf(st);
    const auto known = cache().constFind(path);
    if (known != cache().cend() && (*known)->trusted && (*known)->id == id) {
        r.kind = Read::Ok;
        r.copy = *known;
        return r;
    }
    // A large file is read into the spare buffer, whose pages are in use already; where the bytes
    // are the same as before, it stays the spare.
    QByteArray bytes = takeSpare(qsizetype(st.st_size));
    if (!readAll(file.fd, qsizetype(st.st_size), bytes)) {
        r.kind = Read::Failed;
        r.reason = QString::fromLocal8Bit(std::strerror(errno));
        return r;
    }
    if (bytes.size() > kSettingsFileLimit)
        return unusable(tooLargeReason());
    r.kind = Read::Ok;
    if (known != cache().cend() && (*known)->bytes == bytes) {
        // The same bytes: the text and the keys already found serve on.
        keepSpare(std::move(bytes));
        auto same = std::const_pointer_cast<Copy>(*known);
        same->id = id;
        same->trusted = settled(id, readFrom);
        r.copy = same;
        return r;
    }
    auto copy = copyOf(std::move(bytes));
    copy->id = id;
    copy->trusted = settled(id, readFrom);
    remember(path, copy);
    r.copy = copy;
    return r;
}

void rememberWritten(const QString& path, QByteArray bytes)
{
    // Still under the file's lock: the file is what was just written, and every writer of this
    // program replaces it under a new inode.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        cache().remove(path);
        return;
    }
    auto copy = copyOf(std::move(bytes));
    copy->id = idOf(st);
    copy->trusted = true;
    remember(path, copy);
}

namespace {

constexpr quintptr kLargePage = quintptr(2) << 20;

void preferLargePages(QByteArray& bytes)
{
    const quintptr from = (quintptr(bytes.data()) + kLargePage - 1) & ~(kLargePage - 1);
    const quintptr to = (quintptr(bytes.data()) + quintptr(bytes.capacity())) & ~(kLargePage - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace

void reserveRoom(QByteArray& bytes, qsizetype size)
{
    if (bytes.capacity() >= size && bytes.isDetached())
        return;
    if (size < qsizetype(kLargePage)) {
        bytes.reserve(size + size / 32);
        return;
    }
    // A buffer that fills large pages reaches past its last large-page boundary: large pages
    // then hold all of it but its start (the pages beyond its end are never touched).
    bytes.reserve(size + size / 32 + qsizetype(kLargePage));
    preferLargePages(bytes);
}

namespace {

QByteArray& spare()
{
    static QByteArray bytes;
    static const bool resets = [] {
        addProcessStateReset([] {
            QMutexLocker lock(&cacheMutex());
            spare() = QByteArray();
        });
        return true;
    }();
    (void)resets;
    return bytes;
}

} // namespace

constexpr qsizetype kSpareFrom = qsizetype(1) << 20;

QByteArray takeSpare(qsizetype size)
{
    return size >= kSpareFrom / 2 ? std::exchange(spare(), QByteArray()) : QByteArray();
}

void keepSpare(QByteArray bytes)
{
    if (bytes.capacity() >= kSpareFrom && bytes.isDetached() && bytes.capacity() > spare().capacity())
        spare() = std::move(bytes);
}

void recycle(std::shared_ptr<const Copy> copy)
{
    if (copy && copy.use_count() == 1)
        keepSpare(std::move(std::const_pointer_cast<Copy>(copy)->bytes));
}

void forget(const QString& path) { cache().remove(path); }

void rememberSpliced(const QString& path, std::shared_ptr<const Copy> copy, const Splice& s)
{
    cache().remove(path);
    const bool alone = copy.use_count() == 1;
    QByteArray bytes = alone ? std::move(std::const_pointer_cast<Copy>(copy)->bytes) : copy->bytes;
    spliceInPlace(bytes, s);
    rememberWritten(path, std::move(bytes));
    const auto now = cache().constFind(path);
    if (!alone || now == cache().cend())
        return;
    Copy& after = *std::const_pointer_cast<Copy>(*now);
    // The same form, so the sections stand where the change moved them.
    if (after.form.code == copy->form.code && after.utf8 == copy->utf8 && after.bodyStart == copy->bodyStart
        && !after.transcodes())
        after.profile = profileAfter(std::move(copy->profile), copy->bodyStart, s);
}

} // namespace mdlCommon::settings
