/*
 * Starts one program of an installation in a controlled environment and reports on it from
 * outside. Standard error goes to a file that err() can read back while the program still runs.
 * Whether it has ended comes from QProcess; what a live one is doing comes from its main thread's
 * entries under /proc, found by the process id kept at the start. state() joins these into one
 * text for failure messages.
 */
#include "tests/onscreen/on_screen_program.h"
#include "tests/interface/interface_fixture.h"
#include "tests/onscreen/x_display.h"

#include <QFile>
#include <QFileInfo>
#include <sys/syscall.h>

OnScreenProgram::OnScreenProgram(const Installation& inst, const QString& program, const QStringList& args,
                                 const QString& lang)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", xdisplay::name());
    env.remove("QUORVA");
    env.remove("QUORVA_ANSWERS");
    // These take precedence over LANG, so one inherited from the test's own environment would
    // defeat lang.
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LC_COLLATE", "LANGUAGE"})
        env.remove(name);
    env.insert("LANG", lang);
    m_process.setProcessEnvironment(env);
    m_process.setProgram(InstallProgram(inst, program));
    m_process.setArguments(args);
    m_process.setWorkingDirectory(inst.root());
    // The object's address ends the name, so two objects alive at once on the same installation
    // write to different files.
    m_errFile = inst.path(QFileInfo(program).fileName() + QString(".err.%1").arg(quintptr(this)));
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(m_errFile);
    m_process.start();
    m_process.waitForStarted();
    // Kept as a copy because processId() gives 0 once the process has ended.
    m_pid = m_process.processId();
}

OnScreenProgram::~OnScreenProgram()
{
    if (running()) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

// The test's thread runs no event loop: the end is seen only when it is waited for.
bool OnScreenProgram::running() { return !waitForEnd(0); }

// The state is tested first because waitForFinished() also returns false for a process that has
// already ended.
bool OnScreenProgram::waitForEnd(int ms) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms); }

QString OnScreenProgram::err() const
{
    QFile file(m_errFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString OnScreenProgram::mainThreadWait() const
{
    // Where the program's main thread is in the kernel: a program whose window does not come may
    // wait there on something other than the display (a print server, a lock).
    const QString task = QString("/proc/%1/task/%1/").arg(m_pid);
    QFile wchan(task + "wchan"), syscall(task + "syscall");
    if (!wchan.open(QIODevice::ReadOnly) || !syscall.open(QIODevice::ReadOnly))
        return {};
    const QString call = QString::fromLatin1(syscall.readAll()).section(' ', 0, 0).trimmed();
    return " (its main thread waits in " + QString::fromLatin1(wchan.readAll()).trimmed() + ", system call " + call + ")";
}

bool OnScreenProgram::waitsForEvents() const
{
    QFile syscall(QString("/proc/%1/task/%1/syscall").arg(m_pid));
    if (!syscall.open(QIODevice::ReadOnly))
        return false;
    bool number = false;
    // The first field is the call's number. For a thread that is not blocked the file says
    // "running", which does not convert, so a busy program does not count as waiting.
    const long call = QString::fromLatin1(syscall.readAll()).section(' ', 0, 0).trimmed().toLong(&number);
#ifdef SYS_poll
    if (number && call == SYS_poll)
        return true;
#endif
    return number && call == SYS_ppoll;
}

QString OnScreenProgram::state()
{
    QString said;
    // running() has to come first: it lets QProcess notice the end, and exit status and code mean
    // something only after that.
    if (running())
        said = "it runs" + mainThreadWait();
    else if (m_process.exitStatus() == QProcess::CrashExit)
        said = QString("it crashed (signal %1)").arg(m_process.exitCode());
    else
        said = QString("it ended with exit code %1").arg(m_process.exitCode());
    const QString err = this->err().trimmed();
    return said + (err.isEmpty() ? QString("; it wrote nothing on standard error") : "; its standard error:\n" + err);
}
