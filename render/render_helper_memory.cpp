// The drawing helper's memory (render_helper_memory.h).
#include "render/render_helper_memory.h"
#include "render/render_helper_tiff.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace img::detail;

// Every allocation of this process goes through these (the renderer's, its codecs', Qt's): one
// that cannot be had under the limit on memory is noted. A renderer that meets one leaves out
// what it was for (an image, a shading) and draws the rest of the page, which is then not the
// page: the request that met it is answered as one that needed more memory than it may have.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace img::detail {
std::atomic<bool> allocationFailed{false};
} // namespace img::detail

namespace {

// The C library's heap (the helper's one arena) on the processor's large pages once the helper
// reads a PDF (startLargePageHeap()), as far as it has grown: the end it had when last seen here
// (0 before), and its growth since advised as large pages. On a virtual machine a fault costs tens
// of microseconds: the heap of a PDF's first page (qpdf's objects of every page, the renderer's
// tables), faulted in 4 KB at a time, took as long as drawing the page, where each 2 MB of it now
// comes with one fault. Seen after every allocation and every block given back (a heap that
// shrank and grew again grows past what was advised).
std::atomic<uintptr_t> heapSeen{0};

void adviseHeapGrowth()
{
    if (heapSeen.load(std::memory_order_relaxed) == 0)
        return;
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (end == heapSeen.load(std::memory_order_relaxed))
        return;
    const uintptr_t seen = heapSeen.exchange(end, std::memory_order_relaxed);
    if (end <= seen)
        return;
    const uintptr_t from = seen & ~uintptr_t(getpagesize() - 1);
    madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
}

// `block` as an allocator gave it; a null one for an allocation that asked for bytes is noted (of
// the thread that decodes a page ahead, the TIFF side sees it itself).
void* noted(void* block, bool asked)
{
    adviseHeapGrowth();
    if (!block && asked && !onReadAheadThread())
        allocationFailed.store(true, std::memory_order_relaxed);
    return block;
}

// A block of 2 MB or more (a drawn page's bitmap, its alpha plane, poppler's copy of it) is a
// mapping of its own, aligned to the processor's large pages and a whole number of them long, and
// advised as such: each 2 MB of it comes with one fault, where it took 512 (a fault costs several
// microseconds on a virtual machine: the three blocks of a fresh page of text at 200 dpi, faulted
// 4 KB at a time, took longer than drawing the page). A smaller block, or one the large pages cannot
// have, is the C library's. The rounding takes at most 2 MB of address space more for each large
// block: an allocation that fails under the limit gives that back (what is mapped past the end of
// each block) and is tried again, so that what fitted under the limit before still fits.
constexpr size_t kLargePage = 2u << 20;

struct LargeBlock {
    uintptr_t at = 0;
    size_t bytes = 0;    // as asked for
    size_t mapped = 0;
};

// More than the limit on the address space holds at once.
LargeBlock largeBlocks[512];
std::atomic_flag largeBlocksHeld = ATOMIC_FLAG_INIT;

class LargeBlocksLocked {
public:
    LargeBlocksLocked()
    {
        while (largeBlocksHeld.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~LargeBlocksLocked() { largeBlocksHeld.clear(std::memory_order_release); }
    LargeBlocksLocked(const LargeBlocksLocked&) = delete;
    LargeBlocksLocked& operator=(const LargeBlocksLocked&) = delete;
};

// A large block of `bytes` (zeros, as any fresh mapping); null when it cannot be had.
void* mapLarge(size_t bytes)
{
    if (bytes > SIZE_MAX - 2 * kLargePage)
        return nullptr;
    const size_t length = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    // The kernel aligns an anonymous mapping that is a whole number of large pages long; one it
    // did not is mapped again with room to align it, and cut to it.
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto at = reinterpret_cast<uintptr_t>(mapped);
    if (at % kLargePage != 0) {
        munmap(mapped, length);
        mapped = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        const auto start = reinterpret_cast<uintptr_t>(mapped);
        at = (start + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
        if (at > start)
            munmap(mapped, at - start);
        if (start + kLargePage > at)
            munmap(reinterpret_cast<void*>(at + length), start + kLargePage - at);
    }
    madvise(reinterpret_cast<void*>(at), length, MADV_HUGEPAGE);
    {
        const LargeBlocksLocked held;
        for (LargeBlock& b : largeBlocks) {
            if (b.at == 0) {
                b = {at, bytes, length};
                return reinterpret_cast<void*>(at);
            }
        }
    }
    munmap(reinterpret_cast<void*>(at), length);
    return nullptr;
}

// The bytes asked for of the large block at `block`; 0 when it is none (as most blocks freed are
// not, told by their alignment alone).
size_t largeBytes(const void* block)
{
    const auto at = reinterpret_cast<uintptr_t>(block);
    if (at == 0 || at % kLargePage != 0)
        return 0;
    const LargeBlocksLocked held;
    for (const LargeBlock& b : largeBlocks)
        if (b.at == at)
            return b.bytes;
    return 0;
}

// The large block at `block` forgotten (its mapping left as it is): the length mapped for it, 0
// when it is none.
size_t forgetLarge(void* block)
{
    const auto at = reinterpret_cast<uintptr_t>(block);
    if (at == 0 || at % kLargePage != 0)
        return 0;
    const LargeBlocksLocked held;
    for (LargeBlock& b : largeBlocks) {
        if (b.at == at) {
            const size_t mapped = b.mapped;
            b = {};
            return mapped;
        }
    }
    return 0;
}

// The large block at `block` let go; false when it is none.
bool unmapLarge(void* block)
{
    const size_t mapped = forgetLarge(block);
    if (mapped == 0)
        return false;
    munmap(block, mapped);
    return true;
}

// The large block at `block` made `size` bytes (not 0) where it is: what is mapped past the pages
// it then needs (whole large pages for 2 MB or more) given back, or more mapped right after it;
// false when the kernel has no room there. A block shrunk never needs more address space, not even
// for a moment, and one grown a little at a time is not copied each time.
bool resizeLarge(void* block, size_t size)
{
    const size_t unit = size >= kLargePage ? kLargePage : size_t(getpagesize());
    if (size > SIZE_MAX - 2 * kLargePage)
        return false;
    const size_t length = (size + unit - 1) & ~(unit - 1);
    const auto at = reinterpret_cast<uintptr_t>(block);
    const LargeBlocksLocked held;
    for (LargeBlock& b : largeBlocks) {
        if (b.at != at)
            continue;
        if (length < b.mapped) {
            munmap(reinterpret_cast<void*>(at + length), b.mapped - length);
            b.mapped = length;
        } else if (length > b.mapped) {
            if (mremap(block, b.mapped, length, 0) != MAP_FAILED)
                b.mapped = length;
            else if (size > b.mapped)
                return false;
        }
        b.bytes = size;
        return true;
    }
    return false;
}

// The large block at `old` moved to a new one of `size` bytes, its pages moved, not copied; null
// when there is no room for it.
void* movedLarge(void* old, size_t had, size_t size)
{
    void* block = mapLarge(size);
    if (block) {
        const size_t mapped = forgetLarge(old);
        const size_t length = (size + kLargePage - 1) & ~(kLargePage - 1);
        if (mremap(old, mapped, length, MREMAP_MAYMOVE | MREMAP_FIXED, block) == MAP_FAILED) {
            std::memcpy(block, old, std::min(had, size));
            munmap(old, mapped);
        }
        return block;
    }
    block = __libc_malloc(size);
    if (block) {
        std::memcpy(block, old, std::min(had, size));
        unmapLarge(old);
    }
    return block;
}

// What is mapped past the end of each large block given back; false when there was none.
bool trimLarge()
{
    const size_t page = size_t(getpagesize());
    bool trimmed = false;
    const LargeBlocksLocked held;
    for (LargeBlock& b : largeBlocks) {
        const size_t kept = (b.bytes + page - 1) & ~(page - 1);
        if (b.at != 0 && b.mapped > kept) {
            munmap(reinterpret_cast<void*>(b.at + kept), b.mapped - kept);
            b.mapped = kept;
            trimmed = true;
        }
    }
    return trimmed;
}

// What the heap grows by beyond what an allocation asks for, so that most of what is allocated
// lies in whole large pages of it.
constexpr size_t kHeapPad = 4u << 20;

// Padding left out for one allocation (see allocated()).
class UnpaddedHeap {
public:
    UnpaddedHeap() { mallopt(M_TOP_PAD, 0); }
    ~UnpaddedHeap() { mallopt(M_TOP_PAD, int(kHeapPad)); }
    UnpaddedHeap(const UnpaddedHeap&) = delete;
    UnpaddedHeap& operator=(const UnpaddedHeap&) = delete;
};

// A block by `allocate`, asked for again when it could not be had and the large blocks gave back
// address space, and once more with the heap grown by no more than it needs: what fitted under
// the limit on memory before the heap was padded still fits.
template <typename Allocate>
void* allocated(bool asked, Allocate allocate)
{
    void* block = allocate();
    if (!block && asked && trimLarge())
        block = allocate();
    if (!block && asked) {
        const UnpaddedHeap unpadded;
        block = allocate();
    }
    return noted(block, asked);
}

// A block of the C library's that grew to several MB is advised to the kernel as large pages where
// it is aligned to them.
void* large(void* block, size_t size)
{
    if (block && size >= kLargePage) {
        const auto from = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
        const auto to = (reinterpret_cast<uintptr_t>(block) + size) & ~uintptr_t(kLargePage - 1);
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    return block;
}

} // namespace

namespace img::detail {

void startLargePageHeap()
{
    // The heap's free end (its top) from the next large page boundary on: the heap grown well past
    // the boundary by a block that ends short of it (where its new top's header is written, on a
    // small page), all of it advised before anything is written past the boundary, and the room
    // up to the boundary then taken by a block that is never written (nor had by the process). A
    // heap the C library could not grow in place is left as it is.
    const size_t page = size_t(getpagesize());
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    const struct mallinfo2 heap = mallinfo2();
    const uintptr_t top = end - heap.keepcost;
    uintptr_t boundary = (top + kLargePage - 1) & ~(kLargePage - 1);
    while (boundary - top < heap.keepcost + 2 * page)
        boundary += kLargePage;
    mallopt(M_MMAP_THRESHOLD, int(boundary - top));   // both blocks from the heap
    mallopt(M_TRIM_THRESHOLD, int(2 * kHeapPad));
    mallopt(M_TOP_PAD, int(kHeapPad));
    heapSeen.store(end - heap.arena, std::memory_order_relaxed);
    void* grown = __libc_malloc(boundary - top - page);
    adviseHeapGrowth();
    __libc_free(grown);
    if (reinterpret_cast<uintptr_t>(grown) == top + 2 * sizeof(size_t)) {
        void* below = __libc_malloc(boundary - top - sizeof(size_t));
        if (below && reinterpret_cast<uintptr_t>(below) != top + 2 * sizeof(size_t))
            __libc_free(below);
    }
    // From here on blocks under 2 MB come from the heap (larger ones are mappings of their own,
    // mapLarge()); the heap grows by the pad, and keeps it.
    mallopt(M_MMAP_THRESHOLD, int(kLargePage));
}

} // namespace img::detail

extern "C" void* malloc(size_t size) noexcept
{
    return allocated(size != 0, [size] {
        void* block = size >= kLargePage ? mapLarge(size) : nullptr;
        return block ? block : __libc_malloc(size);
    });
}

extern "C" void* calloc(size_t count, size_t size) noexcept
{
    size_t bytes = 0;
    const bool overflows = __builtin_mul_overflow(count, size, &bytes);
    return allocated(bytes != 0 || overflows, [&] {
        void* block = !overflows && bytes >= kLargePage ? mapLarge(bytes) : nullptr;
        return block ? block : __libc_calloc(count, size);
    });
}

extern "C" void free(void* block) noexcept
{
    if (!unmapLarge(block))
        __libc_free(block);
    adviseHeapGrowth();
}

// A large block is resized where it is, or else moved (as the C library frees a block reallocated
// to nothing, so is it); any other is the C library's to reallocate.
extern "C" void* realloc(void* old, size_t size) noexcept
{
    const size_t had = largeBytes(old);
    if (had == 0)
        return allocated(size != 0, [old, size] { return large(__libc_realloc(old, size), size); });
    if (size == 0) {
        unmapLarge(old);
        return nullptr;
    }
    if (resizeLarge(old, size))
        return old;
    return allocated(true, [old, had, size] { return movedLarge(old, had, size); });
}

// The aligned forms too: the JPEG 2000 decoder takes its image planes with posix_memalign, and
// an aligned operator new comes here through aligned_alloc. A large block is aligned to the large
// pages, as much as any of them asks.
extern "C" void* memalign(size_t alignment, size_t size) noexcept
{
    return allocated(size != 0, [alignment, size] {
        void* block = size >= kLargePage && alignment <= kLargePage ? mapLarge(size) : nullptr;
        return block ? block : __libc_memalign(alignment, size);
    });
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

extern "C" int posix_memalign(void** block, size_t alignment, size_t size) noexcept
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    void* got = memalign(alignment, size);
    if (!got && size != 0)
        return ENOMEM;
    *block = got;
    return 0;
}

extern "C" void* valloc(size_t size) noexcept { return noted(__libc_valloc(size), size != 0); }
extern "C" void* pvalloc(size_t size) noexcept { return noted(__libc_pvalloc(size), true); }

// The renderer refuses some allocations without asking for them (a size it will not compute: an
// image scaled over tens of thousands of points), and says so only on its standard error, in its
// own words, before it goes on without what it was for: those words are noted as a failed
// allocation.
extern "C" size_t _IO_fwrite(const void* data, size_t size, size_t count, FILE* stream);
extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    if (stream == stderr && data) {
        const std::string_view text(static_cast<const char*>(data), size * count);
        if (text.starts_with("Bogus memory allocation size") || text.starts_with("Out of memory"))
            allocationFailed.store(true, std::memory_order_relaxed);
    }
    return _IO_fwrite(data, size, count, stream);
}

