// quorva-render: reads one PDF or TIFF file for the programs, in a process of its own under the
// limits the programs set (address space, processor time), so that a file or a page that asks for
// more than it may ends this process and not the program. A TIFF file is read here
// (render_helper_tiff.cpp), with libtiff alone; a PDF file by the PDF side (render_pdf.h), a
// module of qpdf and poppler (no Qt) loaded with the first file that is no TIFF file. Started with the
// file's path; requests and answers go over the socket on standard input, a drawn page in the page
// block. A document let go cleanly leaves nothing behind, and the helper then serves the next one
// it is handed.
#include "render/render_helper_errors.h"
#include "render/render_helper_memory.h"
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

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace img::detail;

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

// The helper's own folder, with its '/'; empty when it cannot be found.
std::string ownFolder()
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    std::string folder(self, size_t(length));
    folder.resize(folder.rfind('/') + 1);
    return folder;
}

// The PDF side, loaded from the helper's own folder with the first file that is no TIFF file;
// nullptr with why in `failed` when it cannot be.
const PdfSide* pdfSide(std::string* failed)
{
    static std::string why;
    static const PdfSide* const side = []() -> const PdfSide* {
        static const PdfHost host{&allocationFailed, reply, beginPageErrors, endPageErrors, notePageError};
        std::string module = ownFolder();
        if (module.empty()) {
            why = "the program's own folder cannot be found";
            return nullptr;
        }
        startLargePageHeap();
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
    // One arena for every thread: the C library's arena for a second thread (the TIFF side's
    // reading ahead) reserves 64 MB of address space for the helper's life, which each page under
    // the limit on memory would then lack.
    mallopt(M_ARENA_MAX, 1);
    // The program that started this helper is gone (ended, or killed mid-page) once its end of the
    // socket closes: the helper ends at once, whatever it is drawing. Told by a signal, not by a
    // thread that waits for it: the kernel has each thread's processor told of every change to the
    // helper's mappings while the thread lives (loading the PDF side's libraries makes thousands),
    // which took a tenth of the helper's time for a PDF's first page. The signal comes as the
    // socket changes while no request is awaited; one awaited ends with the socket's end.
    struct sigaction watch {};
    watch.sa_handler = [](int) {
        pollfd socket{kSocket, POLLRDHUP, 0};
        if (poll(&socket, 1, 0) > 0 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)))
            _exit(0);
    };
    watch.sa_flags = SA_RESTART;
    sigemptyset(&watch.sa_mask);
    if (sigaction(SIGIO, &watch, nullptr) != 0 || fcntl(kSocket, F_SETOWN, getpid()) != 0
        || fcntl(kSocket, F_SETFL, fcntl(kSocket, F_GETFL) | O_ASYNC) != 0)
        return 1;
    // Gone before the signal was set up.
    watch.sa_handler(SIGIO);
    std::string path = argv[1];
    for (;;) {
        PdfDocument pdf;
        const Served served = serve(path.c_str(), pdf);
        // The helper's last reply is written (straight to the socket): it ends without taking apart
        // what it read, which took near a tenth of its time for a document of many pages.
        if (served != Served::Released) {
            std::fflush(nullptr);
            _exit(served == Served::Ended ? 0 : 1);
        }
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
