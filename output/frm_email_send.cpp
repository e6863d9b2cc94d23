// The e-mail dialog: sending, queueing and clearing the queue, and the hand-over to the contact list.

#include "output/frm_email.h"
#include "output/pages_box.h"
#include "output/frm_common.h"
#include "output/wait_pointer.h"
#include "database/document_place.h"
#include "common/busy_guard.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/messages.h"
#include "common/page_lists.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/window_keys.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

using namespace mdlCommon;

namespace quorva {

bool frmEmail::AddImageToQueue()
{
    bool added = false;
    Procedure p("AddImageToQueue", {objectName()});
    p.run([&] {
        frmCommon::WaitPointer wait;
        g.AnnotateOn = chkAnnotate->isChecked();
        g.PDF = chkPDF->isChecked();
        SetMessageFields(this);
        if (!mdlDataAccess::CurrentDocumentStillStored(g.CurImagePath, "E-mail"))
            return;
        added = AddFileAndMessage(m_files, m_messages, txtPages->text()) || g.CurImagePath.isEmpty();
    });
    return added;
}

bool frmEmail::copiesWanted(bool somePages) const
{
    return frmCommon::OutputCopyNeeded(somePages, true);
}

void frmEmail::restoreChoices()
{
    g.AnnotateOn = IsTrue(GetIni(g.IniFile, "Info", "Annotate"));
    g.PDF = IsTrue(GetIni(g.IniFile, "Info", "PDF"));
}

void frmEmail::cmdEmail_Click()
{
    BusyGuard busy(this);
    if (!busy)
        return;
    if (txtPages->isEnabled())
        txtPages_Validate();
    // Whenever the send stops with the dialog open, the working lists are as they were before,
    // so that the next try does not add the current document twice.
    const QString queuedFiles = m_files, queuedMessages = m_messages;
    auto keepLists = [&] {
        m_files = queuedFiles;
        m_messages = queuedMessages;
    };
    Procedure p("cmdEmail_Click", {objectName()});
    const bool ran = p.run([&] {
        if (!g.CurImagePath.isEmpty() && !m_files.isEmpty()) {
            const int answer = mdlCommon::MsgBox("There are other images queued up to email. Hit 'Yes' to email these images "
                                      "along with the current one, 'No' to only email the current image, or "
                                      "'Cancel' to end without emailing",
                                      ui::vbYesNoCancel | ui::vbQuestion, "Email Queued Images?");
            if (answer == ui::vbCancel) {
                restoreChoices();
                close();
                return;
            }
            if (answer == ui::vbNo) {
                m_files.clear();
                m_messages.clear();
            }
        }
        if (!AddImageToQueue()) {
            keepLists();   // the failure was shown; nothing is sent and the dialog stays open
            return;
        }

        frmCommon::WaitPointer wait;
        bool somePages = false;
        // The attachments stay a list: no character of a folder's name can break it.
        QStringList attachments = BuildFileList(m_files, somePages);
        const bool copies = copiesWanted(somePages);
        QStringList leftOut;   // documents whose copy could not be made (each had its box)
        if (copies && !m_files.isEmpty()) {
            const frmCommon::TempCopies made = frmCommon::MakeTempCopies(m_files, m_messages, true);
            attachments = made.copies;
            leftOut = made.leftOut;
        }
        if (!m_files.isEmpty() && attachments.isEmpty()) {
            // A document that cannot be listed or copied is not left out of the mail silently:
            // nothing is sent, and the queue stays as it is.
            txtStatus->setText("Nothing was sent: the files to attach could not be made.");
            keepLists();
            restoreChoices();
            return;
        }

        // The sending routines put "" into the status only when the mail went out.
        const QString notSent = "The mail was not sent.";
        QString status = notSent;
        if (IsTrue(GetIni(g.IniFile, "Email", "EmailClient"))) {
            bool silent = false;
            const QString failure = frmCommon::UseClient(txtSubject->text(), txtMessage->toPlainText(), silent,
                                                         txtToAddress->text(), txtTo->text(), attachments, status);
            if (!failure.isEmpty())
                mdlCommon::MsgBox("Your attempt to send mail failed for the following reason: \r\n" + failure);
        } else {
            // Over SMTP every failure is shown by the sending routine itself.
            frmCommon::UseServer(txtSubject->text(), txtMessage->toPlainText(), txtToAddress->text(), txtTo->text(),
                                 attachments, txtFromAddress->text(), txtFrom->text(), status);
        }
        if (copies)
            DeleteTempFiles(attachments);
        saveFields();
        restoreChoices();
        if (!status.isEmpty()) {
            // The failure has been shown. The dialog stays as the user left it, with the queue
            // unchanged, so that a corrected setting or address can be tried again at once.
            keepLists();
            txtStatus->setText(status == notSent ? notSent
                                                 : "The mail was not sent: " + status.section(QRegularExpression("[\r\n]"), 0, 0));
            frmCommon::FocusRefusedBox(status, txtToAddress, txtSubject, txtFromAddress);
            return;
        }
        PutIni(g.IniFile, "Info", "EmailFiles", "");
        PutIni(g.IniFile, "Info", "EmailMessages", "");
        if (!leftOut.isEmpty())
            mdlCommon::MsgBox("The mail was sent without these documents, whose copies could not be made:\r"
                                  + leftOut.join("\r"),
                              ui::vbExclamation, "Email Test Report");
        close();
    });
    if (!ran)
        keepLists();
}

void frmEmail::cmdQueue_Click()
{
    if (txtPages->isEnabled())
        txtPages_Validate();
    if (!AddImageToQueue())
        return;
    Procedure p("cmdQueue_Click", Procedure::NoTrace{});
    p.run([&] {
        PutIni(g.IniFile, "Info", "EmailFiles", m_files);
        PutIni(g.IniFile, "Info", "EmailMessages", m_messages);
        close();
    });
}

void frmEmail::cmdClear_Click()
{
    Procedure p("cmdClear_Click", Procedure::NoTrace{});
    p.run([&] {
        PutIni(g.IniFile, "Info", "EmailFiles", "");
        PutIni(g.IniFile, "Info", "EmailMessages", "");
        close();
    });
}

void frmEmail::cmdFind_Click()
{
    g.ContactCaller = "Email";
    mdlQuorva::ShowInstance("frmContactFM");
    close();
}

void frmEmail::cmdCancel_Click() { close(); }

void frmEmail::txtPages_Validate()
{
    output::CheckPagesBox(txtPages, Qt::CaseInsensitive);
}

bool frmEmail::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched != txtPages) {
        // After the click that gave the focus has placed the cursor, so that typing replaces the
        // remembered text however the box was entered.
        auto* box = static_cast<QLineEdit*>(watched);
        QTimer::singleShot(0, box, [box] { SelectText(box); });
    } else if (watched == txtPages && txtPages->isEnabled() && mdlCommon::LeftForAnotherControl(txtPages, event))
        txtPages_Validate();
    return QDialog::eventFilter(watched, event);
}

} // namespace quorva
