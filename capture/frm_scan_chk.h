#pragma once
// "Scan Next Page": the modal question every scanning window asks while a scan runs. Yes scans
// one more pass, No finishes and keeps what was scanned, Cancel abandons the scan; the answer goes
// to ScanAnswer (6, 7, 2), closing the window answers No. With [Info] ShowInvert "True" the
// "Invert Scan" box inverts the asking window's current page each time it is clicked.
//
// A fresh dialog is made for every question:
//   frmScanChk::Ask(this);            // modal; then read g.ScanAnswer

#include "capture/scan_image.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace mdlViewScan {

class frmScanChk : public QDialog {
    Q_OBJECT
public:
    explicit frmScanChk(QWidget* parent = nullptr);

    // The asking window, whose current page "Invert Scan" inverts.
    void setParentForm(ScanPageHolder* form) { m_parentForm = form; }
    ScanPageHolder* ParentForm() const { return m_parentForm; }

    // Shows a new dialog modally for the asking window and returns the answer (ScanAnswer).
    // `open`, when given, points at the dialog while it is shown.
    static qint16 Ask(ScanPageHolder* asking, QPointer<frmScanChk>* open = nullptr);

    QLabel* const Label1;
    QPushButton* const cmdYes;
    QPushButton* const cmdNo;
    QPushButton* const cmdCancel;
    QCheckBox* const chkInvert;

private Q_SLOTS:
    void cmdYes_Click();
    void cmdNo_Click();
    void cmdCancel_Click();
    void chkInvert_Click();

private:
    void Form_Load();
    void Form_Activate();
    void Form_Deactivate();
    void answer(qint16 value);

    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

    ScanPageHolder* m_parentForm = nullptr;
    bool m_answered = false;
};

} // namespace mdlViewScan
