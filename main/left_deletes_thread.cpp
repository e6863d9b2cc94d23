/*
 * Queues one pass behind an earlier one: the start is put off until the earlier thread's end,
 * while stop and finish also reach back to that thread.
 */
#include "main/left_deletes_thread.h"

#include <QDeadlineTimer>

namespace mdlQuorva {

void LeftDeletesThread::startAfterEarlier()
{
    if (m_stop)
        return;
    if (m_earlier && m_earlier->isRunning()) {
        connect(m_earlier, &QThread::finished, this, [this] {
            if (!m_stop && !isRunning() && !isFinished())
                start(QThread::LowPriority);
        });
        return;
    }
    start(QThread::LowPriority);
}

void LeftDeletesThread::stop()
{
    m_stop = true;
    if (m_earlier)
        m_earlier->stop();
}

bool LeftDeletesThread::finish(int ms)
{
    // One deadline covers both waits: if the earlier pass takes 1000 of 3000 ms, this one gets
    // 2000.
    const QDeadlineTimer deadline(ms);
    return (!m_earlier || m_earlier->finish(int(deadline.remainingTime()))) && wait(deadline);
}

void LeftDeletesThread::run()
{
    // No percentage equals -1, so the first callback is reported even at 0.
    qint64 shown = -1;
    m_pass.run(m_stop, [&](qint64 done, qint64 total) {
        const qint64 percent = total > 0 ? done * 100 / total : 100;
        if (percent != shown) {
            shown = percent;
            Q_EMIT progress(done, total);
        }
    });
}

} // namespace mdlQuorva
