#pragma once
// The fax dialog: the values of one fax job for the current document (CurImagePath; "" when only
// the queue is to be faxed). Queue puts the document into the fax queue ([Info] FaxFiles and
// FaxMessages); Fax sends the queued documents, in queue order, and then the current one as one
// fax through the workstation's fax control. Every way out unloads the dialog; it finishes
// closing only after the third tick of its timer since it was made or since its last send.

#include "output/header_fields.h"
#include "output/queue_controls.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace fax { class FaxControl; }

namespace output {

// The header-value rows (HeaderFields) and the controls the fax dialog shares with the e-mail
// dialog (QueueControls) are members under their own names; the company box of the recipient
// rows is the header's to-company box.
class frmFax : public QDialog, public HeaderFields, public QueueControls {
    Q_OBJECT
public:
    explicit frmFax(QWidget* parent = nullptr);
    ~frmFax() override;

    QLabel* const lblNo;
    QLineEdit* const txtNo;
    QPushButton* const cmdFax;
    QTimer* const Timer1;

    // Ticks of Timer1 since the dialog was made or last sent a fax (at most 100).
    qint16 TickCount = 0;
    // The window's fax control (FaxMan1).
    fax::FaxControl& FaxMan1() { return *m_fax; }

public Q_SLOTS:
    void cmdFax_Click();
    void cmdFind_Click();
    void cmdQueue_Click();
    void cmdClear_Click();
    void cmdCancel_Click();
    void Timer1_Timer();
    // True when the pages text passes (after "" has become "All").
    bool txtPages_Validate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void Form_Unload();
    void Unload();
    // Sends the fax; false when it stopped before the fax was accepted.
    bool SendFax();

    std::unique_ptr<fax::FaxControl> m_fax;
    QString m_files;      // the queue as loaded (emptied by answering No)
    QString m_messages;
    bool m_unloaded = false;
    bool m_pagesRefused = false;
};

} // namespace output
