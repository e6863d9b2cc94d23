#pragma once
// The print, fax and e-mail job windows of the interface programs (rorizu and qvaipf): invisible
// windows that do all their work while they load, once for each document of a job, right after
// GetImage has located it. They are not the main program's print, fax and e-mail dialogs.
// OutputJobWindows holds them for one run; rorizu puts it into its window table, qvaipf runs its
// job loops on it.

#include "common/error_frame.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTimer;

namespace fax { class FaxControl; }

namespace iface {

// Runs `body` inside the procedure's boundary (a failure shows its box there); when it fails,
// `why` receives the failure's description. True when the body ran through.
bool RunCatching(mdlCommon::Procedure& p, QString& why, const std::function<void()>& body);

// "Print Test Report": prints the current document's working copy CurTempPath Copies times with
// the command's pages, after a cover sheet when the command's reference (CmdMessage) differs from
// the last one printed ([Interface] LastMessage); a page that reports what is missing when no
// document was located. The status is "OK", or the run's print failure ("Error - " and why).
class frmPrint {
public:
    void Form_Load();

private:
    void PrintMessage();
    void PrintMissingNum();
    void PrintMissing();
    void MissingMessage(const QString& title, const QString& detail);
    void Failed(const QString& why);
};

// What the fax and e-mail job windows share: the window's queue of documents and the load that
// queues the current document and sends the queue when the command asks for it. The queue is the
// run's own: it starts empty with the window and lives only in it, so no other run, on this
// workstation or another one sharing its settings file, can read, send or clear it, and a run
// whose send failed leaves nothing behind for the next one.
class QueuedOutputJob {
public:
    virtual ~QueuedOutputJob() = default;

    // Reads the queue, queues the current document (StoreImage) and, when SendWanted(), sends the
    // queue. StatusMessage becomes "OK", or the failure of the send, or "Error - " and why when the
    // load itself failed.
    void Form_Load();
    // Queues the current document (nothing without one).
    void StoreImage();

    QString QueuedFiles;
    QString QueuedMessages;

protected:
    // `window`: the window's name in traces and boxes; `what`: the job as a message names it
    // ("fax", "e-mail").
    QueuedOutputJob(QString window, QString what);

    // Whether this load sends the queue.
    virtual bool SendWanted() const = 0;
    // Sends the queue; "" when it went, else the failure text (the queue stays) or what it went
    // without.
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
        QStringList leftOut;   // queued documents whose copy could not be made: not sent
        QStringList reasons;   // why, for each (the page that could not be read), when known
    };
    // The files to send: the queued documents, or their output copies when they need copies
    // (frmCommon::OutputCopyNeeded, `bEmail` for e-mail). A document whose copy cannot be made is
    // left out. Throws RunError when the queued documents could not be listed or the copying
    // broke off.
    Sending FilesToSend(mdlCommon::Procedure& p, bool bEmail) const;
    // The message for what is sent: `body` (AttachedBody) when every queued document goes; the
    // could-not-be-found lines in place of its closing lines when none does; lines saying that
    // some could not be found when some are left out.
    static QString SentBody(const QString& body, const Sending& sending, Qt::CaseSensitivity cs);
    // The job's status for a send that went without the documents left out: "" when none was,
    // else "Error - " and the documents not sent.
    static QString NotSent(const Sending& sending);
    // Empties the queue.
    void ClearQueue();

private:
    QString m_window;
    QString m_what;
    // The first copy failure of the run's documents (gi.CopyFailure): the queue is not sent.
    QString m_copyFailure;
};

// "Fax Image": adds the current document to the run's fax queue and, when the command carries a
// fax number, faxes everything queued with the cover page and empties the queue once the fax
// control has accepted the fax. One object serves a whole run: its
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
    // and why (the queue stays) or NotSent (the queue was sent and goes).
    QString FaxImage();
    std::unique_ptr<fax::FaxControl> FaxMan1;
};

// "Email Image": adds the current document to the run's e-mail queue and sends everything queued
// when the command carries a recipient address or the workstation sends through the mail client
// ([Email] EmailClient); the queue is emptied once the message went. The status is "OK" or the failure of the send.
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
    // Sends the queue; "" when the message went with every queued document, else the failure text
    // (the queue stays) or NotSent (the queue was sent and goes).
    QString EmailImage();
};

// The job windows of one run. Each call loads a window for the current document and unloads it
// again; the fax and e-mail windows are made on their first load and live, with the run's queue,
// until the run ends.
class OutputJobWindows {
public:
    OutputJobWindows();
    ~OutputJobWindows();
    void Print();
    void Fax();
    void Email();

private:
    std::unique_ptr<frmFax> m_fax;
    std::unique_ptr<frmEmail> m_email;
};

} // namespace iface
