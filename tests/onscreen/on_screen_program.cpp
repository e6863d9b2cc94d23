#include "tests/onscreen/on_screen_program.h"
#include "tests/interface/interface_fixture.h"
#include "tests/onscreen/x_display.h"

OnScreenProgram::OnScreenProgram(const Installation& inst, const QString& program, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", xdisplay::name());
    env.remove("QUORVA");
    env.remove("QUORVA_ANSWERS");
    // The locale a server or container starts with.
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LC_COLLATE", "LANGUAGE"})
        env.remove(name);
    env.insert("LANG", "C.UTF-8");
    m_process.setProcessEnvironment(env);
    m_process.setProgram(InstallProgram(inst, program));
    m_process.setArguments(args);
    m_process.setWorkingDirectory(inst.root());
    m_process.start();
    m_process.waitForStarted();
}

OnScreenProgram::~OnScreenProgram()
{
    if (running()) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool OnScreenProgram::waitForEnd(int ms) { return !running() || m_process.waitForFinished(ms); }

QString OnScreenProgram::err()
{
    m_err += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_err;
}
