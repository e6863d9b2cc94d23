#pragma once
// Jobs on the cups-pdf queues of tools/services. Each job becomes "<title>-job_<id>.pdf" (blanks in
// the title written as "_") in the output folder that every test program shares, so a test follows
// only the jobs CUPS numbered after its watch began: an earlier run's PDF of the same title never
// counts. Test programs run side by side print the same titles (the variants of one test on two
// database engines, documents numbered alike), so a watch is also a turn: from its mark until it
// ends, no watch of another process is under way, and the jobs after its mark are its own test's.

#include <QString>
#include <QStringList>
#include <memory>

class QLockFile;

class PrintWatch {
public:
    // Waits for the turn of this process (a watch this process already has shares it), then marks
    // the highest job number CUPS has given so far, on any queue. The turn ends with the last copy
    // of the watch.
    PrintWatch(QString queue, QString pdfOut);
    PrintWatch() = default;

    // The finished PDFs (full paths) of the jobs numbered after the mark whose file names start with
    // one of `titles`, sorted by job number. Waits until `count` are there: as long as jobs of the
    // queue numbered after the mark wait or print (up to four minutes), and `quietMs` more once none
    // does. When fewer came, `why()` says which jobs came and what the queue holds, and the same is
    // written to stderr unless `quietMs` is under the default (a check that no more come).
    QStringList jobs(const QStringList& titles, int count, int quietMs = kQuiet) const;
    QString why() const { return m_why; }
    // The jobs CUPS numbered after the mark, on any queue of the machine, whose titles start with
    // one of `titles`, as "queue: title": whatever reached the print system at all. A job is
    // listed from the moment the program that printed it handed it over, so nothing is waited for.
    QStringList submitted(const QStringList& titles) const;
    // The queue a finished job's PDF was printed on, as CUPS remembers its completed jobs; "" when
    // it does not.
    static QString queueOf(const QString& pdf);
    int mark() const { return m_mark; }

    static constexpr int kQuiet = 15'000;

private:
    QString m_queue, m_pdfOut;
    int m_mark = 0;
    mutable QString m_why;
    std::shared_ptr<QLockFile> m_turn;
};
