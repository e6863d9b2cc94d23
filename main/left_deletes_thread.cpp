#include "main/left_deletes_thread.h"

namespace mdlQuorva {

void LeftDeletesThread::run()
{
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
