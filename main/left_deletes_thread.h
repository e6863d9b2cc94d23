#pragma once
// The main program's pass over the records of killed deletes (mdlCommon::LeftDeletesPass) on a
// thread of its own, so that the main window does not wait for it.

#include "database/recovery/left_deletes.h"

#include <QPointer>
#include <QThread>
#include <atomic>

namespace mdlQuorva {

// Made on the program's thread (the pass takes the connection settings in force there), then
// started. `progress` comes whenever the share of the records gone through changes by a percent.
// stop() asks it to end after the delete it is settling; whoever starts it waits for it before
// the program ends.
class LeftDeletesThread : public QThread {
    Q_OBJECT
public:
    // `earlier`: a pass of an earlier configuration, which this one stops and starts after.
    explicit LeftDeletesThread(LeftDeletesThread* earlier = nullptr) : m_earlier(earlier) {}
    // Starts the pass once the earlier one has ended (at once when there is none).
    void startAfterEarlier();
    // Asks this pass and the earlier one to end.
    void stop();
    bool stopping() const { return m_stop; }
    // Waits for both to end, `ms` at most; true when they have.
    bool finish(int ms);
Q_SIGNALS:
    void progress(qint64 done, qint64 total);

private:
    void run() override;
    mdlCommon::LeftDeletesPass m_pass;
    QPointer<LeftDeletesThread> m_earlier;
    std::atomic<bool> m_stop{false};
};

} // namespace mdlQuorva
