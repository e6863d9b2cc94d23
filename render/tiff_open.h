#pragma once
// libtiff handles as the engine opens them, without Qt (the drawing helper's TIFF side has none):
// each with its own sink for libtiff's errors (nothing goes to stderr) and a limit on single
// allocations; a file opened for reading through a window; the engine's private tags; and a
// bi-level page decoded into rows the caller holds. Internal; includes tiffio.h.

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace img::detail {

struct TiffClose {
    void operator()(TIFF* t) const noexcept { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

// The errors libtiff gives for one handle. Must outlive the handle. Cleared at the start of each
// operation on the handle, so that what an operation reports is its own. A warning that says data
// was lost counts as an error (decoder_messages.h); other warnings do not count.
struct TiffErrors {
    std::string lastError;   // the last one reported (the nearest to a failure), as libtiff words it
    int errors = 0;
    void clear()
    {
        lastError.clear();
        errors = 0;
    }
    // `fallback`, followed by the last error as its cause.
    std::string text(const std::string& fallback) const
    {
        return lastError.empty() ? fallback : fallback + " (" + lastError + ")";
    }
};

// No position in a file of ours lies beyond this (a BigTIFF of 2^48 bytes); a larger offset read
// from a file is damage.
constexpr std::int64_t kMaxFileBytes = std::int64_t(1) << 48;

// Where a seek of libtiff leads from `pos` in a file of size() bytes; -1 before the start or
// beyond any size a file of ours can have. The offsets come from the file (a damaged one may
// hold any 64-bit value), so nothing here may overflow.
template <typename Size>
std::int64_t seekTarget(std::int64_t pos, Size size, toff_t off, int whence)
{
    if (off > toff_t(kMaxFileBytes) && whence == SEEK_SET)
        return -1;
    const auto delta = static_cast<std::int64_t>(off);
    const std::int64_t base = whence == SEEK_CUR ? pos : whence == SEEK_END ? size() : 0;
    std::int64_t to = 0;
    if (__builtin_add_overflow(base, delta, &to) || to < 0 || to > kMaxFileBytes)
        return -1;
    return to;
}

// libtiff's options for a handle whose errors go to `errors`.
class TiffOpenOptions {
public:
    explicit TiffOpenOptions(TiffErrors& errors);
    ~TiffOpenOptions();
    TiffOpenOptions(const TiffOpenOptions&) = delete;
    TiffOpenOptions& operator=(const TiffOpenOptions&) = delete;
    TIFFOpenOptions* get() const { return m_options; }

private:
    TIFFOpenOptions* m_options;
};

// Registers the private tags 8761 to 8765 as text with libtiff, once per process, before any
// TIFF is opened; the tags as libtiff then knows them.
void registerTiffTagsOnce();
const TIFFFieldInfo* engineTagFields(int* count);

// The drawing helper's: a file opened for reading its pages (`fd`, which stays the caller's), never
// mapped, with few system calls for its directories. The programs read no TIFF file themselves.
TiffHandle openTiffForReading(int fd, const char* name, TiffErrors& errors);

// The current directory's bi-level image, `width` x `height`, decoded into rows of `stride` bytes
// at `bits` (the caller's, cleared first: rows a strip's data did not reach, and the bytes of a
// row past its pixels, are 0), as stored (a set bit is a 1 in the file). False when the
// directory's rows are not of that width or the data is damaged.
bool readBiLevelRows(TIFF* tif, unsigned char* bits, int width, int height, std::ptrdiff_t stride);

} // namespace img::detail
