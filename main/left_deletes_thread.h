#pragma once
// The main program's pass over the records of killed deletes (mdlCommon::LeftDeletesPass) on a
// thread of its own, so that the main window does not wait for it.

#include "database/left_deletes.h"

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
    void stop() { m_stop = true; }
    bool stopping() const { return m_stop; }
Q_SIGNALS:
    void progress(qint64 done, qint64 total);

private:
    void run() override;
    mdlCommon::LeftDeletesPass m_pass;
    std::atomic<bool> m_stop{false};
};

} // namespace mdlQuorva
