#include "platform/image/tiff_memory.h"
#include "platform/image/tiff_io.h"

#include <QFile>

#include <cstdio>
#include <cstring>

namespace img::detail {
namespace {

// No single allocation of libtiff may exceed this, whatever a damaged file claims.
constexpr tmsize_t kMaxSingleAlloc = tmsize_t(600) * 1024 * 1024;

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
    const qint64 at = f->m_pos - f->m_base;
    if (n <= 0 || at < 0 || at >= f->m_bytes.size())
        return 0;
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
    const qint64 at = f->m_pos - f->m_base, end = at + n;
    if (end > f->m_bytes.size()) {
        if (end > f->m_bytes.capacity())
            f->m_bytes.reserve(std::max<qint64>(end, f->m_bytes.capacity() * 3 / 2));
        f->m_bytes.resize(end, '\0');
    }
    std::memcpy(f->m_bytes.data() + at, buf, size_t(n));
    f->m_pos += n;
    return n;
}

toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    MemoryTiff* f = mem(h);
    const auto delta = static_cast<int64_t>(off);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = f->m_pos;
    else if (whence == SEEK_END)
        base = f->m_base + f->m_bytes.size();
    const int64_t to = base + delta;
    if (to < 0)
        return toff_t(-1);
    f->m_pos = to;
    return toff_t(to);
}

int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return toff_t(mem(h)->m_base + mem(h)->m_bytes.size()); }
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

} // namespace

TiffHandle openMemoryTiff(MemoryTiff& file, const char* mode, TiffMessages& messages)
{
    registerTiffTagsOnce();
    Options options(messages);
    return TiffHandle(TIFFClientOpenExt("memory", mode, &file, memRead, memWrite, memSeek, memClose, memSize, memMap,
                                        memUnmap, options.opts));
}

TiffHandle openTiffFile(const QString& path, const char* mode, TiffMessages& messages)
{
    registerTiffTagsOnce();
    Options options(messages);
    return TiffHandle(TIFFOpenExt(QFile::encodeName(path).constData(), mode, options.opts));
}

TiffHandle openTiffDescriptor(int fd, const QString& name, const char* mode, TiffMessages& messages)
{
    registerTiffTagsOnce();
    Options options(messages);
    return TiffHandle(TIFFFdOpenExt(fd, QFile::encodeName(name).constData(), mode, options.opts));
}

} // namespace img::detail
