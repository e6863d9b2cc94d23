#pragma once
// libtiff handles of the engine: each with its own message sink (nothing goes to stderr) and a
// limit on single allocations, on a file or on a buffer in memory. Internal; includes tiffio.h.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <tiffio.h>

#include <memory>
#include <utility>

namespace img::detail {

struct TiffClose {
    void operator()(TIFF* t) const noexcept { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

// The messages libtiff gives for one handle. Must outlive the handle. Cleared at the start of
// each operation on the handle, so that what an operation reports is its own.
struct TiffMessages {
    QString lastError;
    int errors = 0;
    void clear() { lastError.clear(); errors = 0; }
    // `fallback`, followed by the cause: the last error libtiff reported, the one nearest to the
    // failure (earlier ones are often about a field it went on without). Warnings never count.
    QString text(const QString& fallback) const { return lastError.isEmpty() ? fallback : fallback + " (" + lastError + ")"; }
};

// A TIFF file in memory, read or written through libtiff's client procedures.
//
// With a base, the buffer stands for the bytes of a file from that offset on: what libtiff
// writes there gets the file's offsets, so a page written into it can be appended to that file
// as it is. Only the 8 bytes of a new file's header may be written below the base; they are
// kept in head() (bytes 4..7 then give the offset of the first directory written).
class MemoryTiff {
public:
    MemoryTiff() = default;
    explicit MemoryTiff(const QByteArray& bytes) : m_bytes(bytes) {}
    void reserve(qsizetype n) { m_bytes.reserve(n); }
    void rewind() { m_pos = 0; }
    void setBase(qint64 base) { m_base = m_pos = base; }
    QByteArray& bytes() { return m_bytes; }
    QByteArray takeBytes() { return std::exchange(m_bytes, {}); }
    const char* head() const { return m_head; }

    QByteArray m_bytes;
    qint64 m_pos = 0;
    qint64 m_base = 0;
    char m_head[8] = {};
};

TiffHandle openMemoryTiff(MemoryTiff& file, const char* mode, TiffMessages& messages);

// The private tags 8761 to 8765 (text), as libtiff knows them once registerTiffTagsOnce ran; and
// the name of such a tag among a page's attributes.
const TIFFFieldInfo* engineTagFields(int* count);
QString tagAttributeName(ttag_t tag);

struct TiffPageOut;
// Writes one G4 page (its fields, its page number `index`, its strip) as the next directory of
// `tif`; false when libtiff fails. The page number gives no total (0): a page appended later
// cannot change the pages before it, so every page of a document says the same whichever way
// it was stored.
bool writeTiffPage(TIFF* tif, const TiffPageOut& page, int index);
// The drawing helper's: a file opened for reading its pages (`fd`, which stays the caller's), never
// mapped, with few system calls for its directories. The programs read no TIFF file themselves.
TiffHandle openTiffForReading(int fd, const QString& name, TiffMessages& messages);
// libtiff on an open file descriptor, which the handle takes over (closing it closes the file).
TiffHandle openTiffDescriptor(int fd, const QString& name, const char* mode, TiffMessages& messages);

// The current directory's bi-level image of `image`'s size, decoded into `image` (Format_Mono,
// allocated by the caller and not cleared: the decoder writes every row), in engine form. A null
// image when `image` is null or the data is damaged.
QImage readBiLevelInto(TIFF* tif, QImage image, bool zeroIsBlack);

} // namespace img::detail
