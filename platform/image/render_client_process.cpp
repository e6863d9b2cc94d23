// The helper's process as the client has it: started for a document (or taken idle from the
// process's pool), ended, or given back to the pool when its document ended cleanly.
#include "platform/image/render_client.h"
#include "platform/image/render_protocol.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace img::detail {
namespace {

// The processor time a helper may have used and still be handed another document: one that used
// more is ended when its document is, and the next document starts a helper afresh.
constexpr double kReuseSeconds = 120;

// The processor time no helper outlives: past its soft limit (set at each request from what it
// has used) a request ends with SIGXCPU, and only a helper that went on past that meets this one
// (SIGKILL). A helper handed a document has room under it for all that document may take.
constexpr rlim_t kHardSeconds = rlim_t(kReuseSeconds) + rlim_t(kDocumentCeiling) + rlim_t(kPageSeconds) + 2;

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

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

// What the helper's process is started with (RenderClient::start()).
struct Spawn {
    char* const* argv;
    int document;   // the document the program opened, or -1
    int block;      // the page block
    int socket;     // the helper's end
};

// The helper's process from its start to the helper's. It shares the program's memory until then,
// on a stack of its own: system calls only from here.
int runHelper(void* given)
{
    const Spawn& s = *static_cast<const Spawn*>(given);
    // The program's signal handlers are not this process's (the helper would have the defaults
    // anyway): dropped before any signal is let in.
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction had{};
        if (signal != SIGKILL && signal != SIGSTOP && sigaction(signal, nullptr, &had) == 0 && had.sa_handler != SIG_IGN)
            sigaction(signal, &byDefault, nullptr);
    }
    // A helper someone stopped cannot see the program end; the program's end continues it,
    // and it then ends as the helper of an ended program does. (Sent too when the thread that
    // started it ends: a helper that runs is not affected.)
    prctl(PR_SET_PDEATHSIG, SIGCONT);
    // Both moved out of the way first: a dup2 onto the number a descriptor already has would
    // leave it closed at the exec.
    const int kept = s.document >= 0 ? fcntl(s.document, F_DUPFD_CLOEXEC, 10) : -1;
    const int block = fcntl(s.block, F_DUPFD_CLOEXEC, 10);
    dup2(s.socket, 0);
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    dup2(block, kPageBlock);
    dup2(kept >= 0 ? kept : null, kDocumentDescriptor);   // its number held while there is no document
    close_range(kDocumentDescriptor + 1, ~0U, 0);   // none of the program's other files: a pipe it shares still ends
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);   // a write beyond the limit fails, it does not end the helper
    const rlimit memory{kHelperBytes, kHelperBytes};
    const rlimit cpu{rlim_t(kPageSeconds), kHardSeconds};
    const rlimit nothing{0, 0};
    const rlimit files{256, 256};
    setrlimit(RLIMIT_AS, &memory);
    setrlimit(RLIMIT_CPU, &cpu);
    setrlimit(RLIMIT_CORE, &nothing);
    setrlimit(RLIMIT_FSIZE, &nothing);
    setrlimit(RLIMIT_NOFILE, &files);
    execv(s.argv[0], s.argv);
    _exit(127);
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

QString namingDocument(QString why, const QString& path)
{
    static const QRegularExpression descriptor(QStringLiteral("/proc/self/fd/[0-9]+"));
    return why.replace(descriptor, path);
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
    unmapBlock();
    if (m_block >= 0)
        ::close(m_block);
}

bool RenderClient::forgetParentsHelper()
{
    if (m_pid <= 0 || m_owner == ::getpid())
        return false;
    ::close(m_socket);
    unmapBlock();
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
            unmapBlock();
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
    unmapBlock();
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
    Spawn spawn{argv, document, m_block, ends[1]};
    // The helper's process shares this one's memory until it runs the helper, and this one waits
    // for that: a copy of the program's memory, made only to be thrown away, took milliseconds,
    // and each page the program wrote after it was a fault. Every signal is held until the new
    // process has dropped the program's handlers.
    constexpr size_t kStackBytes = 64 * 1024;
    const auto stack = std::make_unique_for_overwrite<char[]>(kStackBytes);
    sigset_t all, held;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &held);
    const pid_t pid = clone(runHelper, stack.get() + kStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &spawn);
    pthread_sigmask(SIG_SETMASK, &held, nullptr);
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

} // namespace img::detail
