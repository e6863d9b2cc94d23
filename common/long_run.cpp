#include "common/long_run.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWidget>

LongRun::LongRun(QProgressBar* bar, const QList<QWidget*>& busyControls, int total, const bool& cancelled)
    : m_bar(bar), m_cancelled(cancelled)
{
    for (QWidget* w : busyControls) {
        m_busy << w;
        w->setEnabled(false);
    }
    if (m_bar) {
        m_bar->setRange(0, total);
        m_bar->setValue(0);
        m_bar->setVisible(true);
    }
}

LongRun::~LongRun()
{
    for (const QPointer<QWidget>& w : m_busy)
        if (w)
            w->setEnabled(true);
}

bool LongRun::stepDone()
{
    ++m_done;
    if (stepHook())
        stepHook()(m_done);
    // Events run between documents, but not more often than the eye can tell: a run over many
    // small documents would otherwise spend its time drawing the bar.
    if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= 25 || stepHook()) {
        if (m_bar)
            m_bar->setValue(m_done);
        QCoreApplication::processEvents();
        m_sinceEvents.start();
    }
    return m_cancelled;
}

std::function<void(int)>& LongRun::stepHook()
{
    static std::function<void(int)> hook;
    return hook;
}
