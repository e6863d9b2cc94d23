#pragma once
// The controls that the fax and e-mail dialogs both have beside their header rows: the
// recipient's name, the sender, the message, the pages and annotate rows, the Find Name, Queue,
// Clear Queue and Cancel buttons and the status line, with their captions and tool tips. Like
// HeaderFields, a dialog takes them as a base (after HeaderFields), so that they are members of
// the dialog under their own names. What is a dialog's own (the number or address row, the
// e-mail's sender address, subject and PDF rows, the send button) it makes itself, and
// TabInOrder then gives Tab its way through all of them.
//
//   class frmFax : public QDialog, public HeaderFields, public QueueControls { ... };
//   frmFax::frmFax(...) : QDialog(...), HeaderFields(this, AddresseeCompany), QueueControls(this, "Fax") ...

#include <QString>

#include <initializer_list>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace output {

struct HeaderFields;

struct QueueControls {
    // `job` is "Fax" or "Email": it names the job in the tool tips and the queue's keys in the
    // local settings file ([Info] FaxFiles and FaxMessages, EmailFiles and EmailMessages).
    QueueControls(QWidget* form, const QString& job);

    QLabel* const lblTo;
    QLineEdit* const txtTo;
    QLabel* const lblFrom;
    QLineEdit* const txtFrom;
    QLabel* const lblMessage;
    QPlainTextEdit* const txtMessage;
    QLabel* const lblPages;
    QLineEdit* const txtPages;
    QLabel* const lblAnnotate;
    QCheckBox* const chkAnnotate;
    QPushButton* const cmdFind;
    QPushButton* const cmdQueue;
    QPushButton* const cmdClear;
    QPushButton* const cmdCancel;
    // Read only; Tab passes it by.
    QLineEdit* const txtStatus;

    // The button row at `top` twips: `send`, then Find Name, Queue, Clear Queue and Cancel, from
    // 120 twips on, each 1215 x 375 and 105 twips apart.
    void PlaceButtons(QPushButton* send, int top) const;
    // Tab goes down `leftColumn` (its boxes from the top), then down the header column, then
    // along the buttons from `send`.
    void TabInOrder(std::initializer_list<QWidget*> leftColumn, const HeaderFields& header, QPushButton* send) const;
    // At load: the annotate box as AnnotateOn has it, the queue's files and messages into
    // `files` and `messages` with their count in the status line, and the pages box. A queue
    // that cannot be read is told in a box and the status line, naming the settings file and
    // why; `files` and `messages` are then empty and every button of the form but Find Name and
    // Cancel is disabled, so that nothing writes the queue as if it were empty.
    void LoadQueue(QString& files, QString& messages) const;

private:
    QWidget* const m_form;
    const QString m_job;
};

} // namespace output
