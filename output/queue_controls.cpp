/*
 * Creates the controls on the dialog's form, then fills them from the settings file when the
 * dialog loads. The constructor stores the form and the job name. LoadQueue reuses the job name
 * for the queue's keys and its messages, and searches the form for buttons. It hands the queue's
 * two strings to the caller and keeps no copy, so later changes to them are the caller's to track.
 */
#include "output/queue_controls.h"
#include "output/header_fields.h"
#include "output/pages_box.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace output {

using mdlCommon::named;

QueueControls::QueueControls(QWidget* form, const QString& job)
    : lblTo(named<QLabel>(form, "lblTo", "To Name:")),
      txtTo(named<QLineEdit>(form, "txtTo")),
      lblFrom(named<QLabel>(form, "lblFrom", "From:")),
      txtFrom(named<QLineEdit>(form, "txtFrom")),
      lblMessage(named<QLabel>(form, "lblMessage", "Message:")),
      txtMessage(named<QPlainTextEdit>(form, "txtMessage")),
      lblPages(named<QLabel>(form, "lblPages", "Pages:")),
      txtPages(named<QLineEdit>(form, "txtPages")),
      lblAnnotate(named<QLabel>(form, "lblAnnotate", "Annotate:")),
      chkAnnotate(named<QCheckBox>(form, "chkAnnotate")),
      cmdFind(named<QPushButton>(form, "cmdFind", "Fin&d Name")),
      cmdQueue(named<QPushButton>(form, "cmdQueue", "&Queue")),
      cmdClear(named<QPushButton>(form, "cmdClear", "C&lear Queue")),
      cmdCancel(named<QPushButton>(form, "cmdCancel", "&Cancel")),
      txtStatus(named<QLineEdit>(form, "txtStatus")),
      m_form(form),
      m_job(job)
{
    // Spliced into the tool tips, also as a verb stem: "Fax" gives "fax" and "faxing", "Email"
    // gives "email" and "emailing".
    const QString how = job.toLower();
    txtTo->setToolTip("Name of person to send to");
    txtFrom->setToolTip("Name of person sending the " + how);
    txtMessage->setToolTip("Message body of the " + how);
    txtMessage->setTabChangesFocus(true);   // Tab moves on, as in every box of a form
    txtPages->setToolTip("The number of pages to " + how + " from each MTR.");
    cmdFind->setToolTip("Retrieve name from Contact file");
    cmdQueue->setToolTip("Queue the current test report for " + how + "ing later");
    cmdClear->setToolTip("Remove all of the currently queued test reports");
    txtStatus->setReadOnly(true);
    txtStatus->setFocusPolicy(Qt::NoFocus);
}

void QueueControls::PlaceButtons(QPushButton* send, int top) const
{
    // The step of 1320 is the width of 1215 plus the gap of 105, so the buttons start at 120,
    // 1440, 2760, 4080 and 5400.
    int left = 120;
    for (QPushButton* b : {send, cmdFind, cmdQueue, cmdClear, cmdCancel}) {
        mdlCommon::PlaceTwips(b, left, top, 1215, 375);
        left += 1320;
    }
}

void QueueControls::TabInOrder(std::initializer_list<QWidget*> leftColumn, const HeaderFields& header, QPushButton* send) const
{
    QWidget* previous = nullptr;
    // Links each widget to the one before it. The first has no predecessor and is only remembered.
    const auto next = [&previous](QWidget* w) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    };
    for (QWidget* w : leftColumn)
        next(w);
    header.TabHeaderRowsAfter(previous);
    // The chain resumes from the last header row's box, so the header must have at least one row.
    previous = header.HeaderRows().back().box;
    for (QPushButton* w : {send, cmdFind, cmdQueue, cmdClear, cmdCancel})
        next(w);
}

void QueueControls::LoadQueue(QString& files, QString& messages) const
{
    chkAnnotate->setChecked(g.AnnotateOn);
    // Runs before the queue is read, so a failed read below has the last word here on whether
    // cmdQueue is enabled.
    LoadPagesBox(txtPages, cmdQueue);
    // Both keys from one reading. A queue that cannot be read is not empty: Queue, Clear Queue
    // and the send (each of which writes the queue afterwards) are refused until a later load
    // reads it.
    QString why;
    const std::optional<QStringList> queue = mdlCommon::GetIniValues(g.IniFile, "Info", {m_job + "Files", m_job + "Messages"}, &why);
    if (!queue) {
        files.clear();
        messages.clear();
        const QString text = "The " + m_job.toLower() + " queue of " + g.IniFile + " cannot be read: " + why;
        // The search of the form also reaches the dialog's own send button, which this class holds
        // no pointer to. Only buttons that already exist are disabled, so the dialog must make its
        // buttons before calling this.
        for (QPushButton* b : m_form->findChildren<QPushButton*>())
            if (b != cmdFind && b != cmdCancel)
                b->setEnabled(false);
        txtStatus->setText(text);
        mdlCommon::MsgBox(text + ". Nothing can be queued, sent or cleared until it can.", ui::vbCritical | ui::vbOKOnly);
        return;
    }
    // The values are taken in the order the keys were asked for: files first, then messages.
    files = queue->at(0);
    messages = queue->at(1);
    ShowQueuedCount(txtStatus, files, m_job.toLower());
}

} // namespace output
