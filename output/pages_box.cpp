#include "output/pages_box.h"
#include "common/error_frame.h"

#include <QLineEdit>

namespace output {

bool CheckPagesBox(QLineEdit* box, Qt::CaseSensitivity allCase)
{
    const QString text = box->text();
    if (text.isEmpty() || text.compare("All", allCase) == 0) {
        box->setText("All");
        return true;
    }
    for (QChar c : text) {
        if ((c < '0' || c > '9') && c != ',') {
            mdlCommon::MsgBox("Pages must be 'All' or in the form 'n,m,l'", ui::vbExclamation, "Invalid Pages");
            box->setText("All");
            return false;
        }
    }
    return true;
}

} // namespace output
