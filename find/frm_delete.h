#pragma once
// The Delete window: the found set of the last search, and one run that deletes every listed
// document whole: its Images and Info rows in one transaction, then its file and original copy.
// A database failure shows the database box and stops the run; a file that cannot be deleted is
// passed over.

#include "find/workers.h"

class QLabel;

namespace mdlCommon {
class ChildFrame;
}

class frmDelete : public find::FoundSetWindow {
    Q_OBJECT
public:
    explicit frmDelete(mdlCommon::ChildFrame& frame);

    QLabel* const lblQuestion;
    QPushButton* const cmdDelete;

public Q_SLOTS:
    void cmdDelete_Click();
};
