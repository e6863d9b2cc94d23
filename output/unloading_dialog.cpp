/*
 * Sends Escape through close() as well, so that closeEvent runs the unload step for it too.
 */
#include "output/unloading_dialog.h"

#include <QCloseEvent>

namespace output {

UnloadingDialog::UnloadingDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void UnloadingDialog::closeEvent(QCloseEvent* e)
{
    if (!m_unloaded) {
        // Set before the call, so that a close() made inside Form_Unload does not run it again.
        m_unloaded = true;
        Form_Unload();
    }
    e->accept();   // QDialog would reject() here, which closes again
}

void UnloadingDialog::reject() { close(); }

} // namespace output
