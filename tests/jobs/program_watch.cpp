/*
 * Runs a program under time, gathers its error output until a box line appears, then ends it and
 * works out the peak memory. The process started here is time itself, so the program is its child
 * and the drawing helpers are its grandchildren, both found through /proc. Signals go to the
 * program and not to time, which must outlive it to print the peak.
 */
#include "tests/jobs/program_watch.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>

namespace {

// The children of process `pid` now.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> found;
    const QByteArray listed = Installation::readFile(QString("/proc/%1/task/%1/children").arg(pid));
    // The list is split at blanks, so "12 15 " also yields an empty piece, which is skipped.
    for (const QByteArray& child : listed.split(' '))
        if (!child.trimmed().isEmpty())
            found << child.trimmed().toLongLong();
    return found;
}

// The largest resident size process `pid` has had so far, in KB; 0 when it is gone.
long long highWaterKb(qint64 pid)
{
    static const QRegularExpression hwm("VmHWM:\\s*(\\d+) kB");
    const QRegularExpressionMatch m = hwm.match(QString::fromLatin1(Installation::readFile(QString("/proc/%1/status").arg(pid))));
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

} // namespace

Viewed viewUntilTheFirstBox(const JobSite& site, const QString& command, int guardMs)
{
    const std::unique_ptr<QProcess> started =
        StartInstalled("interface/rorizu", site.inst, {command}, {"/usr/bin/time", "-f", "peak %M KB"});
    QProcess& p = *started;
    Viewed seen;
    if (!p.waitForStarted())
        return seen;
    // A guard against a hang, not a measure.
    QElapsedTimer guard;
    guard.start();
    // Searching all the text gathered so far finds a "MsgBox " split between two reads.
    while (!seen.err.contains("MsgBox ") && p.state() == QProcess::Running && guard.elapsed() < guardMs) {
        p.waitForReadyRead(1000);
        seen.err += QString::fromLocal8Bit(p.readAllStandardError());
    }
    long long helpersKb = 0;
    // Helpers are measured before the signal, as their /proc entries go when they end.
    for (const qint64 program : childrenOf(p.processId())) {
        for (const qint64 helper : childrenOf(program))
            helpersKb = std::max(helpersKb, highWaterKb(helper));
        ::kill(pid_t(program), SIGTERM);
    }
    if (!p.waitForFinished(60'000)) {
        for (const qint64 program : childrenOf(p.processId()))
            ::kill(pid_t(program), SIGKILL);
        p.waitForFinished();
    }
    seen.err += QString::fromLocal8Bit(p.readAllStandardError());
    for (const QString& line : seen.err.split('\n'))
        if (line.startsWith("MsgBox "))
            seen.boxes << line;
    const QRegularExpressionMatch peak = QRegularExpression("peak (\\d+) KB").match(seen.err);
    // With 90000 from time and a helper at 120000, the peak is 120000; without time's line it
    // stays -1.
    if (peak.hasMatch())
        seen.peakKb = std::max(peak.captured(1).toLongLong(), helpersKb);
    return seen;
}
