#pragma once
// The next page of a TIFF document read in order, decoded ahead on a thread of its own
// (tiff_read_ahead.cpp), and what the drawing helper's TIFF side decodes a page with: its handle
// on the document, the layout of a page of the engine's stored form, the decoding of a bi-level
// page. Internal to quorva-render.

#include "platform/image/page_limits.h"
#include "render/tiff_open.h"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <pthread.h>

namespace img::detail {

// A page is decoded ahead only when it is this small at most (decoded, and as stored): the helper
// runs under a limit on its address space, which the page asked for must have.
constexpr std::int64_t kAheadBytes = std::int64_t(4) << 20;

// Bytes of the C library's, for the thread that decodes ahead: memory it cannot have is a page it
// does not decode ahead, where operator new's would end the helper.
class Bytes {
public:
    Bytes() = default;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { std::free(m_data); }
    unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }
    // `bytes` of it (what it held before not kept); false when they cannot be had.
    bool resize(size_t bytes)
    {
        if (bytes > m_capacity) {
            std::free(m_data);
            m_data = static_cast<unsigned char*>(std::malloc(bytes));
            m_capacity = m_data ? bytes : 0;
        }
        m_size = m_data ? bytes : 0;
        return m_data != nullptr;
    }
    void release()
    {
        std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }
    bool operator==(const Bytes& other) const
    {
        return m_size == other.m_size && (m_size == 0 || std::memcmp(m_data, other.m_data, m_size) == 0);
    }

private:
    unsigned char* m_data = nullptr;
    size_t m_size = 0, m_capacity = 0;
};

// A libtiff handle on the document, and the directory it has read.
struct TiffReading {
    TiffErrors messages;   // outlives the handle
    TiffHandle tif;
    int current = 0;

    // Makes `page` (of `pages`) the current directory: at once when it is, by reading the next one
    // when it is the next (as a copy goes through the pages), else from the first (as after a
    // directory that could not be read).
    bool select(int page, int pages)
    {
        if (!tif || page < 0 || page >= pages)
            return false;
        if (page == current)
            return true;
        const bool ok = current >= 0 && page == current + 1 ? TIFFReadDirectory(tif.get()) == 1
                                                            : TIFFSetDirectory(tif.get(), tdir_t(page)) == 1;
        current = ok ? page : -1;
        return ok;
    }
};

// What decoding the current directory's page depends on when it is of the engine's stored form
// (one strip of G4): two directories of equal layouts whose strips hold the same bytes decode alike.
struct G4Layout {
    uint32_t width = 0, height = 0, rowsPerStrip = 0, strips = 0, t6 = 0;
    uint16_t bitsPerSample = 0, samples = 0, photometric = 0, compression = 0, fill = 0, planar = 0;
    bool tiled = false;
    bool operator==(const G4Layout&) const = default;

    std::int64_t stride() const { return (std::int64_t(width) + 31) / 32 * 4; }
    // Whether the page is decoded ahead when it is asked for in order.
    bool readAhead() const
    {
        return compression == COMPRESSION_CCITTFAX4 && bitsPerSample == 1 && samples == 1 && !tiled && strips == 1
               && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) && pageFits(width, height)
               && stride() * height <= kAheadBytes;
    }
};

G4Layout layoutOf(TIFF* tif);

// The bytes of the current directory's one strip as stored; 0 when it has several or says none.
uint64_t storedBytes(TIFF* tif);

// The current directory's bi-level page decoded into `bits` in the engine's form (rows of whole
// 32-bit words, a set bit black); false when libtiff could not.
bool decodeBiLevel(TIFF* tif, unsigned char* bits, uint32_t w, uint32_t h, std::int64_t stride, uint16_t photometric);

// The next page of a document read in order, decoded on a thread of its own with a handle of its
// own (libtiff's handles are not shared between threads) while the page before it crosses to the
// program and the program asks for the next one. One page ahead at most, of the engine's stored
// form and of kAheadBytes at most. The page is given only as decoding it on request would give
// it: decoded without an error from bytes that are still the page's as the document's own handle
// reads them when it is asked for, under the same layout; any other page, one that is damaged
// included, is decoded on request as it always is.
class ReadAhead {
public:
    ReadAhead(int fd, int pages) : m_fd(fd), m_pages(pages) {}
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();
    // The page being decoded ahead, or -1.
    int page();
    // `page` decoded ahead; false when the thread cannot be had.
    bool start(int page);
    // No page ahead; the memory of one decoded given back when the thread is not decoding one.
    void cancel();
    // The page decoded ahead copied to `bits` (`bytes` of it), once it is, when it is `page`,
    // decoded without an error, and of the layout and the bytes as stored that `tif` (the
    // document's handle, at the page) reads now. They are read into the memory the thread read
    // them into, which holds them already. Either way no page is ahead after it.
    bool take(int page, TIFF* tif, unsigned char* bits, std::int64_t bytes);

private:
    bool startThread();
    void run();
    // Of the thread: `page` decoded, its layout and its bytes as stored kept; whether it was
    // decoded without an error from bytes that stayed the same while it was.
    bool decodeAhead(int page);

    const int m_fd, m_pages;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_asked = -1;          // the page wanted ahead
    int m_done = -1;           // the page last decoded, while nothing else is asked
    bool m_working = false;
    bool m_stop = false;
    bool m_started = false;
    pthread_t m_thread{};
    void* m_stack = nullptr;
    // The thread's while it decodes, and then the page's.
    TiffReading m_reading;
    G4Layout m_layout;
    Bytes m_stored, m_after, m_bits;
    bool m_clean = false;
};

} // namespace img::detail
