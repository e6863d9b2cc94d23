// The settings dialog's life cycle and the events that keep its Apply button current.

#include "settings/frm_info.h"
#include "common/error_frame.h"
#include "common/window_keys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

using namespace mdlCommon;

void frmInfo::connectHandlers()
{
    for (QPushButton* b : {cmdOK, cmdCancel, cmdApply})
        b->setFocusPolicy(Qt::StrongFocus);
    connect(cmdOK, &QPushButton::clicked, this, &frmInfo::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmInfo::cmdCancel_Click);
    connect(cmdApply, &QPushButton::clicked, this, &frmInfo::cmdApply_Click);
    connect(cmdCurDir, &QPushButton::clicked, this, &frmInfo::cmdCurDir_Click);
    connect(cmdTmpDir, &QPushButton::clicked, this, &frmInfo::cmdTmpDir_Click);
    connect(cmdDevice, &QPushButton::clicked, this, &frmInfo::cmdDevice_Click);
    connect(cmdFaxCvr, &QPushButton::clicked, this, &frmInfo::cmdFaxCvr_Click);
    connect(cmdAuthorizationStamp, &QPushButton::clicked, this, &frmInfo::cmdAuthorizationStamp_Click);
    connect(cmdTest, &QPushButton::clicked, this, &frmInfo::cmdTest_Click);
    connect(cmdEmailCAFile, &QPushButton::clicked, this, &frmInfo::cmdEmailCAFile_Click);
    connect(cmdMoveUp, &QPushButton::clicked, this, &frmInfo::cmdMoveUp_Click);
    connect(cmdMoveDown, &QPushButton::clicked, this, &frmInfo::cmdMoveDown_Click);

    for (QCheckBox* c : {chkAddMessage, chkAddYear, chkDeskew, chkDontCheckMissing, chkDontPrintCover,
                         chkDontPrintMissing, chkDupeOK, chkIgnoreSize, chkInvert, chk300dpi, chkBCC, chkUseADF,
                         chkAskForPrinter, chkAnnotate, chkCopies, chkScannerInterface, chkSenderDomain})
        connect(c, &QCheckBox::clicked, this, [this] { CheckChange(); });
    connect(chkEmailClient, &QCheckBox::clicked, this, [this] {
        CheckChange();
        EnableDisableEmailControls();
    });
    for (QLineEdit* box : {txtEmailPassword, txtEmailPOP, txtEmailUser, txtKZRClient, txtEmailSender, txtEmailCAFile,
                           txtFaxServer})
        connect(box, &QLineEdit::textChanged, this, [this] { CheckChange(); });
    connect(txtLowDPI, &QLineEdit::textChanged, this, &frmInfo::txtLowDPI_Change);
    connect(txtHighDPI, &QLineEdit::textChanged, this, &frmInfo::txtHighDPI_Change);
    for (QComboBox* list : {cboPrinter, cboServerPrinter})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { CheckChange(); });
    connect(cboDrvMap, &QComboBox::activated, this, [this] { cboDrvMap_Click(); });
    for (QRadioButton* o : optEmailAuth)
        connect(o, &QRadioButton::clicked, this, [this] { EnableDisableEmailControls(); });
    for (QRadioButton* o : optAuthorization)
        connect(o, &QRadioButton::clicked, this, [this] { EnableDisableAuthorizationControls(); });

    // validation when the focus leaves
    for (QWidget* w : std::initializer_list<QWidget*>{
             txtCurDir, txtFindRecs, txtFontSize, txtAuthorizationText, txtBright, txtCompanyName, txtEmailServer,
             txtServerPort, txtPOShort, txtPOLong, txtVendShort, txtVendLong, txtMfgShort, txtMfgLong, txtFaxCvr,
             txtFaxID, txtFaxInterval, txtFaxNum, txtFaxRetries, txtVoiceNum, txtNxtimg, txtDevice, cboDrvMap,
             txtTmpDir, txtAuthorizationStamp, txtDefaultPages})
        w->installEventFilter(this);
    for (QRadioButton* o : optEmailAuth)
        o->installEventFilter(this);
    for (QRadioButton* o : optAuthorization)
        o->installEventFilter(this);
    txtFaxCvr->installEventFilter(this);
    lstFaxPort->viewport()->installEventFilter(this);
    connectGrid();
}

bool frmInfo::eventFilter(QObject* watched, QEvent* e)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (e->type() == QEvent::FocusOut && w && !m_unloaded) {
        // the focus moving to another control of a dialog that stays; the browse button of the
        // temporary folder does not validate
        QWidget* next = QApplication::focusWidget();
        if (mdlCommon::LeftForAnotherControl(w, e) && next != cmdTmpDir && !(next && w->isAncestorOf(next))) {
            if (!ValidateControl(w))
                QTimer::singleShot(0, w, [w] { w->setFocus(Qt::OtherFocusReason); });
        }
    } else if (e->type() == QEvent::KeyPress && watched == grdMsg) {
        if (grdMsg_KeyPress(static_cast<QKeyEvent*>(e)))
            return true;
    } else if (e->type() == QEvent::MouseButtonDblClick && watched == txtFaxCvr) {
        txtFaxCvr_DblClick();
        return true;
    } else if (e->type() == QEvent::MouseButtonPress && watched == lstFaxPort->viewport()) {
        lstFaxPort_MouseDown();
    }
    return QDialog::eventFilter(watched, e);
}

bool frmInfo::ValidateControl(QWidget* ctl)
{
    if (ctl == txtTmpDir) {
        m_tmpDirRefused = !txtTmpDir_Validate();
        return !m_tmpDirRefused;
    }
    if (ctl == txtCurDir)
        txtCurDir_Validate();
    else if (ctl == txtAuthorizationStamp)
        txtAuthorizationStamp_Validate();
    else if (ctl == txtDefaultPages)
        txtDefaultPages_Validate();
    else if (ctl == cboDrvMap || (cboDrvMap->lineEdit() && ctl == cboDrvMap->lineEdit())) {
        CheckChange();
        cboDrvMap_LostFocus();
        // the edited list counts at once
        CheckChange();
    } else {
        if (ctl == txtBright)
            txtBright_LostFocus();
        else if (ctl == txtFontSize)
            txtFontSize_LostFocus();
        else if (ctl == txtFaxCvr)
            txtFaxCvr_LostFocus();
        CheckChange();
    }
    return true;
}

bool frmInfo::validateFocused()
{
    // Enter presses OK without moving the focus: the control that has it is validated first;
    // a temporary folder that was refused keeps the dialog open.
    QWidget* f = QApplication::focusWidget();
    if (f && f != cmdOK && f != cmdCancel && f != cmdApply && isAncestorOf(f)) {
        QWidget* ctl = f == cboDrvMap->lineEdit() ? cboDrvMap : f;
        if (!ValidateControl(ctl))
            return false;
    }
    if (m_tmpDirRefused) {
        txtTmpDir->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void frmInfo::Form_Load()
{
    Procedure p("Form_Load", {objectName()});
    p.run([&] {
        LoadValues();
        LoadGrid();
        EnableDisableAuthorizationControls();
        EnableDisableEmailControls();
        sstMain->setCurrentIndex(0);
    });
}

void frmInfo::changeEvent(QEvent* e)
{
    // stays in front of the main window when another window becomes active, without taking the
    // focus back
    if (e->type() == QEvent::ActivationChange && !m_unloaded && !parentWidget() && isVisible() && !isActiveWindow()
        && !QApplication::activeModalWidget())
        raise();
    QDialog::changeEvent(e);
}
