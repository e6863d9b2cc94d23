// The Delete window.

#include "find/frm_delete.h"
#include "find/found_set_documents.h"
#include "common/window_keys.h"
#include "common/child_frame.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "database/connection.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace {
// The divisions below are between integers, so a size that is no multiple of this is cut down to
// the whole pixel.
constexpr int kTwips = mdlCommon::kTwipsPerPixel;
}

// The list, the progress bar and Cancel come from the base class; only the question and the Delete
// button are made here. The frame serves to find the owner window and is not kept.
frmDelete::frmDelete(mdlCommon::ChildFrame& frame)
    : FoundSetWindow(frame.ModalOwner(), "frmDelete"), lblQuestion(new QLabel(this)), cmdDelete(new QPushButton(this))
{
    setWindowTitle("Delete Images");
    setFixedSize(4800 / kTwips, 5400 / kTwips);
    lblQuestion->setObjectName("lblQuestion");
    lblQuestion->setText("WARNING: Are you sure you want to delete these Images?");
    lblQuestion->setWordWrap(true);
    lblQuestion->setAlignment(Qt::AlignCenter);
    QFont big = lblQuestion->font();
    big.setPointSize(12);
    lblQuestion->setFont(big);
    lblQuestion->setGeometry(120 / kTwips, 120 / kTwips, 4560 / kTwips, 720 / kTwips);
    lstImages->setGeometry(120 / kTwips, 960 / kTwips, 4560 / kTwips, 3240 / kTwips);
    prgRun->setGeometry(120 / kTwips, 4260 / kTwips, 4560 / kTwips, 300 / kTwips);
    cmdDelete->setObjectName("cmdDelete");
    cmdDelete->setText("&Delete");
    cmdDelete->setToolTip("Delete these test reports");
    // Keeps Qt from taking Enter on the focused button as a click, which would start the deletion.
    cmdDelete->setAutoDefault(false);
    cmdDelete->setGeometry(720 / kTwips, 4680 / kTwips, 1215 / kTwips, 495 / kTwips);
    cmdCancel->setToolTip("End without deleting");
    cmdCancel->setGeometry(2865 / kTwips, 4680 / kTwips, 1215 / kTwips, 495 / kTwips);
    setActionControls({cmdDelete});
    mdlCommon::SetTabOrder({lstImages, cmdDelete, cmdCancel});
    connect(cmdDelete, &QPushButton::clicked, this, &frmDelete::cmdDelete_Click);
    // Comes last, when the controls exist and are connected.
    Form_Load();
}

void frmDelete::cmdDelete_Click()
{
    if (Busy())
        return;
    mdlCommon::Procedure p("cmdDelete_Click", {objectName()});
    p.run([&] {
        // Each step deletes the document at the front of the span it is given. A false result ends
        // the run, so the documents after it are not tried.
        RunOver([&](Documents documents) {
            return find::DeleteDocument(documents.front()) ? Step::Next : Step::End;
        });
    });
    // Outside the run, so the connection is also closed after a run that failed; a click refused
    // as busy returns earlier and leaves it alone.
    mdlDataAccess::CloseConnection();
}
