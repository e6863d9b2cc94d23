#pragma once
// The e-mail dialog: sends the current document (CurImagePath; "" for none), the documents of the
// e-mail queue, or both in one mail; or adds the current document to the queue, or clears it.
// The queue lives in the local settings file ([Info] EmailFiles and EmailMessages); the dialog
// keeps working copies of it that only Queue writes back, and a send clears it only when the mail
// went out. Six fields (recipient, sender, subject) are read from [Email] when the dialog loads
// and written back at every close. Every way out unloads the dialog.
//
//   auto* dialog = new quorva::frmEmail(frame);   // loads itself; frame may be null
//   dialog->show();

#include "output/header_fields.h"
#include "output/queue_controls.h"
#include "output/unloading_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mdlCommon { class ChildFrame; }

namespace quorva {

// The header-value rows (output::HeaderFields) and the controls the e-mail dialog shares with the
// fax dialog (output::QueueControls) are members under their own names; the company box of the
// recipient rows is the header's to-company box.
class frmEmail : public output::UnloadingDialog, public output::HeaderFields, public output::QueueControls {
    Q_OBJECT
public:
    explicit frmEmail(mdlCommon::ChildFrame* frame = nullptr, QWidget* parent = nullptr);

    // The working lists: the queue as read at load, with the current document added by a send or
    // a queue action.
    const QString& WorkingFiles() const { return m_files; }
    const QString& WorkingMessages() const { return m_messages; }

    QLabel* const lblNo;
    QLineEdit* const txtToAddress;
    QLabel* const lblFromAddress;
    QLineEdit* const txtFromAddress;
    QLabel* const lblSubject;
    QLineEdit* const txtSubject;
    QLabel* const lblPDF;
    QCheckBox* const chkPDF;
    QPushButton* const cmdEmail;

public Q_SLOTS:
    void cmdEmail_Click();
    void cmdQueue_Click();
    void cmdClear_Click();
    void cmdFind_Click();
    void cmdCancel_Click();
    // "All", "" and "all" become "All"; anything but digits and commas is warned about and
    // replaced by "All".
    void txtPages_Validate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void Form_Load();
    void Form_Unload() override;
    // The dialog's choices into the shared values and the current document onto the working
    // lists. False when the document could not be added.
    bool AddImageToQueue();
    // Whether the attachments are output copies rather than the stored files.
    bool copiesWanted(bool somePages) const;
    void saveFields();
    void restoreChoices();

    mdlCommon::ChildFrame* m_frame;
    QString m_files;
    QString m_messages;
};

} // namespace quorva
