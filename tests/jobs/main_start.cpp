/*
 * Polls a started main program about every 100 ms until the caller's condition holds, then kills
 * it.
 */
#include "tests/jobs/main_start.h"
#include "tests/jobs/jobs_fixture.h"

#include <QDeadlineTimer>
#include <chrono>

bool MainStarted(const Installation& inst, std::string& said, const std::function<bool(const QString& err)>& done)
{
    const auto program = StartInstalled("main/quorva", inst, {});
    const QDeadlineTimer deadline(std::chrono::minutes(1));
    QString err;
    const auto over = [&] {
        // Each read empties the buffer, so the pieces are gathered for `done`.
        err += QString::fromLocal8Bit(program->readAllStandardError());
        return done(err);
    };
    while (program->state() != QProcess::NotRunning && !over() && !deadline.hasExpired())
        program->waitForFinished(100);
    // Read before the kill; running out the minute also gives true.
    const bool running = program->state() != QProcess::NotRunning;
    program->kill();
    program->waitForFinished();
    said = (err + QString::fromLocal8Bit(program->readAllStandardError())).toStdString();
    return running;
}
