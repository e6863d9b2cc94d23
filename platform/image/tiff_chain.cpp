#include "platform/image/tiff_chain.h"
#include "platform/image/bilevel.h"

#include <QByteArray>
#include <QtEndian>

#include <cerrno>
#include <unordered_set>
#include <unistd.h>

namespace img::detail {

double tiffPageWork(double width, double height) { return width * height + kLeastDecodePixels; }

namespace {

// Numbers of the file in its byte order.
struct Order {
    bool little = true;
    quint16 u16(const char* p) const { return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); }
    quint32 u32(const char* p) const { return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p); }
    quint64 u64(const char* p) const { return little ? qFromLittleEndian<quint64>(p) : qFromBigEndian<quint64>(p); }
};

// Bytes per value of the TIFF field types; 0 for a type the format does not define.
int typeSize(quint16 type)
{
    static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    return type < std::size(sizes) ? sizes[type] : 0;
}

// The most entries a directory may hold (libtiff reads no directory of more), and the most
// bytes of directories and strip lists a walk reads.
constexpr quint64 kMaxEntries = 4096;
constexpr qint64 kMaxWalkBytes = qint64(256) << 20;
constexpr quint64 kMaxPieces = 1'000'000;

struct Walk {
    int fd;
    quint64 size;
    Order order;
    bool big;
    TiffChain& chain;
    qint64 walked = 0;
    QByteArray dir, values[2];

    bool damaged(const QString& why)
    {
        chain.verdict = TiffChain::Verdict::Damaged;
        chain.why = why;
        return false;
    }
    bool count(qint64 bytes)
    {
        walked += bytes;
        return walked <= kMaxWalkBytes || damaged("its directories hold more than a document's may");
    }

    // The directory at `offset` (page `page`, counted from 1) checked; its link in `next`.
    bool directory(quint64 offset, int page, quint64& next)
    {
        const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, linkBytes = big ? 8 : 4, inline_ = big ? 8 : 4;
        const QString where = QString("the directory of page %1").arg(page);
        if (offset >= size || size - offset < quint64(countBytes + linkBytes))
            return damaged(where + " lies outside the file");
        // One read for each directory (those of this engine hold about 20 entries); a larger one
        // is read again whole. The reads are the walk's whole cost: finding the last directory
        // needs every one of them, and the checks of the entries add nothing measurable.
        const qint64 room = qint64(std::min<quint64>(size - offset, 320));
        if (!readAt(fd, qint64(offset), room, dir))
            return damaged(where + " cannot be read");
        const quint64 entries = big ? order.u64(dir.constData()) : order.u16(dir.constData());
        if (entries == 0 || entries > kMaxEntries)
            return damaged(where + (entries == 0 ? " is empty" : " holds more entries than any page has"));
        const quint64 dirSize = quint64(countBytes) + quint64(entryBytes) * entries + quint64(linkBytes);
        if (dirSize > size - offset)
            return damaged(where + " lies outside the file");
        if (!count(qint64(dirSize)))
            return false;
        if (qint64(dirSize) > room && !readAt(fd, qint64(offset), qint64(dirSize), dir))
            return damaged(where + " cannot be read");
        quint64 pieces[2] = {0, 0};
        quint16 types[2] = {0, 0};
        bool hasLength = false;
        quint64 width = 0, height = 0;
        for (quint64 i = 0; i < entries; ++i) {
            const char* entry = dir.constData() + countBytes + entryBytes * i;
            const quint16 tag = order.u16(entry), type = order.u16(entry + 2);
            const quint64 n = big ? order.u64(entry + 4) : order.u32(entry + 4);
            const char* value = entry + (big ? 12 : 8);
            const int unit = typeSize(type);
            if (unit == 0) {   // readers pass over it; where its value lies cannot be told
                chain.foreign = true;
                continue;
            }
            if (n > size)   // no value of more items than the file has bytes fits in it
                return damaged(QString("the value of tag %1 of page %2 lies outside the file").arg(tag).arg(page));
            const quint64 length = n * quint64(unit);
            const quint64 at = length <= quint64(inline_) ? offset + quint64(value - dir.constData())
                                                          : (big ? order.u64(value) : order.u32(value));
            if (at > size || length > size - at)
                return damaged(QString("the value of tag %1 of page %2 lies outside the file").arg(tag).arg(page));
            auto number = [&](const char* p, quint16 t) {
                return t == 3 ? quint64(order.u16(p)) : t == 4 ? quint64(order.u32(p)) : order.u64(p);
            };
            const bool integer = type == 3 || type == 4 || type == 16;
            if ((tag == 256 || tag == 257) && integer && n >= 1) {
                (tag == 256 ? width : height) = number(value, type);
                hasLength = hasLength || tag == 257;
            }
            if ((tag == 273 || tag == 279 || tag == 324 || tag == 325) && integer) {
                const int k = (tag == 273 || tag == 324) ? 0 : 1;
                if (n > kMaxPieces)
                    return damaged(QString("tag %1 of page %2 has too many values").arg(tag).arg(page));
                pieces[k] = n;
                types[k] = type;
                if (length <= quint64(inline_)) {
                    values[k] = QByteArray(value, qsizetype(length));
                } else {
                    if (!count(qint64(length)))
                        return false;
                    if (!readAt(fd, qint64(at), qint64(length), values[k]))
                        return damaged(QString("the value of tag %1 of page %2 cannot be read").arg(tag).arg(page));
                }
            }
        }
        if (!hasLength || width == 0 || height == 0)
            return damaged(QString("page %1 has no size").arg(page));
        if (pieces[0] == 0 || pieces[0] != pieces[1])
            return damaged(QString("page %1 has damaged strips").arg(page));
        auto piece = [&](int k, quint64 i) {
            const char* p = values[k].constData();
            return types[k] == 3 ? quint64(order.u16(p + 2 * i)) : types[k] == 4 ? quint64(order.u32(p + 4 * i)) : order.u64(p + 8 * i);
        };
        for (quint64 i = 0; i < pieces[0]; ++i) {
            const quint64 at = piece(0, i), length = piece(1, i);
            if (at > size || length > size - at)
                return damaged(QString("a strip of page %1 lies outside the file").arg(page));
        }
        chain.work += tiffPageWork(double(width), double(height));
        chain.linkAt = qint64(offset + dirSize) - linkBytes;
        const char* link = dir.constData() + dirSize - linkBytes;
        next = big ? order.u64(link) : order.u32(link);
        return true;
    }
};

} // namespace

bool readAt(int fd, qint64 offset, qint64 length, QByteArray& out)
{
    if (offset < 0 || length < 0 || length > (qint64(1) << 30))
        return false;
    out.resize(qsizetype(length));
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

TiffChain walkTiffChain(int fd, qint64 size)
{
    TiffChain chain;
    QByteArray header;
    if (size < 8 || !readAt(fd, 0, std::min<qint64>(size, 16), header))
        return chain;
    Order order;
    order.little = header.startsWith("II");
    if (!order.little && !header.startsWith("MM"))
        return chain;
    const quint16 version = order.u16(header.constData() + 2);
    if (version != 42 && version != 43)
        return chain;
    chain.little = order.little;
    chain.big = version == 43;
    chain.verdict = TiffChain::Verdict::Whole;
    if (chain.big && (header.size() < 16 || order.u16(header.constData() + 4) != 8 || order.u16(header.constData() + 6) != 0)) {
        chain.verdict = TiffChain::Verdict::Damaged;
        chain.why = "its header is damaged";
        return chain;
    }
    Walk walk{fd, quint64(size), order, chain.big, chain};
    quint64 offset = chain.big ? order.u64(header.constData() + 8) : order.u32(header.constData() + 4);
    // A chain that comes back to a directory it passed never ends.
    std::unordered_set<quint64> seen;
    while (offset != 0) {
        if (chain.pages >= kMaxReadPages) {
            chain.verdict = TiffChain::Verdict::TooLarge;
            chain.why = QString("the document holds more than %1 pages").arg(kMaxReadPages);
            return chain;
        }
        if (!seen.insert(offset).second) {
            chain.verdict = TiffChain::Verdict::Damaged;
            chain.why = QString("its chain of directories runs in a loop after page %1").arg(chain.pages);
            return chain;
        }
        quint64 next = 0;
        if (!walk.directory(offset, chain.pages + 1, next))
            return chain;
        ++chain.pages;
        offset = next;
    }
    if (chain.pages == 0) {
        chain.verdict = TiffChain::Verdict::Damaged;
        chain.why = "it holds no page";
    }
    return chain;
}

} // namespace img::detail
