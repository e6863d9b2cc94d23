#include "platform/image/tiff_memory.h"
#include "platform/image/tiff_io.h"
#include "platform/image/bilevel.h"

#include <QFile>

#include <cerrno>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace img::detail {
namespace {

// No single allocation of libtiff may exceed this, whatever a damaged file claims.
constexpr tmsize_t kMaxSingleAlloc = tmsize_t(600) * 1024 * 1024;
// No position in a file of ours lies beyond this (a BigTIFF of 2^48 bytes); a larger offset read
// from a file is damage.
constexpr int64_t kMaxFileBytes = int64_t(1) << 48;

// Names libtiff shows for the private tags in its own messages.
const TIFFFieldInfo kFields[] = {
    {8761, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("HeatNumbers")},
    {8762, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("PartNumbers")},
    {8763, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("PurchaseOrder")},
    {8764, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("VendorName")},
    {8765, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("ManufacturerName")},
};

TIFFExtendProc g_parentExtender = nullptr;

void extendTags(TIFF* tif)
{
    TIFFMergeFieldInfo(tif, kFields, int(std::size(kFields)));
    if (g_parentExtender)
        g_parentExtender(tif);
}

int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* sink = static_cast<TiffMessages*>(user);
    if (sink) {
        ++sink->errors;
        char buf[400];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        sink->lastError = (module && *module ? QString::fromLocal8Bit(module) + ": " : QString()) + QString::fromLocal8Bit(buf);
    }
    return 1;   // handled: the process-wide handler (stderr) is not called
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Options {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    explicit Options(TiffMessages& messages)
    {
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxSingleAlloc);
        TIFFOpenOptionsSetErrorHandlerExtR(opts, onError, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, onWarning, &messages);
    }
    ~Options() { TIFFOpenOptionsFree(opts); }
};

MemoryTiff* mem(thandle_t h) { return static_cast<MemoryTiff*>(h); }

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
    if (n > kMaxFileBytes - at)   // a position no file of ours reaches (taken from a damaged file)
        return 0;
    const qint64 end = at + n;
    if (end > f->m_bytes.size()) {
        if (end > f->m_bytes.capacity())
            f->m_bytes.reserve(std::max<qint64>(end, f->m_bytes.capacity() * 3 / 2));
        f->m_bytes.resize(end, '\0');
    }
    std::memcpy(f->m_bytes.data() + at, buf, size_t(n));
    f->m_pos += n;
    return n;
}

// Where a seek of libtiff leads from `pos` in a file of size() bytes; -1 before the start or
// beyond any size a file of ours can have. The offsets come from the file (a damaged one may
// hold any 64-bit value), so nothing here may overflow.
template <typename Size>
int64_t seekTarget(int64_t pos, Size size, toff_t off, int whence)
{
    if (off > toff_t(kMaxFileBytes) && whence == SEEK_SET)
        return -1;
    const auto delta = static_cast<int64_t>(off);
    const int64_t base = whence == SEEK_CUR ? pos : whence == SEEK_END ? size() : 0;
    int64_t to = 0;
    if (__builtin_add_overflow(base, delta, &to) || to < 0 || to > kMaxFileBytes)
        return -1;
    return to;
}

toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    MemoryTiff* f = mem(h);
    const int64_t to = seekTarget(f->m_pos, [f] { return f->m_base + f->m_bytes.size(); }, off, whence);
    if (to < 0)
        return toff_t(-1);
    f->m_pos = to;
    return toff_t(to);
}

int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return toff_t(mem(h)->m_base + mem(h)->m_bytes.size()); }
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

// A file read for libtiff through a window. libtiff reads a directory in small pieces at one place
// (its count, its entries, each value kept apart, the next directory's offset), each a seek and a
// read of its own on a plain descriptor; here the small reads are served from a piece of the
// file read at once and a seek only moves a position, while large reads (strips) go straight into
// libtiff's buffer. The file is never mapped: a file cut short by another program gives a read
// error, not a fault.
struct WindowFile {
    static constexpr qint64 kWindow = 4 * 1024;
    int fd = -1;
    qint64 pos = 0;
    qint64 windowAt = 0, windowLength = 0;
    char window[kWindow];
};

WindowFile* win(thandle_t h) { return static_cast<WindowFile*>(h); }

// Up to `n` bytes at `at`, fewer only at the end of the file; -1 on an error before any byte.
qint64 readAt(int fd, char* to, qint64 n, qint64 at)
{
    qint64 got = 0;
    while (got < n) {
        const ssize_t k = ::pread(fd, to + got, size_t(n - got), off_t(at + got));
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0)
            return got > 0 ? got : -1;
        if (k == 0)
            break;
        got += k;
    }
    return got;
}

tmsize_t windowRead(thandle_t h, void* buf, tmsize_t n)
{
    WindowFile* f = win(h);
    if (n <= 0 || f->pos < 0 || f->pos >= kMaxFileBytes)
        return 0;
    if (n >= WindowFile::kWindow) {
        const qint64 got = readAt(f->fd, static_cast<char*>(buf), n, f->pos);
        if (got > 0)
            f->pos += got;
        return tmsize_t(got);
    }
    // Positions are below kMaxFileBytes and n below the window: no sum here overflows.
    if (f->pos < f->windowAt || f->pos + n > f->windowAt + f->windowLength) {
        const qint64 got = readAt(f->fd, f->window, WindowFile::kWindow, f->pos);
        f->windowAt = f->pos;
        f->windowLength = std::max<qint64>(got, 0);
        if (got < 0)
            return -1;
    }
    const qint64 k = std::min<qint64>(n, f->windowAt + f->windowLength - f->pos);
    if (k <= 0)
        return 0;
    std::memcpy(buf, f->window + (f->pos - f->windowAt), size_t(k));
    f->pos += k;
    return tmsize_t(k);
}

tmsize_t windowWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t windowSize(thandle_t h)
{
    struct stat st {};
    return ::fstat(win(h)->fd, &st) == 0 ? toff_t(st.st_size) : 0;
}

toff_t windowSeek(thandle_t h, toff_t off, int whence)
{
    WindowFile* f = win(h);
    const int64_t to = seekTarget(f->pos, [h] { return int64_t(windowSize(h)); }, off, whence);
    if (to < 0)
        return toff_t(-1);
    f->pos = to;
    return toff_t(to);
}

int windowClose(thandle_t h)
{
    const int r = ::close(win(h)->fd);
    delete win(h);
    return r;
}

} // namespace

TiffHandle openMemoryTiff(MemoryTiff& file, const char* mode, TiffMessages& messages)
{
    registerTiffTagsOnce();
    Options options(messages);
    return TiffHandle(TIFFClientOpenExt("memory", mode, &file, memRead, memWrite, memSeek, memClose, memSize, memMap,
                                        memUnmap, options.opts));
}

TiffHandle openTiffForReading(int fd, const QString& name, TiffMessages& messages)
{
    registerTiffTagsOnce();
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        ++messages.errors;
        messages.lastError = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    auto* file = new WindowFile;
    file->fd = own;
    Options options(messages);
    TIFF* tif = TIFFClientOpenExt(QFile::encodeName(name).constData(), "rm", file, windowRead, windowWrite, windowSeek,
                                  windowClose, windowSize, memMap, memUnmap, options.opts);
    if (!tif)   // libtiff closes the file only with a handle it made
        windowClose(file);
    return TiffHandle(tif);
}

TiffHandle openTiffDescriptor(int fd, const QString& name, const char* mode, TiffMessages& messages)
{
    registerTiffTagsOnce();
    Options options(messages);
    return TiffHandle(TIFFFdOpenExt(fd, QFile::encodeName(name).constData(), mode, options.opts));
}

const TIFFFieldInfo* engineTagFields(int* count)
{
    *count = int(std::size(kFields));
    return kFields;
}

QString tagAttributeName(ttag_t tag) { return QString("TIFF_TAG_%1").arg(tag); }

void registerTiffTagsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_parentExtender = TIFFSetTagExtender(extendTags); });
}

QImage readBiLevelInto(TIFF* tif, QImage image, bool zeroIsBlack)
{
    if (image.isNull())
        return image;
    image.setColorTable(zeroIsBlack ? QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}
                                    : QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const qsizetype row = packedRowBytes(image.width()), stride = image.bytesPerLine();
    if (TIFFScanlineSize64(tif) != uint64_t(row))
        return {};
    if (row == stride && TIFFNumberOfStrips(tif) == 1) {
        const tmsize_t size = tmsize_t(row) * tmsize_t(image.height());
        if (TIFFReadEncodedStrip(tif, 0, image.bits(), size) != size)
            return {};
    } else {
        for (int y = 0; y < image.height(); ++y) {
            uchar* line = image.scanLine(y);
            if (TIFFReadScanline(tif, line, uint32_t(y), 0) < 0)
                return {};
            std::memset(line + row, 0, size_t(stride - row));
        }
    }
    return zeroIsBlack ? canonicalBiLevel(image) : image;
}

} // namespace img::detail
