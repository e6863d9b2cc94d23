#pragma once
// The print, fax and e-mail job windows of the interface programs (rorizu and qvaipf): invisible
// windows that do all their work while they load, once for each document of a job, right after
// GetImage has located it. They are not the main program's print, fax and e-mail dialogs.
// OutputJobWindows holds them for one run; rorizu puts it into its window table, qvaipf runs its
// job loops on it.

#include "common/error_frame.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;

namespace fax { class FaxControl; }
namespace sys { class PartLock; }

namespace iface {

// Runs `body` inside the procedure's boundary (a failure shows its box there); when it fails,
// `why` receives the failure's description. True when the body ran through.
bool RunCatching(mdlCommon::Procedure& p, QString& why, const std::function<void()>& body);

// "Print Test Report": each load takes the current document of the job (its working copy, with the
// command's pages and Copies), or a page that reports what is missing when no document was
// located; the load of the job's last document (gi.MoreToCome false) prints what the loads took, in
// their order, the first after a cover sheet when the command's reference (CmdMessage) differs
// from the last one printed ([Interface] LastMessage). A job prints whole or not at all: a
// document being deleted, one whose working copy could not be made, or one whose pages are not all
// read whole (frmCommon::CheckPrintDoc) stops it before anything goes to the printer, and the
// status names it. Only one page of one document is held in memory at a time: the documents are
// read one after another, then printed one after another from the same working copies, which the
// window keeps (and deletes when it goes). The status is "OK", or the run's print failure
// ("Error - " and why).
class frmPrint {
public:
    frmPrint();
    ~frmPrint();
    frmPrint(const frmPrint&) = delete;
    frmPrint& operator=(const frmPrint&) = delete;

    void Form_Load();

private:
    // What one load took: a document to print, or a missing-report page.
    struct Taken {
        enum Kind { Document, MissingNum, Missing } kind = Document;
        QString file;            // Document: the working copy to print
        QString pages;           // Document: the command's pages
        qint16 copies = 1;       // Document: how many times
        QString title, detail;   // MissingNum: the page's title and detail line
    };
    void Take();
    // What stops the job before anything prints: "" when every document was read whole.
    QString CheckTaken() const;
    void PrintTaken();
    void PrintMessage();
    void PrintMissing();
    void MissingMessage(const QString& title, const QString& detail);
    void Failed(const QString& why);

    QList<Taken> m_taken;
    QStringList m_copies;   // the working copies this window deletes
    QString m_stop;         // why none of the job prints ("Error - " ...), once known
};

// What the fax and e-mail job windows share: the queue of documents and the load that queues the
// current document and sends the queue when the command asks for it. The queue lasts from run to
// run in the local settings file ([Interface] <kind>Files and <kind>Messages), so that an order
// system may queue several records and send them with the last. Its lock (sys::PartLock "queue"
// of the settings file) is held only while the stored queue is read and written: a run that
// queues takes it at its end to add its record, so no box of the run ever waits under it; a run
// that sends takes it for its send and, when the stored queue holds records of earlier runs, keeps
// it through the send until the queue is emptied after the send went. No other run, on this
// workstation or another one sharing the settings file, reads, sends or clears the queue meanwhile.
// A box that only tells (a failed send's, say) waits to be shown until the lock is let go.
//
// A record goes whole or not at all: the run's documents join the stored queue only when the run
// ends with all of them located and read whole (EndJob), and a send goes only when every document
// of the run is there, read whole and, where copies are needed, copied. A record of an earlier run
// whose document is gone, changed to another file or damaged by the time of a send is taken out of
// the stored queue whole and named in the send's status ("... was left out of the queue: ..."); the
// rest of the queue goes. (A document being deleted is busy, not gone: the send waits for a later
// run.) A run that cannot take one of its documents sends
// nothing and leaves the stored queue as it found it, so that running it again sends nothing
// twice. The stored queue stays until its send has gone: a failed send leaves it for the next send
// (without the failed run's own record, which was for its own recipient), and a run killed at any
// moment loses none of it. A send of queued records marks the queue first ([Interface]
// <kind>Sending) and clears the mark with the queue, so a run killed after the send but before the
// queue was emptied sends those records again with the next send, whose status then says that
// they may have been sent already.
class QueuedOutputJob {
public:
    virtual ~QueuedOutputJob();

    // Queues the current document (StoreImage) and, when SendWanted(), sends the stored queue with
    // the run's documents. StatusMessage becomes "OK" (with a note when queued records may have
    // been sent before), or the failure of the send, or "Error - " and what kept a document of the
    // run out, or why the load itself failed.
    void Form_Load();
    // Queues the current document (nothing without one); false when it could not be queued.
    bool StoreImage();
    // The end of the run's job: documents queued and not sent go into the stored queue. A queue
    // that could not be stored is the job's status.
    void EndJob();

    QString QueuedFiles;
    QString QueuedMessages;

protected:
    // `window`: the window's name in traces and boxes; `kind`: the settings' prefix ("Fax",
    // "Email"); `what`: the job as a message names it ("fax", "e-mail").
    QueuedOutputJob(QString window, QString kind, QString what);

    // Whether this load sends the queue.
    virtual bool SendWanted() const = 0;
    // Sends the queue; "" when it went, else the failure text.
    virtual QString Send() = 0;

    const QString& windowName() const { return m_window; }
    // The message of a send: the queue's message strings (BuildMessage) and the lines saying that
    // the documents are attached.
    QString AttachedBody() const;
    // `body` for a send without documents: what stands before its first "The MTR's" (found with
    // `cs`) and the lines saying that the documents could not be found.
    static QString NotFoundBody(const QString& body, Qt::CaseSensitivity cs);

    // What a send takes along.
    struct Sending {
        QStringList files;     // the files to send
        QStringList copies;    // the output copies among them, which the caller deletes
        QStringList stored;    // the queued documents the files stand for, in the same order
    };
    // The files to send: the queued documents, or their output copies when they need copies
    // (frmCommon::OutputCopyNeeded, `bEmail` for e-mail). Throws RunError, with no copy left,
    // when a queued document is gone or cannot be copied (naming it), or the copying broke off.
    Sending FilesToSend(mdlCommon::Procedure& p, bool bEmail) const;
    // The message for what is sent: `body` (AttachedBody), or the could-not-be-found lines in
    // place of its closing lines when nothing is attached.
    static QString SentBody(const QString& body, const Sending& sending, Qt::CaseSensitivity cs);
    // `failure` with the image number of the queued document it names (" (image 2)" after the
    // first file of `sending` it names), if any.
    static QString NamedFailure(const QString& failure, const Sending& sending);
    // Right before the send itself: marks the stored queue as being sent, when this send takes
    // records of earlier runs. Throws RunError when the mark could not be written.
    void MarkSending();
    // Right after the send went: empties the stored queue the send took (with its mark) and lets
    // go of its lock. Throws RunError when the stored queue could not be emptied.
    void EmptyStoredQueue();
    // Empties the window's queue after a send.
    void ClearQueue();

private:
    // Takes the queue's lock and reads the stored queue (and its mark); "" when it was read, else
    // why the lock could not be taken.
    QString ReadQueue();
    // Takes the stored queue for this load's send: the window's queue becomes the stored records
    // followed by the run's documents. The lock stays only when there are stored records.
    void TakeQueue();
    // Writes a queue into the settings file (files, messages and record counts in one rewrite);
    // false when it could not be written.
    bool WriteQueue(const QString& files, const QString& messages, const QString& counts) const;
    // Empties the stored queue and its mark in one rewrite; false when it could not be written.
    bool WriteEmptyQueue() const;
    // Takes the stored records whose documents are no longer whole out of the stored queue (under
    // its lock) and notes them in m_leftOut. Throws RunError when a document is busy (being
    // deleted, its row unreadable) or the shorter queue could not be written.
    void LeaveOutBrokenRecords();
    // The run's own documents (QueuedFiles) checked as CheckRecord checks them (`readWhole`: their
    // pages read too): "" when they are whole, else why not.
    QString CheckOwnRecord(bool readWhole) const;
    // Lets go of the lock; a mark this load wrote for a send that did not go is taken back first.
    void ReleaseQueue();
    // What the status of a failed send adds when the send took the stored queue `stored`.
    QString KeptInQueue(const QString& stored) const;

    class HeldBoxes;

    QString m_window;
    QString m_kind;
    QString m_what;
    std::unique_ptr<HeldBoxes> m_heldBoxes;  // the boxes that wait until the lock is let go
    std::unique_ptr<sys::PartLock> m_lock;   // held while the stored queue is read and written
    QString m_stored;                        // the stored file list as read
    QString m_storedMessages;                // the stored messages as read
    QString m_storedCounts;                  // the stored records' document counts as read
    QStringList m_leftOut;                   // the stored records this load took out of the queue, with why
    QString m_taken;                         // the stored file list this load's send takes
    QString m_mark;                          // the stored mark as read
    bool m_marked = false;                   // this load marked the stored queue as being sent
    // The first of the run's documents that could not be taken (gi.DocumentFailure): nothing of
    // the run is sent or stored.
    QString m_failure;
};

// "Fax Image": adds the current document to the fax queue and, when the command carries a fax
// number, faxes everything queued with the cover page. One object serves a whole run: its
// timer counts the seconds since it was made or since its last send, and an unload returns only
// three ticks after either.
class frmFax : public QObject, public QueuedOutputJob {
    Q_OBJECT
public:
    frmFax();
    ~frmFax() override;

    QTimer* const Timer1;
    qint16 TickCount = 0;

    void Form_Unload();

private Q_SLOTS:
    void Timer1_Timer();

private:
    bool SendWanted() const override;
    QString Send() override { return FaxImage(); }
    // Sends the queue; "" when the fax was accepted with every queued document, else "Error - "
    // and why.
    QString FaxImage();
    std::unique_ptr<fax::FaxControl> FaxMan1;
};

// "Email Image": adds the current document to the e-mail queue and sends everything queued when
// the command carries a recipient address or the workstation sends through the mail client
// ([Email] EmailClient). The status is "OK" or the failure of the send.
class frmEmail : public QueuedOutputJob {
public:
    frmEmail();
    // The subject from the template [Email] UserDefinedSubject ("Requested MTR's from
    // [COMPANYNAME]" when none is set): each [NAME] becomes GetFieldValue(NAME); "[]" and unknown
    // names vanish; an unclosed "[" drops the rest of the template.
    QString GetSubject();
    // The value of one placeholder name, compared without regard to case; "" for an unknown one.
    QString GetFieldValue(const QString& sField);

private:
    bool SendWanted() const override;
    QString Send() override { return EmailImage(); }
    // Sends the queue; "" when the message went with every queued document, else the failure text.
    QString EmailImage();
};

// The job windows of one run. Each call loads a window for the current document and unloads it
// again; the print window is made on a job's first load and goes after its last; the fax and
// e-mail windows are made on their first load and live, with the queue's lock, until the run ends. EndJob ends the fax or e-mail job after its last document.
class OutputJobWindows {
public:
    OutputJobWindows();
    ~OutputJobWindows();
    void Print();
    void Fax();
    void Email();
    void EndJob();

private:
    std::unique_ptr<frmPrint> m_print;
    std::unique_ptr<frmFax> m_fax;
    std::unique_ptr<frmEmail> m_email;
};

} // namespace iface
