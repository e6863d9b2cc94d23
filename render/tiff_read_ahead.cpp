// The read ahead of the drawing helper's TIFF side (tiff_read_ahead.h).
#include "render/tiff_read_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

namespace img::detail {
namespace {

// Set on the thread that decodes pages ahead.
thread_local bool readingAhead = false;

constexpr size_t kAheadStackBytes = 512 * 1024;

// The current directory's one strip as stored, of kAheadBytes at most; false when it cannot be read.
bool readStored(TIFF* tif, Bytes& data)
{
    const uint64_t size = storedBytes(tif);
    return size > 0 && size <= uint64_t(kAheadBytes) && data.resize(size_t(size))
           && TIFFReadRawStrip(tif, 0, data.data(), tmsize_t(size)) == tmsize_t(size);
}

} // namespace

bool onReadAheadThread() { return readingAhead; }

G4Layout layoutOf(TIFF* tif)
{
    G4Layout l;
    l.photometric = PHOTOMETRIC_MINISWHITE;   // as the page is decoded when it has none
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &l.rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_T6OPTIONS, &l.t6);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &l.fill);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    l.strips = TIFFNumberOfStrips(tif);
    l.tiled = TIFFIsTiled(tif) != 0;
    return l;
}

uint64_t storedBytes(TIFF* tif)
{
    uint64_t* counts = nullptr;
    if (TIFFNumberOfStrips(tif) != 1 || TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || !counts)
        return 0;
    return counts[0];
}

bool decodeBiLevel(TIFF* tif, unsigned char* bits, uint32_t w, uint32_t h, std::int64_t stride, uint16_t photometric)
{
    if (!readBiLevelRows(tif, bits, int(w), int(h), stride))
        return false;
    // Stored with 0 as black: each bit of a row's bytes turned, so that a set bit is black
    // (the bytes that pad a row to its word stay 0).
    if (photometric == PHOTOMETRIC_MINISBLACK)
        for (std::int64_t y = 0, row = (std::int64_t(w) + 7) / 8; y < std::int64_t(h); ++y)
            for (unsigned char *p = bits + y * stride, *end = p + row; p < end; ++p)
                *p = static_cast<unsigned char>(~*p);
    return true;
}

ReadAhead::~ReadAhead()
{
    if (!m_started)
        return;
    {
        const std::lock_guard held(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    pthread_join(m_thread, nullptr);
    munmap(m_stack, kAheadStackBytes);
}

int ReadAhead::page()
{
    const std::lock_guard held(m_lock);
    return m_asked;
}

bool ReadAhead::start(int page)
{
    if (!m_started && !startThread())
        return false;
    {
        const std::lock_guard held(m_lock);
        m_asked = page;
    }
    m_changed.notify_all();
    return true;
}

void ReadAhead::cancel()
{
    const std::lock_guard held(m_lock);
    m_asked = -1;
    if (!m_working) {
        m_done = -1;
        m_stored.release();
        m_after.release();
        m_bits.release();
    }
}

bool ReadAhead::take(int page, TIFF* tif, unsigned char* bits, std::int64_t bytes)
{
    std::unique_lock held(m_lock);
    if (m_asked != page)
        return false;
    m_changed.wait(held, [&] { return !m_working && m_done == m_asked; });
    m_asked = -1;
    const bool same = m_clean && std::int64_t(m_bits.size()) == bytes && m_layout == layoutOf(tif)
                      && storedBytes(tif) == m_stored.size() && readStored(tif, m_after) && m_after == m_stored;
    if (same)
        std::memcpy(bits, m_bits.data(), size_t(bytes));
    return same;
}

bool ReadAhead::startThread()
{
    // A stack of its own, given back when the thread is joined (the C library would keep one
    // it made for the next thread, out of the address space of the helper's next document).
    void* stack = mmap(nullptr, kAheadStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return false;
    mprotect(stack, size_t(getpagesize()), PROT_NONE);   // a guard at its end
    pthread_attr_t attributes;
    bool started = pthread_attr_init(&attributes) == 0;
    started = started && pthread_attr_setstack(&attributes, stack, kAheadStackBytes) == 0
              && pthread_create(&m_thread, &attributes, [](void* self) -> void* {
                     static_cast<ReadAhead*>(self)->run();
                     return nullptr;
                 }, this) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        munmap(stack, kAheadStackBytes);
        return false;
    }
    m_stack = stack;
    m_started = true;
    return true;
}

void ReadAhead::run()
{
    readingAhead = true;
    std::unique_lock held(m_lock);
    for (;;) {
        m_changed.wait(held, [&] { return m_stop || (m_asked >= 0 && m_done != m_asked); });
        if (m_stop)
            return;
        const int page = m_asked;
        m_working = true;
        m_done = -1;
        held.unlock();
        m_clean = decodeAhead(page);
        held.lock();
        m_working = false;
        m_done = page;
        m_changed.notify_all();
    }
}

bool ReadAhead::decodeAhead(int page)
{
    if (!m_reading.tif) {
        m_reading.tif = openTiffForReading(m_fd, "the document", m_reading.messages);
        m_reading.current = m_reading.tif ? int(TIFFCurrentDirectory(m_reading.tif.get())) : -1;
    }
    m_reading.messages.clear();
    // Its directory read again when the handle is at it: libtiff decodes a strip it has read
    // already from what it read then, and the bytes decoded are to be the file's as it is
    // between the two readings of them here.
    if (m_reading.current == page)
        m_reading.current = -1;
    if (!m_reading.select(page, m_pages))
        return false;
    TIFF* tif = m_reading.tif.get();
    m_layout = layoutOf(tif);
    const std::int64_t bytes = m_layout.stride() * m_layout.height;
    if (!m_layout.readAhead() || !readStored(tif, m_stored) || !m_bits.resize(size_t(bytes)))
        return false;
    return decodeBiLevel(tif, m_bits.data(), m_layout.width, m_layout.height, m_layout.stride(), m_layout.photometric)
           && readStored(tif, m_after) && m_after == m_stored && m_reading.messages.errors == 0;
}


} // namespace img::detail
