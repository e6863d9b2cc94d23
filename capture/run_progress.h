#pragma once
// The progress of a run over many pages or documents in a window: a window-modal progress dialog
// with Cancel, shown once the run takes longer than half a second. The run asks between items
// whether to go on; the window stays responsive meanwhile, so it must refuse other commands
// while the run is on.

#include <QProgressDialog>
#include <QString>

namespace capture {

class RunProgress {
public:
    RunProgress(QWidget* owner, const QString& label, int total);
    // Records that `done` items are finished; false once the user has cancelled.
    bool next(int done);
    bool cancelled() const { return m_dialog.wasCanceled(); }

private:
    QProgressDialog m_dialog;
};

} // namespace capture
