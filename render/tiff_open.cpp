#include "render/tiff_open.h"
#include "render/decoder_messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace img::detail {
namespace {

// No single allocation of libtiff may exceed this, whatever a damaged file claims.
constexpr tmsize_t kMaxSingleAlloc = tmsize_t(600) * 1024 * 1024;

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

void noteError(TiffErrors* sink, const char* module, const char* text)
{
    if (!sink)
        return;
    ++sink->errors;
    sink->lastError = module && *module ? std::string(module) + ": " + text : std::string(text);
}

int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    char text[400];
    std::vsnprintf(text, sizeof text, fmt, ap);
    noteError(static_cast<TiffErrors*>(user), module, text);
    return 1;   // handled: the process-wide handler (stderr) is not called
}

// A warning that says rows or data were lost (a strip that ran out, a run past its row) counts
// as an error: libtiff goes on and gives a page that is not the file's. Any other is dropped.
int onWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    char text[400];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (tiffWarningLoss(module ? module : "", text) == DataLoss::Lost)
        noteError(static_cast<TiffErrors*>(user), module, text);
    return 1;
}

int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

// A file read for libtiff through a window. libtiff reads a directory in small pieces at one place
// (its count, its entries, each value kept apart, the next directory's offset), each a seek and a
// read of its own on a plain descriptor; here the small reads are served from a piece of the
// file read at once and a seek only moves a position, while large reads (strips) go straight into
// libtiff's buffer. The file is never mapped: a file cut short by another program gives a read
// error, not a fault.
struct WindowFile {
    static constexpr std::int64_t kWindow = 4 * 1024;
    int fd = -1;
    std::int64_t pos = 0;
    std::int64_t windowAt = 0, windowLength = 0;
    char window[kWindow];
};

WindowFile* win(thandle_t h) { return static_cast<WindowFile*>(h); }

// Up to `n` bytes at `at`, fewer only at the end of the file; -1 on an error before any byte.
std::int64_t readAt(int fd, char* to, std::int64_t n, std::int64_t at)
{
    std::int64_t got = 0;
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
        const std::int64_t got = readAt(f->fd, static_cast<char*>(buf), n, f->pos);
        if (got > 0)
            f->pos += got;
        return tmsize_t(got);
    }
    // Positions are below kMaxFileBytes and n below the window: no sum here overflows.
    if (f->pos < f->windowAt || f->pos + n > f->windowAt + f->windowLength) {
        const std::int64_t got = readAt(f->fd, f->window, WindowFile::kWindow, f->pos);
        f->windowAt = f->pos;
        f->windowLength = std::max<std::int64_t>(got, 0);
        if (got < 0)
            return -1;
    }
    const std::int64_t k = std::min<std::int64_t>(n, f->windowAt + f->windowLength - f->pos);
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

TiffOpenOptions::TiffOpenOptions(TiffErrors& errors) : m_options(TIFFOpenOptionsAlloc())
{
    TIFFOpenOptionsSetMaxSingleMemAlloc(m_options, kMaxSingleAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(m_options, onError, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(m_options, onWarning, &errors);
}

TiffOpenOptions::~TiffOpenOptions() { TIFFOpenOptionsFree(m_options); }

TiffHandle openTiffForReading(int fd, const char* name, TiffErrors& errors)
{
    registerTiffTagsOnce();
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        ++errors.errors;
        errors.lastError = std::strerror(errno);
        return nullptr;
    }
    auto* file = new WindowFile;
    file->fd = own;
    TiffOpenOptions options(errors);
    TIFF* tif = TIFFClientOpenExt(name, "rm", file, windowRead, windowWrite, windowSeek,
                                  windowClose, windowSize, noMap, noUnmap, options.get());
    if (!tif)   // libtiff closes the file only with a handle it made
        windowClose(file);
    return TiffHandle(tif);
}

const TIFFFieldInfo* engineTagFields(int* count)
{
    *count = int(std::size(kFields));
    return kFields;
}

void registerTiffTagsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_parentExtender = TIFFSetTagExtender(extendTags); });
}

bool readBiLevelRows(TIFF* tif, unsigned char* bits, int width, int height, std::ptrdiff_t stride)
{
    const std::ptrdiff_t row = (width + 7) / 8;
    if (TIFFScanlineSize64(tif) != uint64_t(row) || stride < row)
        return false;
    // White first: the rows a decoder did not reach (a strip whose data ends early, reported as
    // lost) keep what the memory held otherwise (another page's rows, another document's).
    std::memset(bits, 0, size_t(stride) * size_t(height));
    if (row == stride && TIFFNumberOfStrips(tif) == 1) {
        const tmsize_t size = tmsize_t(row) * tmsize_t(height);
        return TIFFReadEncodedStrip(tif, 0, bits, size) == size;
    }
    for (int y = 0; y < height; ++y)
        if (TIFFReadScanline(tif, bits + stride * y, uint32_t(y), 0) < 0)
            return false;
    return true;
}

} // namespace img::detail
