#include "platform/image/render_client.h"
#include "platform/image/bilevel.h"
#include "platform/image/render_protocol.h"

#include <QDataStream>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace img::detail {

static_assert(kRefusedAsDamaged == int(Failure::BadFormat) && kRefusedAsTooLarge == int(Failure::TooLarge));
static_assert(kMonoFormat == QImage::Format_Mono && kRgb32Format == QImage::Format_RGB32);

// A TIFF page's facts as the helper sends them (render_protocol.h).
QDataStream& operator>>(QDataStream& in, TiffPageFacts& f)
{
    return in >> f.width >> f.height >> f.compression >> f.bitsPerSample >> f.xdpi >> f.ydpi >> f.statedYDpi;
}

namespace {

// A helper stopped (by a signal, or held in a debugger) for this long in a row does no work and
// would make the program wait as long as it stays stopped: it is ended.
constexpr int kStoppedSeconds = 5;

// The most memory of the page block kept from one page to the next (a bi-level page of A3 at
// 600 dpi; a colour page of A4 at 200 dpi).
constexpr qint64 kKeptBlockBytes = qint64(16) << 20;

// What a process is doing as /proc tells it: its state ('R' running, 'D' waiting on the disk,
// 'S' waiting, 'T' or 't' stopped, '?' unknown) and the processor time it has used, in ticks.
struct ProcessState {
    char state = '?';
    long long ticks = -1;
};

ProcessState stateOf(pid_t pid)
{
    ProcessState found;
    char name[32];
    std::snprintf(name, sizeof name, "/proc/%d/stat", int(pid));
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return found;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return found;
    text[got] = '\0';
    // "pid (name) state ppid ... utime stime": the name may hold anything but ends at the last ')'.
    const char* close = std::strrchr(text, ')');
    if (!close || close[1] != ' ' || !close[2])
        return found;
    found.state = close[2];
    long long utime = 0, stime = 0;
    if (std::sscanf(close + 3, " %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %lld %lld", &utime, &stime) == 2)
        found.ticks = utime + stime;
    return found;
}

} // namespace

bool RenderClient::ask(const RenderRequest& request, RenderReply* reply, QByteArray* text, QImage* image, Limit limit,
                       QString* failed)
{
    if (!start(failed))
        return false;
    const bool answered = exchange(request, reply, text, image, limit, failed);
    // What leaves a helper fit for the next document: the answer each request has when nothing in
    // the file went wrong (of the document as it opens, the open itself says).
    const char kind = char(reply->kind);
    const bool clean = answered && (request.op == 'O' ? kind == 'O' : request.op == 'G' ? kind == 'G' || (kind == 'N' && text->isEmpty())
                                    : request.op == 'S' ? kind == 'S'
                                    : request.op == 'R' ? kind == 'I'
                                    : request.op == 'T' ? kind == 'T' : false);
    if (!clean)
        m_clean = false;
    return answered;
}

bool RenderClient::exchange(const RenderRequest& request, RenderReply* reply, QByteArray* text, QImage* image,
                            Limit limit, QString* failed, int handed)
{
    using Clock = std::chrono::steady_clock;
    // The helper is looked at each second it does not answer: the clock runs only while it
    // neither works (runs, or gains processor time) nor answers, and a stop ends it. A wait on
    // the disk counts as work only while it moves: a read from a share that hangs gains no time.
    Clock::time_point idleSince = Clock::now();
    std::optional<Clock::time_point> stoppedSince;
    long long ticks = -1;
    Ending ending = Ending::Exited;
    auto stillWaiting = [&] {
        const Clock::time_point now = Clock::now();
        const ProcessState helper = stateOf(m_pid);
        if (helper.state == 'T' || helper.state == 't') {
            if (!stoppedSince)
                stoppedSince = now;
            if (now - *stoppedSince >= std::chrono::seconds(kStoppedSeconds)) {
                ending = Ending::Stopped;
                return false;
            }
        } else {
            stoppedSince.reset();
        }
        if (helper.state == 'R' || helper.ticks != ticks)
            idleSince = now;
        ticks = helper.ticks;
        if (now - idleSince >= std::chrono::seconds(kBlockedSeconds)) {
            ending = Ending::Blocked;
            return false;
        }
        return true;
    };
    // Whole reads of `size` bytes.
    auto receive = [&](void* data, size_t size) {
        auto* p = static_cast<char*>(data);
        while (size > 0) {
            pollfd wait{m_socket, POLLIN, 0};
            const int ready = poll(&wait, 1, 1000);
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready == 0 && !stillWaiting())
                return false;
            if (ready <= 0)
                continue;
            const ssize_t got = ::recv(m_socket, p, size, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0)
                return false;
            idleSince = Clock::now();
            p += got;
            size -= size_t(got);
        }
        return true;
    };
    auto fail = [&] {
        *failed = stop(ending, limit);
        return false;
    };
    auto refuse = [&](const char* why) {
        *failed = why;
        stop(Ending::Killed, limit);
        return false;
    };

    const char* out = reinterpret_cast<const char*>(&request);
    for (size_t sent = 0; sent < sizeof request;) {
        iovec part{const_cast<char*>(out + sent), sizeof request - sent};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // A descriptor handed over goes with the request's first bytes.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        if (handed >= 0 && sent == 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &handed, sizeof handed);
        }
        const ssize_t put = ::sendmsg(m_socket, &message, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return fail();
        sent += size_t(put);
    }
    if (!receive(reply, sizeof *reply))
        return fail();
    m_helperSeconds = reply->seconds - m_baseSeconds;
    if (reply->textBytes < 0 || reply->textBytes > kReplyTextBytes)
        return refuse("the renderer answered with no page");
    text->resize(reply->textBytes);
    if (!receive(text->data(), size_t(text->size())))
        return fail();
    if (reply->kind == 'M') {
        *failed = limit == Limit::Reading ? kReadingTooLarge : kPageTooLarge;
        return false;
    }
    if (reply->kind != 'I')
        return true;
    const auto format = QImage::Format(reply->format);
    if (!pageFits(reply->width, reply->height) || reply->format <= QImage::Format_Invalid
        || reply->format >= QImage::NImageFormats)
        return refuse("the renderer answered with no page");
    QImage got(reply->width, reply->height, format);
    if (got.isNull())
        return refuse("not enough memory for the page");
    const qint64 bytes = qint64(got.bytesPerLine()) * got.height();
    if (got.bytesPerLine() != reply->bytesPerLine || bytes > kPageBlockBytes)
        return refuse("the renderer answered with no page");
    const uchar* block = mappedBlock(bytes);
    if (!block)
        return refuse("not enough memory for the page");
    // The page's memory, fresh and every byte of it written, is had at once: faulted in a page at a
    // time it took twice as long. Memory the process holds already (the last page's, freed and
    // taken again, as a document's pages are read one after another) is left as it is: populated
    // again, each of its pages was looked up for nothing.
    const auto pageBytes = uintptr_t(getpagesize());
    const auto from = reinterpret_cast<uintptr_t>(got.bits()) & ~(pageBytes - 1);
    const size_t length = size_t(reinterpret_cast<uintptr_t>(got.bits()) + size_t(bytes) - from);
    std::vector<unsigned char> resident((length + pageBytes - 1) / pageBytes);
    if (mincore(reinterpret_cast<void*>(from), length, resident.data()) != 0
        || std::any_of(resident.begin(), resident.end(), [](unsigned char held) { return !(held & 1); }))
        madvise(reinterpret_cast<void*>(from), length, MADV_POPULATE_WRITE);
    std::memcpy(got.bits(), block, size_t(bytes));
    // The block gives the memory of a large page back until the next page; that of a page of the
    // usual sizes serves the next one as it is (made afresh, it costs as much as decoding one).
    if (bytes > kKeptBlockBytes)
        fallocate(m_block, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, bytes);
    if (format == QImage::Format_Mono)
        got.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    *image = std::move(got);
    return true;
}

const uchar* RenderClient::mappedBlock(qint64 bytes)
{
    if (bytes > m_mappedBytes) {
        unmapBlock();
        // Every byte of a page is read: its pages are had at once, not one fault at a time.
        void* mapped = mmap(nullptr, size_t(bytes), PROT_READ, MAP_SHARED | MAP_POPULATE, m_block, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        m_mapped = mapped;
        m_mappedBytes = bytes;
    }
    return static_cast<const uchar*>(m_mapped);
}

void RenderClient::unmapBlock()
{
    if (m_mapped)
        munmap(m_mapped, size_t(m_mappedBytes));
    m_mapped = nullptr;
    m_mappedBytes = 0;
}

bool RenderClient::askAbout(char op, int page, Limit limit, RenderReply* reply, QByteArray* text, QString* failed)
{
    RenderRequest request;
    request.op = op;
    request.page = page;
    request.seconds = kPageSeconds;
    QImage none;
    return ask(request, reply, text, &none, limit, failed);
}

std::optional<RenderClient::Opened> RenderClient::open(QString* failed)
{
    const QMutexLocker held(&m_lock);
    RenderReply reply;
    QByteArray text;
    if (!askAbout('O', 0, Limit::Reading, &reply, &text, failed))
        return std::nullopt;
    if (reply.kind != 'O') {
        *failed = "the renderer answered with no document";
        return std::nullopt;
    }
    Opened got;
    QDataStream in(text);
    qint32 pages = 0;
    bool hasKeywords = false, hasProducer = false;
    QByteArray keywords, producer;
    in >> pages >> got.work >> got.structured >> hasKeywords >> keywords >> hasProducer >> producer >> got.why;
    if (in.status() != QDataStream::Ok) {
        *failed = "the renderer answered with no document";
        return std::nullopt;
    }
    // A TIFF file says more: what kind of refusal `why` is, and the facts of each page.
    if (!in.atEnd()) {
        qint32 failure = 0;
        in >> failure >> got.facts;
        got.failure = failure;
        if (in.status() != QDataStream::Ok) {
            *failed = "the renderer answered with no document";
            return std::nullopt;
        }
    }
    got.pages = pages;
    // A document the readers refuse as it opens (no page, more pages or work than a document may
    // have) is one the helper is not kept after, as after any refusal.
    if (pages <= 0 || pages > kMaxReadPages || !(got.work <= kMaxDocumentPixels) || !got.why.isEmpty() || got.failure != 0)
        m_clean = false;
    if (hasKeywords)
        got.keywords = keywords;
    if (hasProducer)
        got.producer = producer;
    return got;
}

std::optional<G4Page> RenderClient::storedG4(int page, QString* damage, QString* failed)
{
    const QMutexLocker held(&m_lock);
    RenderReply reply;
    QByteArray text;
    if (!askAbout('G', page, Limit::Page, &reply, &text, failed))
        return std::nullopt;
    if (reply.kind == 'D')
        *damage = QString::fromUtf8(text);
    if (reply.kind != 'G' || !pageFits(reply.width, reply.height))
        return std::nullopt;
    G4Page g4;
    g4.data = std::move(text);
    g4.width = reply.width;
    g4.height = reply.height;
    g4.xdpi = reply.pointsWide;
    g4.ydpi = reply.pointsHigh;
    return g4;
}

std::optional<QSizeF> RenderClient::size(int page, QString* failed, QString* unreadable)
{
    const QMutexLocker held(&m_lock);
    RenderReply reply;
    QByteArray text;
    if (!askAbout('S', page, Limit::Page, &reply, &text, failed))
        return std::nullopt;
    if (reply.kind != 'S') {
        *unreadable = QString::fromUtf8(text);
        return std::nullopt;
    }
    return QSizeF(reply.pointsWide, reply.pointsHigh);
}

QList<QPair<QString, QString>> RenderClient::tags(int page, QString* failed)
{
    const QMutexLocker held(&m_lock);
    RenderReply reply;
    QByteArray text;
    QList<QPair<QString, QString>> found;
    if (!askAbout('T', page, Limit::Page, &reply, &text, failed) || reply.kind != 'T')
        return found;
    QDataStream in(text);
    in >> found;
    if (in.status() != QDataStream::Ok)
        found.clear();
    return found;
}

double DrawingBudget::left(double spent) const
{
    // The pages drawn so far and the next one.
    const double drawing =
        std::min(kDocumentCeiling, std::max<double>(kPageSeconds, kDocumentSeconds + kPerPageSeconds * (m_pagesDrawn + 1)));
    return std::min(drawing - (spent - m_refusedSeconds), kDocumentCeiling - spent);
}

void DrawingBudget::charge(double seconds, bool drawn)
{
    if (drawn) {
        ++m_pagesDrawn;
        return;
    }
    ++m_pagesRefused;
    m_refusedSeconds += std::max(seconds, 0.0);
}

QImage RenderClient::draw(int page, double xdpi, double ydpi, int depth, QString* refused, QString* failed, QString* damaged)
{
    const QMutexLocker held(&m_lock);
    const double before = spent();
    const double left = m_budget.left(before);
    if (left < 1) {
        *failed = kDocumentTooLong;
        return QImage();
    }
    // What stops the first page is the page's limit (reading the document before it took little);
    // what stops a later one a second or more short of a page's time is what the document took
    // before it.
    const Limit limit = left < kPageSeconds - 1 && m_budget.asked() ? Limit::Document : Limit::Page;
    RenderRequest request;
    request.op = 'R';
    request.page = page;
    request.xdpi = xdpi;
    request.ydpi = ydpi;
    request.depth = depth;
    request.seconds = int(std::min<double>(left, kPageSeconds));
    RenderReply reply;
    QByteArray text;
    QImage image;
    const bool answered = ask(request, &reply, &text, &image, limit, failed);
    m_budget.charge(spent() - before, !image.isNull());
    if (!answered)
        return QImage();
    if (reply.kind == 'X')
        *refused = QString::fromUtf8(text);
    if (reply.kind == 'U')
        *failed = QString::fromUtf8(text);
    if (reply.kind == 'D' && damaged)
        *damaged = QString::fromUtf8(text);
    return image;
}

} // namespace img::detail
