#include "tests/support/print_jobs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <iostream>

namespace {

constexpr int kBusyLimitMs = 240'000;

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30'000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

int jobNumberOf(const QString& pdf)
{
    static const QRegularExpression number("job_(\\d+)\\.pdf$");
    const QRegularExpressionMatch m = number.match(pdf);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Job numbers in lpstat's job lines ("QuorvaPDF-123  root  1024  Mon 14 Dec ...").
QList<int> jobNumbersIn(const QString& lines)
{
    static const QRegularExpression id("^\\S+-(\\d+)\\s", QRegularExpression::MultilineOption);
    QList<int> ids;
    for (auto it = id.globalMatch(lines); it.hasNext();)
        ids << it.next().captured(1).toInt();
    return ids;
}

bool complete(const QString& pdf)
{
    QProcess info;
    info.start("pdfinfo", {pdf});
    return info.waitForFinished(10'000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

// The turn of this process among the test programs that print to the same output folder.
std::shared_ptr<QLockFile> takeTurn(const QString& pdfOut)
{
    static std::weak_ptr<QLockFile> held;
    if (std::shared_ptr<QLockFile> turn = held.lock())
        return turn;
    auto turn = std::make_shared<QLockFile>(QDir(pdfOut).filePath(".print-watch.lock"));
    turn->setStaleLockTime(0);   // a lock whose process has ended is taken over
    if (!turn->tryLock(kBusyLimitMs * 2)) {
        ADD_FAILURE() << "no turn to print after " << kBusyLimitMs * 2 / 1000 << " s: another test program keeps "
                      << QDir(pdfOut).filePath(".print-watch.lock").toStdString();
        return {};
    }
    held = turn;
    return turn;
}

} // namespace

PrintWatch::PrintWatch(QString queue, QString pdfOut)
    : m_queue(std::move(queue)), m_pdfOut(std::move(pdfOut)), m_turn(takeTurn(m_pdfOut))
{
    // Numbers CUPS still remembers, and those of PDFs already written, should it have forgotten.
    for (int id : jobNumbersIn(run("lpstat", {"-W", "all", "-o"})))
        m_mark = std::max(m_mark, id);
    for (const QString& pdf : QDir(m_pdfOut).entryList({"*.pdf"}, QDir::Files))
        m_mark = std::max(m_mark, jobNumberOf(pdf));
}

QStringList PrintWatch::submitted(const QStringList& titles) const
{
    QStringList found;
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        const QString title = QString::fromUtf8(jobs[i].title);
        if (jobs[i].id > m_mark && std::any_of(titles.begin(), titles.end(), [&](const QString& t) { return title.startsWith(t); }))
            found << QString::fromUtf8(jobs[i].dest) + ": " + title;
    }
    cupsFreeJobs(count, jobs);
    return found;
}

QString PrintWatch::queueOf(const QString& pdf)
{
    // cups-pdf has written the file before CUPS calls its job completed: the job is looked for
    // among every job CUPS knows, whatever its state.
    const int id = jobNumberOf(pdf);
    static const QRegularExpression line("^(\\S+)-(\\d+)\\s", QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(run("lpstat", {"-W", "all", "-o"})); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2).toInt() == id)
            return m.captured(1);
    }
    return {};
}

QStringList PrintWatch::jobs(const QStringList& titles, int count, int quietMs) const
{
    QStringList ready;
    QList<int> waiting;
    QElapsedTimer clock, quiet;
    clock.start();
    quiet.start();
    for (;;) {
        ready.clear();
        for (const QFileInfo& f : QDir(m_pdfOut).entryInfoList({"*.pdf"}, QDir::Files)) {
            if (jobNumberOf(f.fileName()) <= m_mark)
                continue;
            const bool ours = std::any_of(titles.begin(), titles.end(), [&](QString t) {
                return f.fileName().startsWith(t.replace(' ', '_'));
            });
            if (ours && complete(f.filePath()))
                ready << f.filePath();
        }
        if (ready.size() >= count)
            break;
        waiting.clear();
        for (int id : jobNumbersIn(run("lpstat", {"-o", m_queue})))
            if (id > m_mark)
                waiting << id;
        if (!waiting.isEmpty())
            quiet.restart();
        if (quiet.elapsed() >= quietMs || clock.elapsed() >= kBusyLimitMs)
            break;
        QThread::msleep(200);
    }
    std::sort(ready.begin(), ready.end(), [](const QString& a, const QString& b) { return jobNumberOf(a) < jobNumberOf(b); });
    if (ready.size() >= count) {
        m_why.clear();
        return ready;
    }
    QStringList waitingText;
    for (int id : waiting)
        waitingText << QString::number(id);
    m_why = QString("%1 of %2 jobs titled %3 on queue %4 (jobs after #%5) after %6 s: came %7; still waiting on the queue: %8; "
                    "queue state: %9")
                .arg(ready.size())
                .arg(count)
                .arg(titles.join(" / "), m_queue)
                .arg(m_mark)
                .arg(clock.elapsed() / 1000)
                .arg(ready.isEmpty() ? "none" : ready.join(", "), waitingText.isEmpty() ? "none" : waitingText.join(", "),
                     run("lpstat", {"-p", m_queue}).simplified());
    if (quietMs >= kQuiet)
        std::cerr << m_why.toStdString() << '\n';
    return ready;
}
