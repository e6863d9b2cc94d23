#pragma once
// libtiff handles of the engine: each with its own message sink (nothing goes to stderr) and a
// limit on single allocations, on a file or on a buffer in memory. Internal; includes tiffio.h.

#include <QByteArray>
#include <QImage>
#include <QString>

#include "render/tiff_open.h"

#include <memory>
#include <utility>

namespace img::detail {

// The errors libtiff gives for one handle, with the engine's texts.
struct TiffMessages : TiffErrors {
    // `fallback`, followed by the cause: the last error libtiff reported, the one nearest to the
    // failure (earlier ones are often about a field it went on without).
    QString text(const QString& fallback) const
    {
        return lastError.empty() ? fallback : fallback + " (" + QString::fromStdString(lastError) + ")";
    }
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

// The name of a private tag (engineTagFields) among a page's attributes.
QString tagAttributeName(ttag_t tag);

struct TiffPageOut;
// Writes one G4 page (its fields, its page number `index`, its strip) as the next directory of
// `tif`; false when libtiff fails. The page number gives no total (0): a page appended later
// cannot change the pages before it, so every page of a document says the same whichever way
// it was stored.
bool writeTiffPage(TIFF* tif, const TiffPageOut& page, int index);
// libtiff on an open file descriptor, which the handle takes over (closing it closes the file).
TiffHandle openTiffDescriptor(int fd, const QString& name, const char* mode, TiffMessages& messages);

// The current directory's bi-level image of `image`'s size, decoded into `image` (Format_Mono,
// allocated by the caller and not cleared: the decoder writes every row), in engine form. A null
// image when `image` is null or the data is damaged.
QImage readBiLevelInto(TIFF* tif, QImage image, bool zeroIsBlack);

} // namespace img::detail
