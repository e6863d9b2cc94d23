/*
 * Drives a modal progress dialog that stays up until its owner goes.
 */
#include "capture/run_progress.h"

namespace capture {

RunProgress::RunProgress(QWidget* owner, const QString& label, int total)
    : m_dialog(label, "Cancel", 0, total, owner)
{
    m_dialog.setWindowModality(Qt::WindowModal);
    m_dialog.setMinimumDuration(500);
    m_dialog.setAutoClose(false);
    m_dialog.setAutoReset(false);
    m_dialog.setValue(0);
}

bool RunProgress::next(int done)
{
    // On a modal dialog setValue also processes events, so a click on Cancel is already seen
    // below.
    m_dialog.setValue(done);
    return !m_dialog.wasCanceled();
}

} // namespace capture
