#include "platform/image/fast_append.h"
#include "platform/image/bilevel.h"
#include "platform/image/tiff_chain.h"
#include "platform/image/tiff_memory.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace img::detail {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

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

Status roomForPage(int pages, double work, double pageWork)
{
    if (pages >= kMaxReadPages)
        return Status::fail(Failure::TooLarge, QString("The document already holds %1 pages, as many as a document may").arg(pages));
    if (!(work + pageWork <= kMaxDocumentPixels))   // a sum that is no number is no room
        return Status::fail(Failure::TooLarge, QString("The document's pages already hold as many pixels together as a "
                                                       "document may (%1 million)")
                                                   .arg(kMaxDocumentPixels / 1e6, 0, 'f', 0));
    return Status::success();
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
    double work = 0;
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
    TiffChain chain;
    QString why;
    if (known) {
        order = known->order;
        chain.pages = known->pages;
        chain.work = known->work;
        chain.linkAt = known->linkAt;
    } else {
        // The walk the drawing helper makes as it opens the document: what it refuses to read,
        // this refuses to append to.
        chain = walkTiffChain(fd, size);
        order.little = chain.little;
        if (chain.verdict == TiffChain::Verdict::NotTiff)
            return notPossible("not a TIFF file");
        if (chain.verdict == TiffChain::Verdict::Damaged)
            return {InPlace::Refused, Status::fail(Failure::BadFormat, "The TIFF file is damaged: " + QString::fromStdString(chain.why))};
        if (chain.verdict == TiffChain::Verdict::TooLarge)
            return {InPlace::Refused, Status::fail(Failure::TooLarge, "The document cannot take another page: " + QString::fromStdString(chain.why))};
        if (chain.big)
            return notPossible("not a classic TIFF file");
        if (chain.foreign)
            return notPossible("a field of a type this append does not know");
    }
    if (Status room = roomForPage(chain.pages, chain.work, tiffPageWork(page.page.width, page.page.height)); !room)
        return {InPlace::Refused, room};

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
        g_known.prepend(KnownTiff{*after, order, chain.pages + 1, chain.work + tiffPageWork(page.page.width, page.page.height),
                                  placed.directory + 2 + 12 * qint64(entries), entries});
        if (g_known.size() > 8)
            g_known.removeLast();
    }
    return {InPlace::Appended, Status::success()};
}

} // namespace img::detail
