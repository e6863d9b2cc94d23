#pragma once
// A program of the build started as an office installs it (beside its settings, QUORVA unset) on
// the X display of tools/services, its boxes shown on the screen and answered by keys.

#include "tests/support/installation.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class OnScreenProgram {
public:
    // `program` is its path inside the build folder ("main/quorva", "interface/rorizu"); `lang`
    // the desktop's locale (LANG), the one a server or container starts with unless given.
    OnScreenProgram(const Installation& inst, const QString& program, const QStringList& args = {},
                    const QString& lang = "C.UTF-8");
    // A program still running is killed.
    ~OnScreenProgram();
    OnScreenProgram(const OnScreenProgram&) = delete;
    OnScreenProgram& operator=(const OnScreenProgram&) = delete;

    qint64 pid() const { return m_pid; }
    bool running();
    // Waits up to `ms` for the end; false when it still runs.
    bool waitForEnd(int ms);
    // What it wrote to standard error so far. It goes to a file, not a pipe: nobody reads a pipe
    // while the test drives the screen, and a program that fills one would stop at its next line.
    QString err() const;
    // "running", or how it ended, with its standard error: for a step whose window went.
    QString state();
    // Whether its main thread waits for events now (in poll): whatever it had to draw is drawn.
    bool waitsForEvents() const;

private:
    QString mainThreadWait() const;

    QProcess m_process;
    QString m_errFile;
    qint64 m_pid = 0;
};
