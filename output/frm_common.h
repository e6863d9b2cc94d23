#pragma once
// The output engine (the service the programs know as frmCommon): temporary output copies of a
// document's selected pages with the authorization and header lines burned in, printing a
// document page by page, and sending mail through the desktop's mail client or an SMTP server.
// It shows no window of its own: its boxes go through the prompter (answered unattended in the
// job program), and annotation and progress reach the program through the hooks below.
//
// Copies lie in this process's own folder below TempDir (OutputFolder()); the caller deletes them
// with DeleteTempFiles when it is done, except the copies PrintDoc makes, which it deletes itself.

#include "platform/mail/mail_message.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

class QLineEdit;

namespace frmCommon {

struct Hooks {
    // Opens the viewer's annotation mode on a copy and returns once the user has closed it (the
    // viewer saves the marks into the copy). Unset: copies are not annotated.
    std::function<void(const QString& copyPath)> annotate;
    // Called between the items of a long run (pages printed, pages copied, queued files) with the
    // number done and the number in all; returns false to cancel the run. Unset: no progress.
    std::function<bool(int done, int total)> progress;
};
// The hooks in force; the programs fill them at start, tests set and reset them.
Hooks& hooks();

// This process's folder for output copies: a folder below TempDir named after the program and
// its process number, made when needed. "" (after the error box) when it cannot be made.
QString OutputFolder();

// The name of the output copy of `sourcePath` (without folder): "TM", the digits before the
// extension, "_ <n>" for a copy number n > 0, and ".pdf" for an e-mail copy while PDF is on,
// else the source's own extension ("TR000123.TIF", 2, e-mail + PDF: "TM000123_ 2.pdf").
QString CopyName(const QString& sourcePath, qint16 iFile, bool bEmail);

// The output copies of a queue's files, in queue order, and the files left out because their copy
// could not be made.
struct TempCopies {
    QStringList copies;
    QStringList leftOut;
    QStringList reasons;   // for each document left out, the page that could not be read and why (or "")
};

// Makes an output copy of every file of a queue (path;pages;path;pages...), each with its own
// header values from the message list (one message string per file, ";" between them), copy
// numbers from 1. A file whose copy cannot be made is left out after its box, and the rest are
// made. A cancelled run, or a list that is no queue, gives no copies (those made are deleted).
// The header values of the last file stay set.
TempCopies MakeTempCopies(const QString& sFiles, const QString& sMessages, bool bEmail);
// The copies of MakeTempCopies joined by `sDelim` ("" for none).
QString SaveTempFiles(const QString& sFiles, const QString& sDelim, const QString& sMessages, bool bEmail);

// Whether `path` is an output copy this process made (a file of its OutputFolder()).
bool IsOutputCopy(const QString& path);

// The attachments of one message, each file opened once: its size, its verdict and the bytes that
// go out all come from that opening. First every file is opened through the door and its size
// taken from the descriptor; together they must be within the site's limit
// (mdlCommon::AttachmentLimit), or nothing is read at all. Then the bytes each document had at its
// opening are copied into a private copy of this process, and that copy is read whole
// (img::checkDocument); what goes out is that copy. A name replaced, a file grown in place or made
// sparse and huge after the opening is not what is sent. This process's output copies, made from
// pages read whole, go from their opening as they stand, or as a private copy to a mail client.
class HeldAttachments {
public:
    // Where the private copies lie: InMemory for a message this process composes (nothing is
    // written to the temporary folder), Named for a mail client, which is given files: a folder of
    // this process's own in the temporary folder, each file under the document's own name.
    enum class Copies { InMemory, Named };
    HeldAttachments(const QStringList& files, Copies copies);
    ~HeldAttachments();   // the private copies go, unless kept
    HeldAttachments(const HeldAttachments&) = delete;
    HeldAttachments& operator=(const HeldAttachments&) = delete;

    // "" when the files may go; else why not, naming the file that may not go and the limit it
    // passes or what is wrong with it, and ending "; nothing was sent".
    const QString& refusal() const { return m_refusal; }
    // What a composed message attaches, each read through its held descriptor, in order.
    const QList<mail::Attachment>& attachments() const { return m_attachments; }
    // The files a mail client is given to attach (Named): the private copies, output copies too.
    const QStringList& paths() const { return m_paths; }
    // The private copies stay when this goes (a mail client reads them after it took the
    // message): the temporary folder's clean-up removes them once this process is gone and
    // nobody has touched their folder for a day.
    void keep() { m_kept = true; }

private:
    QString m_refusal;
    QList<mail::Attachment> m_attachments;
    QStringList m_paths;
    QString m_folder;   // the private copies' folder, "" when none was made
    bool m_kept = false;
};

// Whether printing, faxing or mailing needs output copies rather than the stored files: when the
// authorization ("S" stamp, "T" text, exact case) or the header lines are to be burned in, a page
// selection other than all pages was given (`somePages`), annotation is on, or, for e-mail only
// (`bEmail`), the attachments go as PDF. The copies are made by SaveFile or MakeTempCopies.
bool OutputCopyNeeded(bool somePages, bool bEmail);

// Makes one output copy of the selected pages of a stored document, each page with the
// authorization and header lines burned in as the settings ask, then opens it for annotation when
// AnnotateOn is set. Returns the copy's path, or "" when no copy was made (no page selected, a
// failure, a cancelled run); no partial or earlier copy of that name is left then.
QString SaveFile(const QString& sFile, const QString& sPages, qint16 iFile, bool bEmail);

// Copies the selected pages of a document to a file the user named, without burn-in; the target's
// extension chooses TIF or PDF. True when the target exists afterwards; a failed copy leaves no
// target (an existing file of that name is replaced only by a complete copy).
bool SaveCopy(const QString& sFromFile, const QString& sToFile, const QString& sPages);

// Prints one copy of a document: every selected page (with burn-in) as a print job of its own,
// turned upright and fitted into an 8 by 10.5 inch rectangle (8 by 13.5 with sLongPage "Y"), on
// the configured printer, after the printer dialog when [Info] AskForPrinter asks for it (never
// in the job program). `cntStatus` (a text box: any widget with a "text" property) is cleared at
// the start and the end; `frmCurrent` owns the printer dialog. The work files are deleted on every
// path. When a print document is open already (printerSession(): a cover sheet), the first page
// goes on its next page and ends it, on the printer it was begun on. Returns "" when every page
// went to the print system, else why not (the failure's box has been shown where there is one; a
// cancelled printer dialog or run gives "Printing cancelled").
// Before its first page goes, the document is read whole (CheckPrintDoc; with `check` Done the
// caller has done that already for this very file, and it is not read again): a document with a
// page that cannot be read prints nothing.
enum class PrintCheck { Read, Done };
QString PrintDoc(const QString& sPages, const QString& sImgPath, const QString& sLongPage, QWidget* cntStatus,
                 QWidget* frmCurrent, PrintCheck check = PrintCheck::Read);
// Reads every page of a document to be printed (img::checkDocument): "" when all were read whole,
// else why not, as PrintDoc says it ("The document (image 5, TR000005.TIF) could not be printed:
// Page 3 ...").
QString CheckPrintDoc(const QString& sImgPath);
// True when a page of the page-size code (" " letter, "G" legal, "A" A4) is longer than the paper
// of the printer PrintDoc prints on next (the open document's, else the one the user chose): only
// such a page is asked about and may go on a legal sheet.
bool LongerThanPaper(const QString& sizeCode);

// Hands a message to the desktop's mail client: interactively through xdg-email, or with Silent
// through sendmail. Several addresses and names (";" or "," between them) become several
// recipients. An empty ToAddress turns Silent off. Returns "" on success, else the failure text,
// which is also put into EmailStatus.
QString UseClient(const QString& Subject, const QString& Message, bool& Silent, const QString& ToAddress,
                  const QString& ToName, const QStringList& FileList, QString& EmailStatus);

// The address of the workstation's mail account: [Email] SenderAddress, or else [Email] User when
// that is an e-mail address; "" when neither is a usable address.
QString SenderAccount();

// Sends a message over the SMTP server of the [Email] settings: "SSL" authentication is TLS from
// the start on port 465 and STARTTLS on any other port, "SMTP" requires STARTTLS, both log in;
// anything else sends in the clear without logging in. The account's address (SenderAccount, or
// the typed FromAddress when no account is configured) is always the envelope sender; the typed
// FromAddress stands in From only when it is that address, or of its domain with [Email]
// AllowSenderDomain "True", and otherwise goes into Reply-To with the typed name (see
// mail::checkedSender). With [Email] BCC "True" the sender in From gets a blind copy. A failure
// is shown in a box, naming the way of sending that failed and the setting to look at; returns
// "" on success, else the failure text, which is also put into EmailStatus.
QString UseServer(const QString& Subject, const QString& Message, const QString& ToAddress, const QString& ToName,
                  const QStringList& FileList, const QString& FromAddress, const QString& FromName,
                  QString& EmailStatus);

// After a send that UseServer refused (`status`, its failure text): the box the refusal names takes
// the cursor, of the window's recipient, subject and sender boxes (null: the window has none).
void FocusRefusedBox(const QString& status, QLineEdit* toAddress, QLineEdit* subject, QLineEdit* fromAddress);

} // namespace frmCommon
