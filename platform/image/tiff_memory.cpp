/*
 * Lets libtiff work on a buffer in memory as if it were a file, and opens its handles on such a
 * buffer or on a descriptor. libtiff calls the mem functions with the MemoryTiff as its handle;
 * they share its position, which counts from the start of the imagined file, so the base is taken
 * off before the buffer is touched. The last function decodes a bi-level page from either kind of
 * handle.
 */
#include "platform/image/tiff_memory.h"
#include "platform/image/tiff_io.h"
#include "platform/image/bilevel.h"

#include <QFile>

#include <cstring>

namespace img::detail {
namespace {

MemoryTiff* mem(thandle_t h) { return static_cast<MemoryTiff*>(h); }

// Gives what is left when less than n remains: with 100 bytes, base 0 and position 90, a request
// for 20 returns 10. Below the base or at the end it returns 0.
tmsize_t memRead(thandle_t h, void* buf, tmsize_t n)
{
    MemoryTiff* f = mem(h);
    if (n <= 0 || f->m_pos < f->m_base || f->m_pos - f->m_base >= f->m_bytes.size())
        return 0;
    const qint64 at = f->m_pos - f->m_base;
    const qint64 k = std::min<qint64>(n, f->m_bytes.size() - at);
    std::memcpy(buf, f->m_bytes.constData() + at, size_t(k));
    f->m_pos += k;
    return tmsize_t(k);
}

tmsize_t memWrite(thandle_t h, void* buf, tmsize_t n)
{
    MemoryTiff* f = mem(h);
    if (n <= 0)
        return 0;
    if (f->m_pos < f->m_base) {   // the header of a page written for another file
        if (f->m_pos + n > qint64(sizeof f->m_head))
            return 0;
        std::memcpy(f->m_head + f->m_pos, buf, size_t(n));
        f->m_pos += n;
        return n;
    }
    const qint64 at = f->m_pos - f->m_base;
    // Compared by subtraction, so that at + n cannot overflow.
    if (n > kMaxFileBytes - at)   // a position no file of ours reaches (taken from a damaged file)
        return 0;
    const qint64 end = at + n;
    // Capacity grows by at least half, so many small writes do not each copy the buffer: a full
    // 1000 bytes becomes 1500 for one byte more. A gap left by seeking past the end is filled with
    // zeros.
    if (end > f->m_bytes.size()) {
        if (end > f->m_bytes.capacity())
            f->m_bytes.reserve(std::max<qint64>(end, f->m_bytes.capacity() * 3 / 2));
        f->m_bytes.resize(end, '\0');
    }
    std::memcpy(f->m_bytes.data() + at, buf, size_t(n));
    f->m_pos += n;
    return n;
}

// The end is counted with the base, as in memSize(). A refused seek leaves the position as it was.
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    MemoryTiff* f = mem(h);
    const int64_t to = seekTarget(f->m_pos, [f] { return f->m_base + f->m_bytes.size(); }, off, whence);
    if (to < 0)
        return toff_t(-1);
    f->m_pos = to;
    return toff_t(to);
}

// The buffer belongs to the caller and outlives the handle, so there is nothing to close.
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return toff_t(mem(h)->m_base + mem(h)->m_bytes.size()); }
// Returning 0 says the file cannot be mapped, and libtiff reads through memRead() instead.
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

} // namespace

TiffHandle openMemoryTiff(MemoryTiff& file, const char* mode, TiffMessages& messages)
{
    registerTiffTagsOnce();
    TiffOpenOptions options(messages);
    return TiffHandle(TIFFClientOpenExt("memory", mode, &file, memRead, memWrite, memSeek, memClose, memSize, memMap,
                                        memUnmap, options.get()));
}

TiffHandle openTiffDescriptor(int fd, const QString& name, const char* mode, TiffMessages& messages)
{
    registerTiffTagsOnce();
    TiffOpenOptions options(messages);
    return TiffHandle(TIFFFdOpenExt(fd, QFile::encodeName(name).constData(), mode, options.get()));
}

QString tagAttributeName(ttag_t tag) { return QString("TIFF_TAG_%1").arg(tag); }

QImage readBiLevelInto(TIFF* tif, QImage image, bool zeroIsBlack)
{
    if (image.isNull())
        return image;
    // In engine form index 0 is white, so only a page where zero is black needs converting after
    // the decode.
    image.setColorTable(zeroIsBlack ? QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}
                                    : QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)});
    if (!readBiLevelRows(tif, image.bits(), image.width(), image.height(), image.bytesPerLine()))
        return {};
    return zeroIsBlack ? canonicalBiLevel(image) : image;
}

} // namespace img::detail
