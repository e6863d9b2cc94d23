/*
 * Gives a test program print queues of its own and finds the jobs a test printed on them.
 * TakeOwnPrintQueues fills the list that ReleaseOwnPrintQueues empties. A PrintWatch takes the
 * highest job number as its mark when it is built, so it must exist before the test prints. Its
 * look() then gathers the numbers of later jobs on the program's queues, and jobs() matches these
 * with the PDFs in the output folder until enough are complete or the wait runs out.
 */
#include "tests/support/print_jobs.h"
#include "tests/support/paper_queue.h"

#include <QCoreApplication>

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <iostream>
#include <utility>

namespace {

// Bounds the whole wait in PrintWatch::jobs. Held and stopped jobs count as waiting and keep
// restarting the quiet time, so without this limit a stuck job would hold the test for ever.
constexpr int kBusyLimitMs = 240'000;

// Gives an empty string when the program cannot start or takes over 30 seconds. The exit code is
// not looked at, so callers judge by the text.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30'000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// "Report-job_57.pdf" gives 57. A name without a number gives 0, which is never above a watch's
// mark, so such a file is not taken for a test's job.
int jobNumberOf(const QString& pdf)
{
    static const QRegularExpression number("job_(\\d+)\\.pdf$");
    const QRegularExpressionMatch m = number.match(pdf);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Job numbers in lpstat's job lines ("QuorvaPDF-123  root  1024  Mon 14 Dec ...").
QList<int> jobNumbersIn(const QString& lines)
{
    // The greedy \S+ runs to the last hyphen before the number, so a queue name may hold hyphens
    // itself: "front-desk-12 " gives 12.
    static const QRegularExpression id("^\\S+-(\\d+)\\s", QRegularExpression::MultilineOption);
    QList<int> ids;
    for (auto it = id.globalMatch(lines); it.hasNext();)
        ids << it.next().captured(1).toInt();
    return ids;
}

// A PDF still being written is one pdfinfo cannot read yet; it counts as missing until a later
// look.
bool complete(const QString& pdf)
{
    QProcess info;
    info.start("pdfinfo", {pdf});
    return info.waitForFinished(10'000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

QString deviceOf(const QString& queue)
{
    // Cuts "device for NAME: cups-pdf:/x" after the first colon that a blank follows, so the colon
    // inside the device address stays.
    return run("lpstat", {"-v", queue}).section(": ", 1).trimmed();
}

const QRegularExpression& copyName()
{
    static const QRegularExpression name("_test(\\d+)$");
    return name;
}

// Filled by TakeOwnPrintQueues one copy at a time, so that a failure halfway can still remove
// those already made.
QStringList& ownCopies()
{
    static QStringList copies;
    return copies;
}

// Removes the copies of test programs that have ended (killed at their time limit, say).
void removeLeftCopies()
{
    static const QRegularExpression line("^device for (\\S+): (\\S+)$", QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(RunTool("lpstat", {"-v"})); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch copy = copyName().match(m.captured(1));
        if (!copy.hasMatch() || !m.captured(2).startsWith("cups-pdf:/quorva-"))
            continue;
        // Signal 0 sends nothing and just asks whether the process exists. Only ESRCH proves it
        // gone; a refusal (EPERM) means it runs under another user, and its queue stays.
        if (::kill(pid_t(copy.captured(1).toLongLong()), 0) != 0 && errno == ESRCH)
            RunTool("lpadmin", {"-x", m.captured(1)});
    }
}

} // namespace

QString OwnQueueSuffix() { return QString("_test%1").arg(QCoreApplication::applicationPid()); }

void TakeOwnPrintQueues()
{
    const char* const names[] = {"QUORVA_TEST_PRINTER", "QUORVA_TEST_PRINTER2"};
    // The variable is set once copies exist, and child processes inherit it, so neither a second
    // call nor a program started from here copies the copies.
    if (qEnvironmentVariableIsSet("QUORVA_TEST_SHARED_PRINTERS") || qEnvironmentVariableIsEmpty(names[0]))
        return;
    removeLeftCopies();
    QStringList shared;
    for (const char* name : names) {
        const QString queue = qEnvironmentVariable(name);
        if (queue.isEmpty())
            continue;
        const QString copy = queue + OwnQueueSuffix();
        // After -p, -E enables the queue and lets it accept jobs; before it, the option would ask
        // for encryption. With abort-job a failing job is dropped instead of stopping the queue
        // for those behind it.
        RunTool("lpadmin", {"-p", copy, "-E", "-v", deviceOf(queue), "-P", "/etc/cups/ppd/" + queue + ".ppd", "-o",
                            "printer-error-policy=abort-job"});
        if (!RunTool("lpstat", {"-a", copy}).contains("accepting requests")) {
            std::cerr << "warning: no print queue of this test program's own could be made from " << queue.toStdString()
                      << "; its tests print on the shared queues\n";
            // Removes the copies made earlier in the loop. The variables are not changed until
            // every copy works, so they still name the shared queues.
            ReleaseOwnPrintQueues();
            return;
        }
        ownCopies() << copy;
        shared << queue;
    }
    // Index i fits both lists: the first name is known to be set, so only the second can have been
    // skipped.
    for (qsizetype i = 0; i < shared.size(); ++i)
        qputenv(names[i], ownCopies()[i].toUtf8());
    qputenv("QUORVA_TEST_SHARED_PRINTERS", shared.join(',').toUtf8());
}

void ReleaseOwnPrintQueues()
{
    // The list is emptied before the removal, so another call finds nothing to do.
    for (const QString& copy : std::exchange(ownCopies(), {}))
        RunTool("lpadmin", {"-x", copy});
}

// With job 120 the last in CUPS and a job_124.pdf in the folder, the mark is 124 and the first job
// that counts is 125.
PrintWatch::PrintWatch(QString queue, QString pdfOut) : m_queue(std::move(queue)), m_pdfOut(std::move(pdfOut))
{
    // Numbers CUPS still remembers, and those of PDFs already written, should it have forgotten.
    for (int id : jobNumbersIn(run("lpstat", {"-W", "all", "-o"})))
        m_mark = std::max(m_mark, id);
    for (const QString& pdf : QDir(m_pdfOut).entryList({"*.pdf"}, QDir::Files))
        m_mark = std::max(m_mark, jobNumberOf(pdf));
}

bool PrintWatch::ownQueue(const QString& queue) const { return queue == m_queue || queue.endsWith(OwnQueueSuffix()); }

void PrintWatch::look(QList<int>* active) const
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        if (jobs[i].id <= m_mark || !ownQueue(QString::fromUtf8(jobs[i].dest)))
            continue;
        // Numbers are only added, so a job stays known here after CUPS has forgotten it.
        m_own.insert(jobs[i].id);
        // States up to "stopped" are pending, held, processing and stopped; cancelled, aborted and
        // completed jobs have higher values.
        if (active && jobs[i].state <= IPP_JSTATE_STOPPED)
            *active << jobs[i].id;
    }
    cupsFreeJobs(count, jobs);
}

QStringList PrintWatch::submitted(const QStringList& titles) const
{
    // Another test program's copy of a queue, or a queue of another suite's services (a cups-pdf
    // device of theirs), holds their jobs; a job on any other queue came from this test.
    const QString ourDevice = deviceOf(m_queue);
    // Remembers the verdict for each queue, as each deviceOf call starts lpstat and many jobs
    // share a queue.
    QHash<QString, bool> foreign;
    const auto isForeign = [&](const QString& queue) {
        if (ownQueue(queue))
            return false;
        if (!foreign.contains(queue)) {
            const QString device = deviceOf(queue);
            foreign[queue] = copyName().match(queue).hasMatch()
                             || (device.startsWith("cups-pdf:/quorva-") && device != ourDevice);
        }
        return foreign[queue];
    };
    QStringList found;
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        const QString title = QString::fromUtf8(jobs[i].title);
        const QString queue = QString::fromUtf8(jobs[i].dest);
        if (jobs[i].id > m_mark && std::any_of(titles.begin(), titles.end(), [&](const QString& t) { return title.startsWith(t); })
            && !isForeign(queue))
            found << queue + ": " + title;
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
        waiting.clear();
        look(&waiting);
        ready.clear();
        for (const QFileInfo& f : QDir(m_pdfOut).entryInfoList({"*.pdf"}, QDir::Files)) {
            if (!m_own.contains(jobNumberOf(f.fileName())))
                continue;
            // The title is taken by value because replace() changes it: "Test Page" becomes
            // "Test_Page", as in the file name.
            const bool titled = std::any_of(titles.begin(), titles.end(), [&](QString t) {
                return f.fileName().startsWith(t.replace(' ', '_'));
            });
            if (titled && complete(f.filePath()))
                ready << f.filePath();
        }
        // Ends at once when enough PDFs are there, and returns all found, which may be more than
        // `count`. A count of 0 is met on the first pass.
        if (ready.size() >= count)
            break;
        // The quiet time runs only while no job is active, so a slow job does not use it up.
        if (!waiting.isEmpty())
            quiet.restart();
        if (quiet.elapsed() >= quietMs || clock.elapsed() >= kBusyLimitMs)
            break;
        QThread::msleep(200);
    }
    // The folder lists by name, which would put job 100 before job 99 of the same title.
    std::sort(ready.begin(), ready.end(), [](const QString& a, const QString& b) { return jobNumberOf(a) < jobNumberOf(b); });
    if (ready.size() >= count) {
        m_why.clear();
        return ready;
    }
    QStringList waitingText;
    for (int id : waiting)
        waitingText << QString::number(id);
    m_why = QString("%1 of %2 jobs titled %3 on queue %4 (jobs after #%5) after %6 s: came %7; still waiting: %8; "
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
