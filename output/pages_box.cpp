/*
 * Fills and checks the page selection in the output dialogs' boxes and words their queue count.
 */
#include "output/pages_box.h"
#include "common/error_frame.h"
#include "common/process_state.h"

#include <QLineEdit>

namespace output {

bool CheckPagesBox(QLineEdit* box, Qt::CaseSensitivity allCase)
{
    const QString text = box->text();
    if (text.isEmpty() || text.compare("All", allCase) == 0) {
        box->setText("All");
        return true;
    }
    // A range such as "2-5" is refused for its hyphen; the numbers' order and size are not looked
    // at.
    for (QChar c : text) {
        if ((c < '0' || c > '9') && c != ',') {
            mdlCommon::MsgBox("Pages must be 'All' or in the form 'n,m,l'", ui::vbExclamation, "Invalid Pages");
            box->setText("All");
            return false;
        }
    }
    return true;
}

void LoadPagesBox(QLineEdit* txtPages, QWidget* cmdQueue)
{
    txtPages->setText(g.DefaultPages.isEmpty() ? QString("All") : g.DefaultPages);
    if (g.CurImagePath.isEmpty()) {
        cmdQueue->setEnabled(false);
        txtPages->setEnabled(false);
        txtPages->clear();
    }
}

void ShowQueuedCount(QLineEdit* txtStatus, const QString& files, const QString& how)
{
    // Without this, an empty queue would split into one field and show 0 files.
    if (files.isEmpty())
        return;
    // Each file takes two fields: "a.tif;All;b.tif;1,2" splits into four, so 2 files are queued.
    const qsizetype queued = files.split(';').size() / 2;
    txtStatus->setText(queued == 1 ? QString("There is 1 file queued to %1").arg(how)
                                   : QString("There are %1 files queued to %2").arg(queued).arg(how));
}

} // namespace output
