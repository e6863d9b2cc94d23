#include "platform/image/render_client.h"
#include "platform/image/bilevel.h"
#include "platform/image/render_protocol.h"

#include <QDataStream>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace img::detail {
namespace {

// A helper that neither works nor answers for this long is blocked (a wait that never ends), not
// drawing: the limit that bounds drawing is processor time, and a helper that runs or waits on
// the disk is never cut by the clock.
constexpr int kBlockedSeconds = 900;

// A helper stopped (by a signal, or held in a debugger) for this long in a row does no work and
// would make the program wait as long as it stays stopped: it is ended.
constexpr int kStoppedSeconds = 5;

// The most memory of the page block kept from one page to the next (a bi-level page of A3 at
// 600 dpi; a colour page of A4 at 200 dpi).
constexpr qint64 kKeptBlockBytes = qint64(16) << 20;

// The processor time a helper may have used and still be handed another document: one that used
// more is ended when its document is, and the next document starts a helper afresh.
constexpr double kReuseSeconds = 120;

// The processor time no helper outlives: past its soft limit (set at each request from what it
// has used) a request ends with SIGXCPU, and only a helper that went on past that meets this one
// (SIGKILL). A helper handed a document has room under it for all that document may take.
constexpr rlim_t kHardSeconds = rlim_t(kReuseSeconds) + rlim_t(kDocumentCeiling) + rlim_t(kPageSeconds) + 2;

const char* const kPageTooLong = "it takes longer to draw than a page may";
const char* const kDocumentTooLong = "the document takes longer to draw than a document may";
const char* const kReadingTooLong = "reading it takes longer than a document may";
const char* const kPageTooLarge = "it needs more memory than a page may";
const char* const kReadingTooLarge = "reading it needs more memory than a document may";

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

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

// The descriptor a document the program opened is at (its path /proc/self/fd/N); -1 for a path.
int documentDescriptor(const QString& path)
{
    if (!path.startsWith("/proc/self/fd/"))
        return -1;
    bool ok = false;
    const int fd = path.mid(14).toInt(&ok);
    return ok && fd >= 0 ? fd : -1;
}

// An idle helper ended: its end of the socket closed and the process waited for.
void endIdle(const HelperPool::Idle& helper)
{
    ::close(helper.socket);
    ::close(helper.block);
    ::kill(helper.pid, SIGKILL);
    while (::waitpid(helper.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::optional<HelperPool::Idle> HelperPool::take()
{
    const QMutexLocker held(&m_lock);
    std::optional<Idle> found;
    found.swap(m_idle);
    // One kept by the process this one was forked from is that process's: its descriptors here are
    // copies, closed; the helper is left alone.
    if (found && found->owner != ::getpid()) {
        ::close(found->socket);
        ::close(found->block);
        found.reset();
    }
    return found;
}

void HelperPool::give(Idle helper)
{
    std::optional<Idle> ended;
    {
        const QMutexLocker held(&m_lock);
        if (m_idle && m_idle->owner != ::getpid()) {
            ::close(m_idle->socket);
            ::close(m_idle->block);
            m_idle.reset();
        }
        if (m_idle)
            ended = helper;
        else
            m_idle = helper;
    }
    if (ended)
        endIdle(*ended);
}

HelperPool* processHelpers()
{
    static HelperPool* const pool = new HelperPool;   // never destroyed: its helpers end with the process
    return pool;
}

RenderClient::RenderClient(QString helper, QString path, HelperPool* pool)
    : m_helper(std::move(helper)), m_path(std::move(path)), m_pool(pool)
{
}

RenderClient::~RenderClient()
{
    release();
    if (m_block >= 0)
        ::close(m_block);
}

bool RenderClient::forgetParentsHelper()
{
    if (m_pid <= 0 || m_owner == ::getpid())
        return false;
    ::close(m_socket);
    ::close(m_block);
    m_pid = -1;
    m_socket = -1;
    m_block = -1;
    m_clean = false;
    return true;
}

void RenderClient::release()
{
    if (m_pid <= 0 || forgetParentsHelper())
        return;
    if (m_pool && m_clean && m_baseSeconds + m_helperSeconds < kReuseSeconds) {
        RenderRequest letGo;
        letGo.op = 'Z';
        letGo.seconds = kPageSeconds;
        RenderReply reply;
        QByteArray text;
        QImage none;
        QString failed;
        if (exchange(letGo, &reply, &text, &none, Limit::Page, &failed) && reply.kind == 'Z' && text.isEmpty()
            && reply.seconds < kReuseSeconds) {
            m_pool->give({m_pid, m_socket, m_block, ::getpid()});
            m_pid = -1;
            m_socket = -1;
            m_block = -1;
            return;
        }
    }
    stop(Ending::Killed, Limit::Page);
}

bool RenderClient::adopt()
{
    const int document = documentDescriptor(m_path);
    if (!m_pool || m_block >= 0 || document < 0)
        return false;
    std::optional<HelperPool::Idle> idle = m_pool->take();
    if (!idle)
        return false;
    m_pid = idle->pid;
    m_owner = ::getpid();
    m_socket = idle->socket;
    m_block = idle->block;
    m_baseSeconds = 0;
    m_helperSeconds = 0;
    RenderRequest take;
    take.op = 'F';
    take.seconds = kPageSeconds;
    RenderReply reply;
    QByteArray text;
    QImage none;
    QString failed;
    const double ended = m_endedSeconds;
    const bool clean = m_clean;
    if (exchange(take, &reply, &text, &none, Limit::Reading, &failed, document) && reply.kind == 'F' && text.isEmpty()) {
        m_baseSeconds = reply.seconds;
        m_helperSeconds = 0;
        return true;
    }
    // A helper that cannot take the document costs this one nothing: one is started for it.
    if (m_pid > 0)
        stop(Ending::Killed, Limit::Reading);
    m_endedSeconds = ended;
    m_clean = clean;
    ::close(m_block);
    m_block = -1;
    return false;
}

bool RenderClient::start(QString* failed)
{
    forgetParentsHelper();
    if (m_pid > 0)
        return true;
    if (adopt())
        return true;
    if (m_helper.isEmpty()) {
        *failed = "the program that reads documents (quorva-render) is not installed beside this program";
        return false;
    }
    // The page block: made here, where no limit on the size of files holds, and sized once (it
    // takes memory only where a page is written).
    if (m_block < 0) {
        // Its size is sealed: the helper shares it, and a block it cut short would have the
        // program read where nothing is (SIGBUS) when it takes a page.
        m_block = memfd_create("quorva-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (m_block < 0 || ftruncate(m_block, kPageBlockBytes) != 0
            || fcntl(m_block, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
            *failed = QString("the program that reads documents cannot be started (%1)").arg(strerror(errno));
            if (m_block >= 0)
                ::close(m_block);
            m_block = -1;
            return false;
        }
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *failed = QString("the program that reads documents cannot be started (%1)").arg(strerror(errno));
        return false;
    }
    QByteArray program = QFile::encodeName(m_helper), file = QFile::encodeName(m_path);
    // A document the program opened (/proc/self/fd/N) is handed to the helper as the descriptor
    // after the page block's, so that it reads the file the program checked, never what the path
    // names by then.
    const int document = documentDescriptor(m_path);
    if (document >= 0)
        file = "/proc/self/fd/" + QByteArray::number(kDocumentDescriptor);
    char* const argv[] = {program.data(), file.data(), nullptr};
    const rlimit memory{kHelperBytes, kHelperBytes};
    const rlimit cpu{rlim_t(kPageSeconds), kHardSeconds};
    const rlimit none{0, 0};
    const rlimit files{256, 256};
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec from here.
        // A helper someone stopped cannot see the program end; the program's end continues it,
        // and it then ends as the helper of an ended program does. (Sent too when the thread that
        // started it ends: a helper that runs is not affected.)
        prctl(PR_SET_PDEATHSIG, SIGCONT);
        // Both moved out of the way first: a dup2 onto the number a descriptor already has would
        // leave it closed at the exec.
        const int kept = document >= 0 ? fcntl(document, F_DUPFD_CLOEXEC, 10) : -1;
        const int block = fcntl(m_block, F_DUPFD_CLOEXEC, 10);
        dup2(ends[1], 0);
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        dup2(block, kPageBlock);
        dup2(kept >= 0 ? kept : null, kDocumentDescriptor);   // its number held while there is no document
        close_range(kDocumentDescriptor + 1, ~0U, 0);   // none of the program's other files: a pipe it shares still ends
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, nullptr);   // a write beyond the limit fails, it does not end the helper
        setrlimit(RLIMIT_AS, &memory);
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_CORE, &none);
        setrlimit(RLIMIT_FSIZE, &none);
        setrlimit(RLIMIT_NOFILE, &files);
        execv(argv[0], argv);
        _exit(127);
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        *failed = QString("the program that reads documents cannot be started (%1)").arg(strerror(errno));
        return false;
    }
    m_pid = pid;
    m_owner = ::getpid();
    m_socket = ends[0];
    m_helperSeconds = 0;
    m_baseSeconds = 0;
    return true;
}

QString RenderClient::stop(Ending how, Limit limit)
{
    if (m_pid <= 0)
        return {};
    ::close(m_socket);
    m_socket = -1;
    if (how != Ending::Exited)
        ::kill(m_pid, SIGKILL);
    int status = 0;
    rusage use{};
    while (wait4(m_pid, &status, 0, &use) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    m_clean = false;   // a helper ended: the document's next one is ended with it
    const double used = seconds(use.ru_utime) + seconds(use.ru_stime);
    m_endedSeconds += std::max(m_helperSeconds, used - m_baseSeconds);
    m_helperSeconds = 0;
    m_baseSeconds = 0;
    const bool reading = limit == Limit::Reading;
    if (how == Ending::Blocked)
        return QString("it did not finish %1 in %2 minutes").arg(reading ? "reading" : "drawing").arg(kBlockedSeconds / 60);
    if (how == Ending::Stopped)
        return "the program that reads documents was stopped from outside";
    if (how == Ending::Killed)
        return {};
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU || (signal == SIGKILL && used >= double(kHardSeconds) - 1))
            return limit == Limit::Document ? kDocumentTooLong : reading ? kReadingTooLong : kPageTooLong;
        if (signal == SIGKILL)   // by the system (out of memory) or by hand, not by its limits
            return "the program that reads documents was ended from outside (signal 9)";
        if (signal == SIGABRT)
            return reading ? kReadingTooLarge : kPageTooLarge;
        return QString("the renderer stopped on it (signal %1)").arg(signal);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kHelperOutOfMemory)
        return reading ? kReadingTooLarge : kPageTooLarge;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return "the program that reads documents (" + m_helper + ") cannot be started";
    return QString("the renderer stopped on it (status %1)").arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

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
    void* block = mmap(nullptr, size_t(bytes), PROT_READ, MAP_SHARED, m_block, 0);
    if (block == MAP_FAILED)
        return refuse("not enough memory for the page");
    std::memcpy(got.bits(), block, size_t(bytes));
    munmap(block, size_t(bytes));
    // The block gives the memory of a large page back until the next page; that of a page of the
    // usual sizes serves the next one as it is (made afresh, it costs as much as decoding one).
    if (bytes > kKeptBlockBytes)
        fallocate(m_block, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, bytes);
    if (format == QImage::Format_Mono)
        got.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    *image = std::move(got);
    return true;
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
    if (pages <= 0 || pages > kMaxReadPages || got.work > kMaxDocumentPixels || !got.why.isEmpty() || got.failure != 0)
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
