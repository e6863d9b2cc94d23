/*
 * Plays a PostgreSQL server just far enough to receive a client's password, on a loopback port or
 * a Unix socket. Each constructor binds its socket and hands over to listen, which starts the
 * thread that runs Listener::run. That thread serves one client at a time and records what it gets
 * under the mutex that connections() and passwords() also take. The destructor wakes it through a
 * pipe and joins it.
 */
#include "tests/support/password_catcher.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads `n` bytes, waiting at most a generous while for each part.
bool readAll(int fd, char* to, size_t n)
{
    // A read can return fewer bytes than asked for, so the loop goes on until all have come; 0
    // means the peer has closed.
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) != 1)
            return false;
        const ssize_t got = ::read(fd, to, n);
        if (got <= 0)
            return false;
        to += got;
        n -= size_t(got);
    }
    return true;
}

quint32 bigEndian(const char* bytes) { return qFromBigEndian<quint32>(bytes); }

} // namespace

struct PasswordCatcher::Listener {
    int socket = -1;
    int stop[2] = {-1, -1};
    int port = 0;
    std::thread thread;
    mutable std::mutex lock;
    int connections = 0;
    QStringList passwords;

    // One client: refuses encryption, asks for a clear-text password and keeps it.
    void serve(int client)
    {
        for (;;) {
            char head[8];
            if (!readAll(client, head, 8))
                return;
            const quint32 length = bigEndian(head), code = bigEndian(head + 4);
            if (length < 8 || length > 10000)
                return;
            // The length counts its own four bytes and the code's four, which are already read.
            QByteArray rest(int(length - 8), '\0');
            if (!readAll(client, rest.data(), size_t(rest.size())))
                return;
            if (code == 80877103 || code == 80877104) {   // an encrypted session is asked for
                (void)!::write(client, "N", 1);
                // After the refusal the client may start again unencrypted on the same connection,
                // so its next message is read from the top.
                continue;
            }
            // The length of 8 covers itself and the request code, but not the leading 'R'.
            const char ask[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
            (void)!::write(client, ask, sizeof ask);
            char type[5];
            if (!readAll(client, type, 5) || type[0] != 'p')
                return;
            QByteArray password(int(bigEndian(type + 1)) - 4, '\0');
            if (password.size() < 0 || !readAll(client, password.data(), size_t(password.size())))
                return;
            const std::lock_guard<std::mutex> hold(lock);
            passwords << QString::fromUtf8(password.left(password.indexOf('\0')));
            return;
        }
    }

    void run()
    {
        for (;;) {
            pollfd p[2] = {{socket, POLLIN, 0}, {stop[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 || p[1].revents)
                return;
            const int client = ::accept(socket, nullptr, nullptr);
            if (client < 0)
                continue;
            {
                // Counted before serving, so a client that never sends a password is counted too.
                const std::lock_guard<std::mutex> hold(lock);
                ++connections;
            }
            serve(client);
            ::close(client);
        }
    }
};

PasswordCatcher::PasswordCatcher() : m(std::make_unique<Listener>())
{
    m->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0 in the zeroed address lets the kernel pick a free one, and getsockname then tells
    // which.
    const bool bound = m->socket >= 0 && ::bind(m->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                       && ::getsockname(m->socket, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    m->port = ntohs(address.sin_port);
    listen(bound);
}

PasswordCatcher::PasswordCatcher(const QString& socketFolder) : m(std::make_unique<Listener>())
{
    m_server = socketFolder;
    m->socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketFolder + "/.s.PGSQL.5432");
    // Strictly less, so that a zero byte still ends the path in the zeroed address.
    const bool fits = path.size() < qsizetype(sizeof address.sun_path);
    if (fits)
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    listen(fits && m->socket >= 0 && ::bind(m->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
}

void PasswordCatcher::listen(bool bound)
{
    const bool listening = bound && ::listen(m->socket, 16) == 0 && ::pipe2(m->stop, O_CLOEXEC) == 0;
    EXPECT_TRUE(listening) << "the stand-in database server could not listen";
    if (listening)
        m->thread = std::thread([this] { m->run(); });
}

PasswordCatcher::~PasswordCatcher()
{
    if (m->thread.joinable()) {
        (void)!::write(m->stop[1], "x", 1);
        // The descriptors may be closed only after the join, as the thread polls them until then.
        // It looks at the pipe between clients only, so a client being served is finished with
        // first.
        m->thread.join();
    }
    for (int fd : {m->socket, m->stop[0], m->stop[1]})
        if (fd >= 0)
            ::close(fd);
}

QString PasswordCatcher::server() const { return m_server.isEmpty() ? "127.0.0.1:" + QString::number(m->port) : m_server; }

int PasswordCatcher::connections() const
{
    const std::lock_guard<std::mutex> hold(m->lock);
    return m->connections;
}

QStringList PasswordCatcher::passwords() const
{
    const std::lock_guard<std::mutex> hold(m->lock);
    return m->passwords;
}
