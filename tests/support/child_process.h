#pragma once
// Another process of this machine for tests of what several processes do to one folder: a
// writer that is stopped or killed halfway, a holder of a lock, a program that keeps a file open.
//
//   ChildProcess writer([](ChildProcess& me) { ...; me.tell('w'); me.heard(); return 0; });
//   ASSERT_EQ(writer.heard(), 'w');
//   writer.tell('g');
//   EXPECT_EQ(writer.exitCode(), 0);
//
// The body runs in a forked copy of the test program and ends it with its return value (no
// destructors, no test assertions there). A child still running is killed when the object goes.

#include "platform/sys/work_files.h"

#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class ChildProcess {
public:
    explicit ChildProcess(const std::function<int(ChildProcess&)>& body)
    {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            m_in = down[0];
            m_out = up[1];
            ::_exit(body(*this));
        }
        ::close(down[0]);
        ::close(up[1]);
        m_in = up[0];
        m_out = down[1];
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_in);
        ::close(m_out);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // One byte to the other side.
    void tell(char c) { (void)!::write(m_out, &c, 1); }
    // The next byte from the other side; 0 when it has gone.
    char heard()
    {
        char c = 0;
        return ::read(m_in, &c, 1) == 1 ? c : 0;
    }
    // Kills the child at once (SIGKILL) and waits for its end.
    void kill()
    {
        ::kill(m_pid, SIGKILL);
        exitCode();
    }
    // Waits until the child has stopped itself (raise(SIGSTOP)); false when it ended instead.
    bool stopped()
    {
        int status = 0;
        if (::waitpid(m_pid, &status, WUNTRACED) != m_pid || !WIFSTOPPED(status)) {
            m_reaped = true;
            m_status = status;
            return false;
        }
        return true;
    }
    void resume() { ::kill(m_pid, SIGCONT); }
    // Waits for the end: the exit status, or -1 for a child that a signal ended.
    int exitCode()
    {
        if (!m_reaped) {
            while (::waitpid(m_pid, &m_status, 0) != m_pid)
                if (errno != EINTR)
                    return -1;
            m_reaped = true;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

    // The id of a process that has ended (and was reaped): no process of this machine has it.
    static pid_t goneProcessId()
    {
        ChildProcess gone([](ChildProcess&) { return 0; });
        gone.exitCode();
        return gone.pid();
    }

    // The name of a temporary copy of `fileName` (sys::workFilePrefix) that a writer of this
    // machine left when it was killed.
    static QString goneWritersCopy(const QString& fileName)
    {
        return withProcess(sys::workFilePrefix(fileName), QString::number(goneProcessId())) + "Ab12Cd";
    }

    // A work file's name (or its start) with another process in it: the field after the
    // machine's id ("4711", or "4711.<boot>.<start>").
    static QString withProcess(const QString& name, const QString& process)
    {
        QStringList parts = name.split('~');
        if (parts.size() > 3)
            parts[3] = process;
        return parts.join('~');
    }
    // The process field of a work file's name.
    static QString processOf(const QString& name) { return name.section('~', 3, 3); }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    int m_status = 0;
    bool m_reaped = false;
};
