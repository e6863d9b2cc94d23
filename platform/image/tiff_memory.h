#pragma once
// libtiff handles of the engine: each with its own message sink (nothing goes to stderr) and a
// limit on single allocations, on a file or on a buffer in memory. Internal; includes tiffio.h.

#include <QByteArray>
#include <QString>

#include <tiffio.h>

#include <memory>
#include <utility>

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
    explicit MemoryTiff(const QByteArray& bytes) : m_bytes(bytes) {}
    void reserve(qsizetype n) { m_bytes.reserve(n); }
    void rewind() { m_pos = 0; }
    QByteArray& bytes() { return m_bytes; }
    QByteArray takeBytes() { return std::exchange(m_bytes, {}); }

    QByteArray m_bytes;
    qint64 m_pos = 0;
};

TiffHandle openMemoryTiff(MemoryTiff& file, const char* mode, TiffMessages& messages);

struct TiffPageOut;
// Writes one G4 page (its fields, its page number `index` of `total`, its strip) as the next
// directory of `tif`; false when libtiff fails.
bool writeTiffPage(TIFF* tif, const TiffPageOut& page, int index, int total);
TiffHandle openTiffFile(const QString& path, const char* mode, TiffMessages& messages);

} // namespace img::detail
