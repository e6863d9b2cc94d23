/*
 * Puts a modal Yes, No or Cancel question to the user and hands the answer back through the shared
 * g.ScanAnswer. Ask builds a dialog, ties it to the asking window and blocks until it ends. A
 * button stores its code before the dialog is ended, and a close without an answer is recorded as
 * No. The optional invert box works at once on the asking window's current page, whatever the
 * answer turns out to be.
 */
#include "capture/frm_scan_chk.h"
#include "common/controls.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/ui/prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace mdlViewScan {
namespace {

using mdlCommon::named;
using mdlCommon::PlaceTwips;

// Both sizes are in twips, 15 to the pixel, so the full window is 243 by 115 pixels.
constexpr int kWidth = 3645;
constexpr int kHeight = 1725;

} // namespace

frmScanChk::frmScanChk(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      Label1(named<QLabel>(this, "Label1")), cmdYes(named<QPushButton>(this, "cmdYes")),
      cmdNo(named<QPushButton>(this, "cmdNo")), cmdCancel(named<QPushButton>(this, "cmdCancel")),
      chkInvert(named<QCheckBox>(this, "chkInvert"))
{
    setObjectName("frmScanChk");
    setWindowTitle("Scan Next Page");
    resize(kWidth / 15, kHeight / 15);
    PlaceTwips(Label1, 180, 240, 1875, 315);
    Label1->setText("Scan Another Page?");
    PlaceTwips(cmdYes, 180, 780, 1035, 315);
    cmdYes->setText("&Yes");
    PlaceTwips(cmdNo, 1320, 780, 1035, 315);
    cmdNo->setText("&No");
    cmdNo->setDefault(true);
    PlaceTwips(cmdCancel, 2460, 780, 1035, 315);
    cmdCancel->setText("&Cancel");
    PlaceTwips(chkInvert, 180, 1260, 1215, 255);
    chkInvert->setText("Invert Scan");
    chkInvert->setLayoutDirection(Qt::RightToLeft);   // the caption stands left of the box
    connect(cmdYes, &QPushButton::clicked, this, &frmScanChk::cmdYes_Click);
    connect(cmdNo, &QPushButton::clicked, this, &frmScanChk::cmdNo_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmScanChk::cmdCancel_Click);
    connect(chkInvert, &QCheckBox::clicked, this, &frmScanChk::chkInvert_Click);
    // Runs last because it may hide the invert box and shorten the window set up above.
    Form_Load();
}

qint16 frmScanChk::Ask(ScanPageHolder* asking, QPointer<frmScanChk>* open)
{
    frmScanChk dialog;
    dialog.setParentForm(asking);
    // The caller's QPointer clears itself when the local dialog is destroyed on return, so it does
    // not dangle.
    if (open)
        *open = &dialog;
    dialog.exec();
    // The global is returned rather than the result of exec, which is 0, not 7, when the window is
    // closed from its title bar.
    return g.ScanAnswer;
}

void frmScanChk::Form_Load()
{
    if (!mdlCommon::IsTrue(mdlCommon::GetIni(g.IniFile, "Info", "ShowInvert"))) {
        chkInvert->hide();
        chkInvert->setEnabled(false);
        resize(width(), (g.FrameHeightAllowance + 930) / 15);
    }
}

void frmScanChk::showEvent(QShowEvent* e)
{
    // Centred over the asking window, or over the screen when it has none.
    QWidget* over = dynamic_cast<QWidget*>(m_parentForm);
    if (over)
        over = over->window();
    const QRect area = over && over->isVisible() ? over->frameGeometry()
                       : screen()                ? screen()->availableGeometry()
                                                 : QRect();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(e);
}

bool frmScanChk::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    else if (e->type() == QEvent::WindowDeactivate)
        Form_Deactivate();
    return QDialog::event(e);
}

void frmScanChk::Form_Activate()
{
    // Runs at every activation, so coming back from another window also puts the focus on No again
    // and a stray Enter does not start another pass.
    ui::ResetPointer();
    cmdNo->setDefault(true);
    cmdNo->setFocus();
}

void frmScanChk::Form_Deactivate()
{
    // A dialog that is already hidden when it loses activation must not switch the wait pointer
    // on.
    if (isVisible())
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void frmScanChk::chkInvert_Click()
{
    // Every click inverts: the box shows whether the page now differs from the one delivered.
    if (!m_parentForm)
        return;
    // Connected to clicked, not toggled, so setting the box from code would not touch the page. A
    // second click restores the page.
    ScanImageControl& imc = m_parentForm->ScanImage();
    if (imc.doc().invert())
        imc.Refresh();
}

void frmScanChk::cmdYes_Click() { answer(6); }
void frmScanChk::cmdNo_Click() { answer(7); }
void frmScanChk::cmdCancel_Click() { answer(2); }

void frmScanChk::answer(qint16 value)
{
    // The answer and its flag are set before done, so a close event that follows finds the
    // question answered and does not replace a Yes with No.
    g.ScanAnswer = value;
    m_answered = true;
    done(value);
}

void frmScanChk::closeEvent(QCloseEvent* e)
{
    // Closing the window is No; it never leaves the answer of an earlier question in force.
    if (!m_answered) {
        g.ScanAnswer = 7;
        m_answered = true;
    }
    QDialog::closeEvent(e);
}

void frmScanChk::keyPressEvent(QKeyEvent* e)
{
    // Esc answers nothing; QDialog would close the dialog with it.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace mdlViewScan
