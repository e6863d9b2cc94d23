#pragma once
// A run over many documents in a window: while it lasts the window's action buttons are
// disabled (Cancel stays), a progress bar counts the documents, and pending window events run
// between documents (at most every 25 ms) so that a press of Cancel gets through; the flag is
// read after every document.
//
//   LongRun run(progressBar, {cmdExport, cmdExportDir}, count);
//   for (...) { ...; if (run.stepDone()) break; }   // true once m_cancelled was set

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <functional>

class QProgressBar;
class QWidget;

class LongRun {
public:
    // `cancelled` is the window's flag, read after each document.
    LongRun(QProgressBar* bar, const QList<QWidget*>& busyControls, int total, const bool& cancelled);
    ~LongRun();
    LongRun(const LongRun&) = delete;
    LongRun& operator=(const LongRun&) = delete;

    // One document done: advances the bar, lets pending events run; true when Cancel was pressed.
    bool stepDone();

    // Called with the number of documents done after each step (tests press Cancel from here).
    static std::function<void(int)>& stepHook();

private:
    QPointer<QProgressBar> m_bar;
    QList<QPointer<QWidget>> m_busy;
    const bool& m_cancelled;
    int m_done = 0;
    QElapsedTimer m_sinceEvents;
};
