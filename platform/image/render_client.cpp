#include "platform/image/render_client.h"
#include "platform/image/bilevel.h"
#include "platform/image/render_protocol.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace img::detail {
namespace {

// A helper that answers nothing for this long is blocked (a file that never finishes reading, a
// wait that never ends), not drawing: the limit that bounds drawing is processor time, and a page
// within it ends long before this even on a machine many times busier than it should be.
constexpr int kBlockedSeconds = 900;

// The processor time no helper outlives: past its soft limit a request ends with SIGXCPU, and only
// a helper that went on past that meets this one (SIGKILL).
constexpr rlim_t kHardSeconds = rlim_t(kDocumentCeiling) + rlim_t(kPageSeconds) + 2;

const char* const kPageTooLong = "it takes longer to draw than a page may";
const char* const kDocumentTooLong = "the document takes longer to draw than a document may";

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

} // namespace

RenderClient::RenderClient(QString helper, QString path) : m_helper(std::move(helper)), m_path(std::move(path)) {}

RenderClient::~RenderClient()
{
    if (m_pid > 0)
        stop(true, false);
}

bool RenderClient::start(QString* failed)
{
    if (m_pid > 0)
        return true;
    if (m_helper.isEmpty()) {
        *failed = "the program that draws PDF pages (quorva-render) is not installed beside this program";
        return false;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *failed = QString("the program that draws PDF pages cannot be started (%1)").arg(strerror(errno));
        return false;
    }
    QByteArray program = QFile::encodeName(m_helper), file = QFile::encodeName(m_path);
    char* const argv[] = {program.data(), file.data(), nullptr};
    const rlimit memory{kHelperBytes, kHelperBytes};
    const rlimit cpu{rlim_t(kPageSeconds), kHardSeconds};
    const rlimit none{0, 0};
    const rlimit files{256, 256};
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec from here.
        dup2(ends[1], 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        close_range(3, ~0U, 0);   // none of the program's other files: a pipe it shares still ends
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
        *failed = QString("the program that draws PDF pages cannot be started (%1)").arg(strerror(errno));
        return false;
    }
    m_pid = pid;
    m_socket = ends[0];
    m_helperSeconds = 0;
    return true;
}

QString RenderClient::stop(bool kill, bool documentLimit)
{
    if (m_pid <= 0)
        return {};
    ::close(m_socket);
    m_socket = -1;
    if (kill)
        ::kill(m_pid, SIGKILL);
    int status = 0;
    rusage use{};
    while (wait4(m_pid, &status, 0, &use) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    const double used = seconds(use.ru_utime) + seconds(use.ru_stime);
    m_endedSeconds += std::max(m_helperSeconds, used);
    m_helperSeconds = 0;
    if (kill)
        return QString("it did not finish drawing in %1 minutes").arg(kBlockedSeconds / 60);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU || (signal == SIGKILL && used >= double(kHardSeconds) - 1))
            return documentLimit ? kDocumentTooLong : kPageTooLong;
        if (signal == SIGKILL)   // by the system (out of memory) or by hand, not by its limits
            return "the program that draws PDF pages was ended from outside (signal 9)";
        if (signal == SIGABRT)
            return "it needs more memory than a page may";
        return QString("the renderer stopped on it (signal %1)").arg(signal);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kHelperOutOfMemory)
        return "it needs more memory than a page may";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return "the program that draws PDF pages (" + m_helper + ") cannot be started";
    return QString("the renderer stopped on it (status %1)").arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

bool RenderClient::ask(const RenderRequest& request, RenderReply* reply, QByteArray* text, QImage* image,
                       bool documentLimit, QString* failed)
{
    if (!start(failed))
        return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kBlockedSeconds);
    bool blocked = false;
    // Whole reads of `size` bytes, within the deadline.
    auto receive = [&](void* data, size_t size) {
        auto* p = static_cast<char*>(data);
        while (size > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                blocked = true;
                return false;
            }
            pollfd wait{m_socket, POLLIN, 0};
            const int ready = poll(&wait, 1, int(std::min<long long>(left, 60'000)));
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready <= 0)
                continue;
            const ssize_t got = ::recv(m_socket, p, size, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0)
                return false;
            p += got;
            size -= size_t(got);
        }
        return true;
    };
    auto fail = [&] {
        *failed = stop(blocked, documentLimit);
        return false;
    };

    const char* out = reinterpret_cast<const char*>(&request);
    for (size_t sent = 0; sent < sizeof request;) {
        const ssize_t put = ::send(m_socket, out + sent, sizeof request - sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return fail();
        sent += size_t(put);
    }
    if (!receive(reply, sizeof *reply))
        return fail();
    m_helperSeconds = reply->seconds;
    if (reply->textBytes < 0 || reply->textBytes > 4096) {
        *failed = "the renderer answered with no page";
        stop(true, documentLimit);
        return false;
    }
    text->resize(reply->textBytes);
    if (!receive(text->data(), size_t(text->size())))
        return fail();
    if (reply->kind != 'I')
        return true;
    const auto format = QImage::Format(reply->format);
    if (!pageFits(reply->width, reply->height) || reply->format <= QImage::Format_Invalid
        || reply->format >= QImage::NImageFormats) {
        *failed = "the renderer answered with no page";
        stop(true, documentLimit);
        return false;
    }
    QImage got(reply->width, reply->height, format);
    if (got.isNull() || got.bytesPerLine() != reply->bytesPerLine) {
        *failed = got.isNull() ? "not enough memory for the page" : "the renderer answered with no page";
        stop(true, documentLimit);
        return false;
    }
    for (int y = 0; y < reply->height; ++y)
        if (!receive(got.scanLine(y), size_t(reply->bytesPerLine)))
            return fail();
    *image = std::move(got);
    return true;
}

std::optional<QSizeF> RenderClient::size(int page, QString* failed, QString* unreadable)
{
    const QMutexLocker held(&m_lock);
    RenderRequest request;
    request.op = 'S';
    request.page = page;
    request.seconds = kPageSeconds;
    RenderReply reply;
    QByteArray text;
    QImage none;
    if (!ask(request, &reply, &text, &none, false, failed))
        return std::nullopt;
    if (reply.kind != 'S') {
        *unreadable = QString::fromUtf8(text);
        return std::nullopt;
    }
    return QSizeF(reply.pointsWide, reply.pointsHigh);
}

QImage RenderClient::draw(int page, int dpi, QString* refused, QString* failed)
{
    const QMutexLocker held(&m_lock);
    ++m_pagesDrawn;
    const double budget = std::min(kDocumentCeiling, kDocumentSeconds + kPerPageSeconds * m_pagesDrawn);
    const double left = budget - spent();
    if (left < 1) {
        *failed = kDocumentTooLong;
        return QImage();
    }
    const bool documentLimit = left < kPageSeconds;
    RenderRequest request;
    request.op = 'R';
    request.page = page;
    request.dpi = dpi;
    request.seconds = documentLimit ? int(left) : kPageSeconds;
    RenderReply reply;
    QByteArray text;
    QImage image;
    if (!ask(request, &reply, &text, &image, documentLimit, failed))
        return QImage();
    if (reply.kind == 'X')
        *refused = QString::fromUtf8(text);
    return image;
}

} // namespace img::detail
