// quorva-render: reads one PDF or TIFF file for the programs, in a process of its own under the
// limits the programs set (address space, processor time), so that a file or a page that asks for
// more than it may ends this process and not the program. A TIFF file is read here
// (render_helper_tiff.cpp), with libtiff alone; a PDF file by the PDF side (render_pdf.h), a
// module of qpdf and poppler (no Qt) loaded with the first file that is no TIFF file. Started with the
// file's path; requests and answers go over the socket on standard input, a drawn page in the page
// block. A document let go cleanly leaves nothing behind, and the helper then serves the next one
// it is handed.
#include "render/render_helper_errors.h"
#include "render/render_helper_tiff.h"
#include "render/render_pdf.h"
#include "platform/image/render_protocol.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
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

namespace {

std::atomic<bool> allocationFailed{false};

// `block` as an allocator gave it; a null one for an allocation that asked for bytes is noted (of
// the thread that decodes a page ahead, the TIFF side sees it itself).
void* noted(void* block, bool asked)
{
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

// A block by `allocate`, asked for again when it could not be had and the large blocks gave back
// address space.
template <typename Allocate>
void* allocated(bool asked, Allocate allocate)
{
    void* block = allocate();
    if (!block && asked && trimLarge())
        block = allocate();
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

namespace {

constexpr int kSocket = 0;

bool writeAll(const void* data, size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(kSocket, p, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        size -= size_t(put);
    }
    return true;
}

double secondsUsed()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The request may take `seconds` of processor time from now: beyond it the kernel ends the process.
void allowSeconds(int seconds)
{
    rlimit limit{};
    getrlimit(RLIMIT_CPU, &limit);
    rlim_t soft = rlim_t(std::ceil(secondsUsed())) + rlim_t(std::max(seconds, 1));
    if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max)
        soft = limit.rlim_max;
    limit.rlim_cur = soft;
    setrlimit(RLIMIT_CPU, &limit);
}

bool reply(RenderReply r, const char* text, size_t bytes)
{
    r.textBytes = std::int32_t(bytes);
    r.seconds = secondsUsed();
    return writeAll(&r, sizeof r) && writeAll(text, bytes);
}

bool replyKind(char kind)
{
    RenderReply r;
    r.kind = kind;
    return reply(r, nullptr, 0);
}

// The page block as a page is decoded into it: mapped once for the largest page so far (a TIFF
// file's pages are many and each decodes faster than a block is mapped and let go), and let go
// with the document. Its pages are had as it is mapped, since every byte of a page is written:
// faulted in one at a time as the decoder reached them, they took near a tenth of the helper's
// processor time for a document of one page. Only for a page of the usual sizes (as much as the
// program keeps of the block from one page to the next): the memory of a larger one is had only
// as far as its decoding gets, as a page that declares a size its data does not fill ends early.
constexpr std::int64_t kPopulatedBytes = std::int64_t(16) << 20;
void* block = nullptr;
size_t blockBytes = 0;

void unmapPageBlock()
{
    if (block)
        munmap(block, blockBytes);
    block = nullptr;
    blockBytes = 0;
}

unsigned char* pageBlock(std::int64_t bytes)
{
    if (bytes <= 0 || bytes > kPageBlockBytes)
        return nullptr;
    if (size_t(bytes) > blockBytes) {
        unmapPageBlock();
        const int populated = bytes <= kPopulatedBytes ? MAP_POPULATE : 0;
        void* mapped = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED | populated, kPageBlock, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        block = mapped;
        blockBytes = size_t(bytes);
    }
    return static_cast<unsigned char*>(block);
}

// A request about a TIFF file, answered by the helper's TIFF side.
bool answer(TiffDocument& document, const RenderRequest& request)
{
    allocationFailed.store(false);
    const TiffAnswer a = answerTiff(document, request, pageBlock);
    if (allocationFailed.load())
        return replyKind('M');
    const bool fits = a.text.size() <= size_t(kReplyTextBytes);
    return reply(a.reply, fits ? a.text.data() : nullptr, fits ? a.text.size() : 0);
}

// The PDF side, loaded from the helper's own folder with the first file that is no TIFF file;
// nullptr with why in `failed` when it cannot be.
const PdfSide* pdfSide(std::string* failed)
{
    static std::string why;
    static const PdfSide* const side = []() -> const PdfSide* {
        static const PdfHost host{&allocationFailed, reply, beginPageErrors, endPageErrors, notePageError};
        char self[4096];
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            why = "the program's own folder cannot be found";
            return nullptr;
        }
        std::string module(self, size_t(length));
        module.resize(module.rfind('/') + 1);
        module += "quorva-render-pdf.so";
        void* loaded = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
        auto* entry = loaded ? reinterpret_cast<const PdfSide* (*)(const PdfHost*)>(dlsym(loaded, "quorva_render_pdf")) : nullptr;
        if (!entry) {
            const char* error = dlerror();
            why = "PDF files cannot be read here: " + (error ? std::string(error) : module);
            return nullptr;
        }
        return entry(&host);
    }();
    *failed = why;
    return side;
}

// The next request whole, and a descriptor that came with it in `handed` (-1 when none; any more
// are closed).
bool readRequest(RenderRequest* request, int* handed)
{
    *handed = -1;
    auto* p = reinterpret_cast<char*>(request);
    size_t left = sizeof *request;
    while (left > 0) {
        iovec part{p, left};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(kSocket, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (*handed < 0)
                    *handed = fd;
                else
                    ::close(fd);
            }
        }
        if (got <= 0) {
            if (*handed >= 0)
                ::close(*handed);
            *handed = -1;
            return false;
        }
        p += got;
        left -= size_t(got);
    }
    return true;
}

// How serving a document ended.
enum class Served { Released, Ended, Failed };

// Of a file that is no TIFF file, the PDF side's document, made with the first request.
struct PdfDocument {
    const PdfSide* side = nullptr;
    void* document = nullptr;
    PdfDocument() = default;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;
    ~PdfDocument() { close(); }
    void close()
    {
        if (document)
            side->close(document);
        document = nullptr;
    }
};

// Serves the document at `path` until the program lets it go ('Z') or closes the socket. Nothing
// of it outlives this call but the memory of a PDF document let go (`pdf`, its files closed),
// which is given back after the helper has said it let the document go: its structure, its
// renderers and its TIFF handle go with it.
Served serve(const char* path, PdfDocument& pdf)
{
    const TiffDocumentHandle tiff = tiffDocumentAt(path);
    std::string failed;
    // The PDF side loaded at once for a file that is no TIFF file, while the program is still
    // sending its first request.
    if (!tiff)
        pdf.side = pdfSide(&failed);
    RenderRequest request;
    int handed = -1;
    while (readRequest(&request, &handed)) {
        if (handed >= 0)
            ::close(handed);   // a descriptor comes only with the next document
        if (request.op == 'Z') {
            if (pdf.document)
                pdf.side->letGo(pdf.document);
            return Served::Released;
        }
        allowSeconds(request.seconds);
        RenderReply none;
        none.kind = 'N';
        if (pdf.side && !pdf.document)
            pdf.document = pdf.side->open(path);
        const bool answered = tiff ? answer(*tiff, request)
                              : pdf.side ? pdf.side->answer(pdf.document, request)
                                         : reply(none, failed.data(), failed.size());
        if (!answered)
            return Served::Failed;
    }
    return Served::Ended;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    signal(SIGXCPU, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    std::set_new_handler([] { _exit(kHelperOutOfMemory); });
    // One arena for every thread: the C library's arena for a second thread (the PDF side's loading
    // of its renderer) reserves 64 MB of address space for the helper's life, which each page
    // under the limit on memory would then lack.
    mallopt(M_ARENA_MAX, 1);
    // The program that started this helper is gone (ended, or killed mid-page) once its end of the
    // socket closes: the helper ends at once, whatever it is drawing.
    std::thread([] {
        pollfd watch{kSocket, POLLRDHUP, 0};
        while (poll(&watch, 1, -1) < 0 || !(watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
        }
        _exit(0);
    }).detach();
    std::string path = argv[1];
    for (;;) {
        PdfDocument pdf;
        const Served served = serve(path.c_str(), pdf);
        if (served != Served::Released)
            return served == Served::Ended ? 0 : 1;
        // The document let go: its descriptor is closed (its number held by /dev/null, so that
        // nothing else takes it), the page block's mapping and the memory its reading took given
        // back (the address space they held would be the next document's less), and the next one
        // awaited. The memory is given back while the program goes on (a program that ends after
        // its last document does not wait for it), before the next request is read.
        unmapPageBlock();
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, kDocumentDescriptor) < 0)
            return 1;
        ::close(null);
        if (!replyKind('Z'))
            return 1;
        pdf.close();
        malloc_trim(0);
        RenderRequest request;
        int handed = -1;
        if (!readRequest(&request, &handed))
            return 0;
        const bool taken = request.op == 'F' && handed >= 0 && ::dup2(handed, kDocumentDescriptor) >= 0;
        if (handed >= 0)
            ::close(handed);
        if (!taken)
            return 1;
        path = "/proc/self/fd/" + std::to_string(kDocumentDescriptor);
        if (!replyKind('F'))
            return 1;
    }
}
