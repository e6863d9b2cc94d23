#pragma once
// Jobs on the cups-pdf queues of tools/services. Each job becomes "<title>-job_<id>.pdf" (blanks in
// the title written as "_") in the output folder that every test program shares. Test programs run
// side by side print the same titles (the variants of one test on two database engines, documents
// numbered alike, another checkout's suite on the same machine), so each test program prints on
// queues of its own (TakeOwnPrintQueues), and a watch counts a job as its test's only when CUPS
// numbered it after the watch began and it went to one of this program's queues.

#include <QSet>
#include <QString>
#include <QStringList>

// Copies each queue of tools/services (QUORVA_TEST_PRINTER, QUORVA_TEST_PRINTER2) to a queue of this
// process (same device, same printer description: "<queue>_test<pid>") and points the variables at
// the copies; QUORVA_TEST_SHARED_PRINTERS keeps the queues copied. Copies that a test program which
// has ended left behind are removed first. Nothing changes where a queue cannot be made (a warning
// says so). Called once by every test program's main, before the tests run.
void TakeOwnPrintQueues();
// Removes this process's copies (at the end of the test program).
void ReleaseOwnPrintQueues();
// The end of the names of this process's own queues ("_test<pid>"): a test that makes a queue for
// itself ends its name so.
QString OwnQueueSuffix();

class PrintWatch {
public:
    // Marks the highest job number CUPS has given so far, on any queue.
    PrintWatch(QString queue, QString pdfOut);
    PrintWatch() = default;

    // The finished PDFs (full paths) of this test's jobs (numbered after the mark, printed on
    // `queue` or another queue of this process) whose file names start with one of `titles`,
    // sorted by job number. Waits until `count` are there: as long as such jobs wait or print (up to
    // four minutes), and `quietMs` more once none does. When fewer came, `why()` says which jobs came
    // and what the queue holds, and the same is written to stderr unless `quietMs` is under the
    // default (a check that no more come).
    QStringList jobs(const QStringList& titles, int count, int quietMs = kQuiet) const;
    QString why() const { return m_why; }
    // The jobs CUPS numbered after the mark whose titles start with one of `titles`, as "queue:
    // title": whatever this test's programs handed to the print system, on any queue but the
    // queues of other test programs (their copies, another suite's queues). A job is listed from
    // the moment the program that printed it handed it over, so nothing is waited for.
    QStringList submitted(const QStringList& titles) const;
    // The queue a finished job's PDF was printed on, as CUPS remembers its completed jobs; "" when
    // it does not.
    static QString queueOf(const QString& pdf);
    int mark() const { return m_mark; }

    static constexpr int kQuiet = 15'000;

private:
    bool ownQueue(const QString& queue) const;
    // This test's jobs as CUPS lists them now: their numbers, and those still waiting or printing.
    void look(QList<int>* active) const;

    QString m_queue, m_pdfOut;
    int m_mark = 0;
    // The numbers of this test's jobs seen so far (CUPS forgets completed jobs after a while).
    mutable QSet<int> m_own;
    mutable QString m_why;
};
