#pragma once
// libtiff handles of the engine: each with its own message sink (nothing goes to stderr) and a
// limit on single allocations, on a file or on a buffer in memory. Internal; includes tiffio.h.

#include <QByteArray>
#include <QString>

#include <tiffio.h>

#include <memory>
#include <vector>

namespace img::detail {

struct TiffClose {
    void operator()(TIFF* t) const noexcept { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

// The messages libtiff gives for one handle. Must outlive the handle.
struct TiffMessages {
    QString firstError;
    int errors = 0;
    void clear() { firstError.clear(); errors = 0; }
    // The first error libtiff reported, or `fallback` when it reported none.
    QString text(const QString& fallback) const { return firstError.isEmpty() ? fallback : fallback + " (" + firstError + ")"; }
};

// A TIFF file in memory, read or written through libtiff's client procedures.
class MemoryTiff {
public:
    MemoryTiff() = default;
    explicit MemoryTiff(const QByteArray& bytes) : m_bytes(bytes.begin(), bytes.end()) {}
    void reserve(size_t n) { m_bytes.reserve(n); }
    void rewind() { m_pos = 0; }
    QByteArray takeBytes() const { return QByteArray(m_bytes.data(), qsizetype(m_bytes.size())); }

    std::vector<char> m_bytes;
    uint64_t m_pos = 0;
};

TiffHandle openMemoryTiff(MemoryTiff& file, const char* mode, TiffMessages& messages);
TiffHandle openTiffFile(const QString& path, const char* mode, TiffMessages& messages);

} // namespace img::detail
