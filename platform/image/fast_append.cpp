#include "platform/image/fast_append.h"
#include "platform/image/tiff_memory.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace img::detail {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool readAt(int fd, qint64 offset, qint64 length, QByteArray& store)
{
    if (offset < 0 || length < 0 || length > (qint64(1) << 30))
        return false;
    store.resize(qsizetype(length));
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, store.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray readAt(int fd, qint64 offset, qint64 length)
{
    QByteArray out;
    return readAt(fd, offset, length, out) ? out : QByteArray();
}

bool writeAt(int fd, qint64 offset, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool flushFile(int fd)
{
    while (::fdatasync(fd) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

qint64 fileSize(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

std::optional<FileStamp> stampOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileStamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                     qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

namespace {

InPlaceResult notPossible(const QString& why) { return {InPlace::NotPossible, Status::fail(Failure::BadFormat, why)}; }

// Reads numbers of a classic TIFF in its byte order.
struct Order {
    bool little = true;
    quint16 u16(const char* p) const { return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); }
    quint32 u32(const char* p) const { return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p); }
    QByteArray bytes32(quint32 v) const
    {
        QByteArray out(4, Qt::Uninitialized);
        if (little)
            qToLittleEndian(v, out.data());
        else
            qToBigEndian(v, out.data());
        return out;
    }
};

// Bytes per value of the TIFF field types; 0 for a type the format does not define.
int typeSize(quint16 type)
{
    static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < std::size(sizes) ? sizes[type] : 0;
}

// The most bytes of directories and strip lists a walk reads.
constexpr qint64 kMaxWalkBytes = qint64(256) << 20;

struct Chain {
    int pages = 0;
    qint64 linkAt = 0;   // where the last directory keeps the offset of the next one
};

// Follows the directories of a classic TIFF and checks that everything they point to lies inside
// the file: each directory, every value stored outside its entry, every strip or tile. A file
// that fails any of this is damaged for an append; `why` says how. `foreign` tells a file that
// is not damaged but holds what this walk cannot check (a field of a type it does not know).
bool walkChain(int fd, qint64 size, const Order& order, quint32 first, Chain& chain, QString& why, bool& foreign)
{
    foreign = false;
    // One read for each directory (those of this engine hold about 20 entries). A chain that
    // comes back to a directory it passed never ends, and runs into the limit on pages. The
    // reads are the walk's whole cost, and finding the last directory needs every one of them
    // (each holds the link to the next); the checks of the entries add nothing measurable.
    // Mapping the file costs more (a fault for each directory, which maps its neighbours too),
    // and one large read copies the pages that lie between the directories.
    // What it reads is counted too: a chain of pages up to the limit may still repeat a directory
    // of 65,535 entries or lists of a million strips, and no document of this engine comes near.
    char buffer[320];
    quint32 offset = first;
    qint64 walked = 0;
    while (offset != 0) {
        if (chain.pages >= kMaxPages) {
            why = "its chain of directories does not end, or it holds more pages than a document may";
            return false;
        }
        const qint64 room = std::min<qint64>(size - offset, qint64(sizeof buffer));
        QByteArray large;
        const char* dir = buffer;
        if (room < 6 || ::pread(fd, buffer, size_t(room), off_t(offset)) != ssize_t(room)) {
            why = QString("directory %1 lies outside the file").arg(chain.pages + 1);
            return false;
        }
        const quint16 entries = order.u16(buffer);
        const qint64 dirSize = 2 + 12 * qint64(entries) + 4;
        walked += dirSize;
        if (walked > kMaxWalkBytes) {
            why = "its directories hold more than a document's may";
            return false;
        }
        if (entries == 0 || offset + dirSize > size) {
            why = QString("directory %1 lies outside the file").arg(chain.pages + 1);
            return false;
        }
        if (dirSize > room) {
            large = readAt(fd, offset, dirSize);
            if (large.size() != dirSize) {
                why = QString("directory %1 cannot be read").arg(chain.pages + 1);
                return false;
            }
            dir = large.constData();
        }
        quint64 strips[2] = {0, 0};   // position and length of a page in one strip
        int pieces[2] = {0, 0};
        QByteArray lists[2];          // the positions and lengths of a page in several strips
        quint16 listTypes[2] = {4, 4};
        for (quint16 i = 0; i < entries; ++i) {
            const char* entry = dir + 2 + 12 * i;
            const quint16 tag = order.u16(entry), type = order.u16(entry + 2);
            const quint32 count = order.u32(entry + 4);
            const int unit = typeSize(type);
            if (unit == 0) {   // where its value lies cannot be told; readers pass over it
                why = QString("tag %1 has a type this append does not know").arg(tag);
                foreign = true;
                return false;
            }
            const quint64 length = quint64(count) * quint64(unit);
            const quint64 at = length <= 4 ? quint64(offset) + 2 + 12 * i + 8 : order.u32(entry + 8);
            if (at + length > quint64(size)) {
                why = QString("the value of tag %1 lies outside the file").arg(tag);
                return false;
            }
            // Strip and tile positions and lengths: each piece must lie inside the file too.
            if ((tag == 273 || tag == 279 || tag == 324 || tag == 325) && (type == 3 || type == 4)) {
                const int k = (tag == 273 || tag == 324) ? 0 : 1;
                pieces[k] = int(std::min<quint32>(count, 1000001));
                if (count == 1) {
                    strips[k] = type == 3 ? order.u16(entry + 8) : order.u32(entry + 8);
                    continue;
                }
                if (count > 1000000) {
                    why = QString("tag %1 has too many values").arg(tag);
                    return false;
                }
                walked += qint64(length);
                if (walked > kMaxWalkBytes) {
                    why = "its directories hold more than a document's may";
                    return false;
                }
                const QByteArray values = readAt(fd, qint64(at), qint64(length));
                if (values.size() != qsizetype(length)) {
                    why = QString("the value of tag %1 cannot be read").arg(tag);
                    return false;
                }
                // Several pieces: each checked against its length when both lists are read.
                lists[k] = values;
                listTypes[k] = type;
            }
        }
        if (pieces[0] != pieces[1]) {
            why = QString("page %1 has damaged strips").arg(chain.pages + 1);
            return false;
        }
        if (pieces[0] == 1 && strips[0] + strips[1] > quint64(size)) {
            why = QString("a strip of page %1 lies outside the file").arg(chain.pages + 1);
            return false;
        }
        if (pieces[0] > 1) {
            for (int k = 0; k < pieces[0]; ++k) {
                auto value = [&](const QByteArray& v, quint16 type) {
                    return type == 3 ? quint64(order.u16(v.constData() + 2 * k)) : quint64(order.u32(v.constData() + 4 * k));
                };
                if (value(lists[0], listTypes[0]) + value(lists[1], listTypes[1]) > quint64(size)) {
                    why = QString("a strip of page %1 lies outside the file").arg(chain.pages + 1);
                    return false;
                }
            }
        }
        ++chain.pages;
        chain.linkAt = offset + 2 + 12 * qint64(entries);
        offset = order.u32(dir + 2 + 12 * entries);
    }
    if (chain.pages == 0) {
        why = "it holds no page";
        return false;
    }
    return true;
}

// The page as it will lie in the file from `base` on: its strip, directory and values, with the
// offset of its directory.
struct PlacedPage {
    QByteArray bytes;
    quint32 directory = 0;
};

bool placePage(const TiffPageOut& page, const Order& order, qint64 base, int index, PlacedPage& out, QString& why)
{
    MemoryTiff memory;
    memory.setBase(base);
    memory.reserve(page.page.data.size() + 1024);
    TiffMessages messages;
    {
        TiffHandle tif = openMemoryTiff(memory, order.little ? "wl" : "wb", messages);
        if (!tif || !writeTiffPage(tif.get(), page, index)) {
            why = messages.text("the page cannot be written");
            return false;
        }
    }
    if (messages.errors > 0 || memory.bytes().isEmpty()) {
        why = messages.text("the page cannot be written");
        return false;
    }
    const quint64 end = quint64(base) + quint64(memory.bytes().size());
    if (end > 0xFFFFFFFFull) {
        why = "the file would grow beyond 4 GB";
        return false;
    }
    out.directory = order.u32(memory.head() + 4);
    out.bytes = memory.takeBytes();
    return out.directory >= base && out.directory < end;
}

// The chains of the documents this process appended to last: a scan appends page after page to
// one document, and the file it left needs no walking again while nothing else has written to it
// (same file, size and times, and its last directory still as it was written).
struct KnownTiff {
    FileStamp stamp;
    Order order;
    int pages = 0;
    qint64 linkAt = 0;
    quint16 entries = 0;   // of the last directory, which ends at linkAt + 4

    // The last directory is still the one this process wrote, and still the last.
    bool stillLast(int fd) const
    {
        const qint64 at = linkAt - 2 - 12 * qint64(entries);
        const QByteArray dir = readAt(fd, at, linkAt + 4 - at);
        return dir.size() == linkAt + 4 - at && order.u16(dir.constData()) == entries
            && order.u32(dir.constData() + dir.size() - 4) == 0;
    }
};
std::mutex g_knownMutex;
QList<KnownTiff> g_known;   // the last few, newest first

} // namespace

InPlaceResult appendTiffInPlace(int fd, const TiffPageOut& page)
{
    const qint64 size = fileSize(fd);
    const std::optional<FileStamp> stamp = stampOf(fd);
    std::optional<KnownTiff> known;
    if (stamp) {
        std::lock_guard<std::mutex> guard(g_knownMutex);
        for (qsizetype i = 0; i < g_known.size(); ++i)
            if (g_known[i].stamp.device == stamp->device && g_known[i].stamp.inode == stamp->inode) {
                const KnownTiff k = g_known.takeAt(i);
                if (k.stamp == *stamp && k.stillLast(fd))
                    known = k;
                break;
            }
    }
    Order order;
    Chain chain;
    QString why;
    if (known) {
        order = known->order;
        chain.pages = known->pages;
        chain.linkAt = known->linkAt;
    } else {
        const QByteArray header = size >= 8 ? readAt(fd, 0, 8) : QByteArray();
        order.little = header.startsWith("II");
        if (header.size() != 8 || (!order.little && !header.startsWith("MM")) || order.u16(header.constData() + 2) != 42)
            return notPossible("not a classic TIFF file");
        bool foreign = false;
        if (!walkChain(fd, size, order, order.u32(header.constData() + 4), chain, why, foreign))
            return foreign ? notPossible(why)
                           : InPlaceResult{InPlace::Refused, Status::fail(Failure::BadFormat, "The TIFF file is damaged: " + why)};
    }
    if (chain.pages >= kMaxPages)
        return {InPlace::Refused, Status::fail(Failure::TooLarge, QString("The document already holds %1 pages").arg(chain.pages))};

    // The new bytes go after everything there is, word aligned. The link is four bytes; when they
    // straddle a sector, the new directory goes to a multiple of 65536 so that only the two
    // bytes on one side change, and no moment shows half a link.
    PlacedPage placed;
    qint64 base = (size + 1) & ~qint64(1);
    if (!placePage(page, order, base, chain.pages, placed, why))
        return {InPlace::Refused, Status::fail(Failure::WriteFailed, why)};
    if (chain.linkAt % 512 > 508 && placed.directory % 65536 != 0) {
        base += 65536 - placed.directory % 65536;
        if (!placePage(page, order, base, chain.pages, placed, why) || placed.directory % 65536 != 0)
            return {InPlace::Refused, Status::fail(Failure::WriteFailed, why.isEmpty() ? "the page cannot be placed" : why)};
    }

    const QByteArray data = QByteArray(qsizetype(base - size), '\0') + placed.bytes;
    if (!writeAt(fd, size, data) || !flushFile(fd)) {
        const QString error = systemError();
        if (::ftruncate(fd, size) == 0)   // the unlinked bytes are no part of the document anyway
            flushFile(fd);
        return {InPlace::Refused, Status::fail(Failure::WriteFailed, "The page cannot be written: " + error)};
    }
    if (!writeAt(fd, chain.linkAt, order.bytes32(placed.directory)) || !flushFile(fd))
        return {InPlace::Refused, Status::fail(Failure::WriteFailed, "The page cannot be linked: " + systemError())};

    const quint16 entries = order.u16(placed.bytes.constData() + (placed.directory - base));
    if (const std::optional<FileStamp> after = stampOf(fd)) {
        std::lock_guard<std::mutex> guard(g_knownMutex);
        g_known.prepend(KnownTiff{*after, order, chain.pages + 1, placed.directory + 2 + 12 * qint64(entries), entries});
        if (g_known.size() > 8)
            g_known.removeLast();
    }
    return {InPlace::Appended, Status::success()};
}

} // namespace img::detail
