#include "interface/output_job_windows.h"
#include "common/bounded_list.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/page_lists.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/site_folders.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/recovery/left_deletes.h"
#include "database/records.h"
#include "interface/command.h"
#include "interface/interface_state.h"
#include "interface/queue_records.h"
#include "output/frm_common.h"
#include "platform/door/document_lock.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/ui/prompter.h"

#include <QList>

using namespace mdlCommon;
using mdlInterface::gi;

namespace iface {
namespace {

const QString kAttached = "The MTR's you requested are attached.\rThank you for your business!";
const QString kNotFound = "The MTR's you requested could not be found!\rPlease contact us so we can provide you with the "
                          "correct information.\rThank you for your business!";

} // namespace

// While the queue's lock is held, a box that only tells (OK alone) is answered OK at once and
// shown once the lock is let go: nobody's answer at the screen holds up every other run of the
// settings file. A box that asks is shown at once.
class QueuedOutputJob::HeldBoxes : public ui::Prompter {
public:
    HeldBoxes() : m_previous(ui::prompter()), m_installed(ui::setPrompter(this)) {}
    HeldBoxes(const HeldBoxes&) = delete;
    HeldBoxes& operator=(const HeldBoxes&) = delete;
    ~HeldBoxes() override
    {
        ui::setPrompter(m_installed);
        for (const ui::Box& box : m_held)
            m_previous.message(box);
    }

    int message(const ui::Box& box) override
    {
        if (box.kind != ui::BoxKind::Message || box.buttons() != ui::vbOKOnly)
            return m_previous.message(box);
        m_held << box;
        return ui::vbOK;
    }
    std::optional<QString> text(const ui::Box& box) override { return m_previous.text(box); }
    std::optional<QString> font(const ui::Box& box, const QString& initial) override { return m_previous.font(box, initial); }
    std::optional<ui::PrinterChoice> printer(const ui::Box& box, const ui::PrinterChoice& initial) override
    {
        return m_previous.printer(box, initial);
    }

private:
    ui::Prompter& m_previous;
    ui::Prompter* m_installed;
    QList<ui::Box> m_held;
};

QueuedOutputJob::QueuedOutputJob(QString window, QString kind, QString what)
    : m_window(std::move(window)), m_kind(std::move(kind)), m_what(std::move(what))
{
}

QueuedOutputJob::~QueuedOutputJob() = default;

void QueuedOutputJob::Form_Load()
{
    Procedure p("Form_Load", {m_window});
    QString why;
    QString failure;
    QString maybeSent;
    if (!gi.DocumentFailure.isEmpty() && m_failure.isEmpty())
        m_failure = "Error - " + gi.DocumentFailure + "; nothing was sent";
    const bool ran = RunCatching(p, why, [&] {
        if (!m_failure.isEmpty()) {
            // One of the job's documents is not to be had: nothing of the job goes out, and the
            // stored queue stays as this run found it, so the job can be run again.
            if (SendWanted())
                ClearQueue();
            failure = m_failure;
            return;
        }
        // A document the queue cannot hold is one the job cannot include.
        if (g.CurImageNum > 0 && !StoreImage())
            throw RunError(rt::InvalidCall, "The document " + g.CurImagePath + " (image " + QString::number(g.CurImageNum) + ", pages '"
                                                + gi.CmdPages + "') cannot be queued: a semicolon (;) in its name or pages; nothing was sent");
        if (SendWanted()) {
            // The run's own record first: a document of it whose row went or changed since it was
            // located stops the send before the stored queue is touched (the send reads its pages).
            p.step("Check the run's documents");
            if (const QString own = CheckOwnRecord(false); !own.isEmpty())
                throw RunError(rt::InvalidCall, own + "; nothing was sent");
            TakeQueue();
            maybeSent = m_mark;
            failure = Send();
            // The records queued by earlier runs, which ended OK, wait for the next send.
            if (!failure.isEmpty() && !m_taken.isEmpty())
                failure += KeptInQueue(m_taken);
        }
    });
    if (!ran)
        failure = "Error - " + why;
    if (!failure.isEmpty() && m_failure.isEmpty()) {
        // Nothing more of the run goes out, and nothing of it is stored.
        m_failure = failure;
        ClearQueue();
    }
    ReleaseQueue();
    g.StatusMessage = failure.isEmpty() ? QString("OK") : failure;
    QStringList notes;
    if (failure.isEmpty() && !maybeSent.isEmpty()) {
        bool somePages = false;
        const QStringList files = BuildFileList(maybeSent, somePages);
        notes << "The " + m_what + " queue's documents " + BoundedList(files.isEmpty() ? QStringList{maybeSent} : files, ", ",
                                                                      "The " + m_what + " queue's documents that may have been sent before")
                     + " may have been sent before: a run that sent them was stopped before it emptied the queue";
    }
    // The records taken out of the queue are named whatever became of the send: they are out.
    if (!m_leftOut.isEmpty())
        notes << BoundedList(m_leftOut, "; ", "Records left out of the " + m_what + " queue");
    if (!notes.isEmpty())
        g.StatusMessage = (failure.isEmpty() ? QString("OK - ") : failure + "; ") + notes.join("; ");
    m_leftOut.clear();
    // rorizu ends a run with its document-location failure text: this one says more.
    if (!m_failure.isEmpty())
        gi.JobMessage = m_failure;
}

bool QueuedOutputJob::StoreImage()
{
    Procedure p("StoreImage", {m_window});
    bool stored = false;
    p.run([&] {
        stored = AddFileAndMessage(QueuedFiles, QueuedMessages, gi.CmdPages);
    });
    return stored;
}

namespace {

// Two queues, one after the other.
void joinQueues(QString& files, QString& messages, const QString& laterFiles, const QString& laterMessages)
{
    if (laterFiles.isEmpty())
        return;
    if (files.isEmpty()) {
        files = laterFiles;
        messages = laterMessages;
        return;
    }
    files += ";" + laterFiles;
    messages += ";" + laterMessages;
}

} // namespace

void QueuedOutputJob::EndJob()
{
    // The documents queued since the last send (all of them located) wait for a later run's send.
    // The lock is held for the reading and the writing only: nothing asks a question under it.
    QString failure;
    if (m_failure.isEmpty() && !QueuedFiles.isEmpty()) {
        // Nothing joins the queue that was not read whole: a record the queue cannot send would
        // otherwise wait there for a later run's send. Read before the lock is taken.
        failure = CheckOwnRecord(true);
        if (failure.isEmpty())
            failure = ReadQueue();
        if (failure.isEmpty()) {
            QList<QueuedRecord> records = SplitRecords(m_stored, m_storedMessages, m_storedCounts);
            records << SplitRecords(QueuedFiles, QueuedMessages, QString());
            const QueueTexts texts = JoinRecords(records);
            if (!WriteQueue(texts.files, texts.messages, texts.counts))
                failure = "The " + m_what + " queue could not be saved in " + g.IniFile;
        }
        ReleaseQueue();
    }
    ClearQueue();
    if (failure.isEmpty())
        return;
    failure = "Error - " + failure + "; the run's documents were not queued";
    g.StatusMessage = failure;
    gi.JobMessage = failure;
    MsgBox(failure, ui::vbExclamation | ui::vbOKOnly, m_window);
}

QString QueuedOutputJob::ReadQueue()
{
    // The queue's lock lies beside the settings file that holds it (links followed).
    auto lock = std::make_unique<sys::PartLock>(sys::linkTarget(sys::nativePath(g.IniFile)), "queue");
    if (!lock->locked())
        return "The " + m_what + " queue of " + g.IniFile + " could not be locked: " + lock->error();
    m_lock = std::move(lock);
    m_heldBoxes = std::make_unique<HeldBoxes>();
    // One reading of the four keys: a file that cannot be read holds a queue all the same, and
    // nothing is sent or written as if it were empty.
    QString why;
    const std::optional<QStringList> queue =
        GetIniValues(g.IniFile, "Interface", {m_kind + "Files", m_kind + "Messages", m_kind + "Records", m_kind + "Sending"}, &why);
    if (!queue) {
        ReleaseQueue();
        return "The " + m_what + " queue of " + g.IniFile + " could not be read: " + why;
    }
    m_stored = queue->at(0);
    m_storedMessages = queue->at(1);
    m_storedCounts = m_stored.isEmpty() ? QString() : queue->at(2);
    m_mark = m_stored.isEmpty() ? QString() : queue->at(3);
    // A run killed between its two writes leaves messages the files do not have (see WriteQueue).
    const qsizetype files = m_stored.isEmpty() ? 0 : (m_stored.count(';') + 1) / 2;
    QStringList messages = m_storedMessages.split(';');
    if (files == 0)
        m_storedMessages.clear();
    else if (messages.size() > files)
        m_storedMessages = messages.mid(0, files).join(';');
    return {};
}

void QueuedOutputJob::TakeQueue()
{
    m_taken.clear();
    m_mark.clear();
    if (const QString failure = ReadQueue(); !failure.isEmpty())
        throw RunError(rt::PathFileAccess, failure);
    LeaveOutBrokenRecords();
    if (m_stored.isEmpty())
        m_mark.clear();
    m_taken = m_stored;
    QString files = m_stored, messages = m_storedMessages;
    joinQueues(files, messages, QueuedFiles, QueuedMessages);
    QueuedFiles = files;
    QueuedMessages = messages;
    // A send of the run's own documents only leaves the stored queue to the others.
    if (m_taken.isEmpty())
        ReleaseQueue();
}

bool QueuedOutputJob::WriteQueue(const QString& files, const QString& messages, const QString& counts) const
{
    // One rewrite: a kill leaves the queue as it was or as it is now, never files without their
    // records' counts.
    return PutIniKeys(g.IniFile, "Interface", {{m_kind + "Messages", messages}, {m_kind + "Records", counts}, {m_kind + "Files", files}});
}

bool QueuedOutputJob::WriteEmptyQueue() const
{
    return PutIniKeys(g.IniFile, "Interface",
                      {{m_kind + "Files", ""}, {m_kind + "Messages", ""}, {m_kind + "Records", ""}, {m_kind + "Sending", ""}});
}

QString QueuedOutputJob::CheckOwnRecord(bool readWhole) const
{
    bool somePages = false;
    const QStringList files = BuildFileList(QueuedFiles, somePages);
    const DocumentCheck c = CheckRecord(files, readWhole);
    if (c.verdict == DocumentCheck::Whole)
        return {};
    return c.why;
}

void QueuedOutputJob::LeaveOutBrokenRecords()
{
    QList<QueuedRecord> kept;
    QStringList leftOut;
    for (const QueuedRecord& record : SplitRecords(m_stored, m_storedMessages, m_storedCounts)) {
        const DocumentCheck c = CheckRecord(record.files());
        if (c.verdict == DocumentCheck::Busy)
            throw RunError(rt::PathFileAccess, c.why + "; nothing was sent" + KeptInQueue(m_stored));
        if (c.verdict == DocumentCheck::Whole)
            kept << record;
        else
            leftOut << "The " + m_what + " queue's record of "
                           + BoundedList(record.files(), ", ", "The documents of a record left out of the " + m_what + " queue")
                           + " was left out of the queue: " + c.why;
    }
    if (leftOut.isEmpty())
        return;
    // Out of the queue whole, before anything is sent: no later send meets these records again.
    const QueueTexts texts = JoinRecords(kept);
    // A queue left empty keeps no mark of a send either.
    const bool written = kept.isEmpty() ? WriteEmptyQueue() : WriteQueue(texts.files, texts.messages, texts.counts);
    if (!written)
        throw RunError(rt::PathFileAccess, "The " + m_what + " queue could not be saved in " + g.IniFile + "; nothing was sent");
    for (const QString& line : leftOut)
        if (g.TraceOn && TraceOpen())
            WriteTraceText(line);
    m_leftOut << leftOut;
    m_stored = texts.files;
    m_storedMessages = texts.messages;
    m_storedCounts = texts.counts;
}

void QueuedOutputJob::MarkSending()
{
    if (m_taken.isEmpty())
        return;
    if (!PutIni(g.IniFile, "Interface", m_kind + "Sending", m_taken))
        throw RunError(rt::PathFileAccess, "The " + m_what + " queue could not be marked as being sent in " + g.IniFile + "; nothing was sent");
    m_marked = true;
}

void QueuedOutputJob::EmptyStoredQueue()
{
    if (m_taken.isEmpty())
        return;
    // One rewrite: the queue and its mark go together; the mark stays when it fails.
    m_marked = false;
    if (!WriteEmptyQueue())
        throw RunError(rt::PathFileAccess, "The " + m_what + " was sent, but its queue could not be emptied in " + g.IniFile
                                               + ": the queued documents may go again with the next send");
    m_taken.clear();
    ReleaseQueue();
}

QString QueuedOutputJob::KeptInQueue(const QString& stored) const
{
    bool somePages = false;
    const QStringList files = BuildFileList(stored, somePages);
    return "; the " + m_what + " queue's documents stay queued for the next send: "
           + BoundedList(files.isEmpty() ? QStringList{stored} : files, ", ", "The " + m_what + " queue's documents that stay queued");
}

void QueuedOutputJob::ReleaseQueue()
{
    // The send did not go: the mark is as it was before it.
    if (m_marked && m_lock)
        PutIni(g.IniFile, "Interface", m_kind + "Sending", m_mark);
    m_marked = false;
    m_lock.reset();
    m_stored.clear();
    m_storedMessages.clear();
    m_storedCounts.clear();
    m_heldBoxes.reset();   // the boxes held meanwhile show now
}

QString QueuedOutputJob::AttachedBody() const { return mdlInterface::BuildMessage(QueuedMessages) + kAttached; }

QString QueuedOutputJob::NotFoundBody(const QString& body, Qt::CaseSensitivity cs)
{
    return body.left(body.indexOf("The MTR's", 0, cs)) + kNotFound;
}

QString QueuedOutputJob::SentBody(const QString& body, const Sending& sending, Qt::CaseSensitivity cs)
{
    return sending.files.isEmpty() ? NotFoundBody(body, cs) : body;
}

QueuedOutputJob::Sending QueuedOutputJob::FilesToSend(Procedure& p, bool bEmail) const
{
    Sending sending;
    bool somePages = false;
    sending.files = BuildFileList(QueuedFiles, somePages);
    sending.stored = sending.files;
    if (sending.files.isEmpty() && !QueuedFiles.isEmpty())
        throw RunError(rt::InvalidCall, "The documents to " + m_what + " could not be listed");
    // Every document goes, or none: the load checked each of them a moment ago (the stored
    // queue's read whole, what was not left out); one that went since stops the send.
    p.step("Check the documents");
    for (const QString& file : sending.files)
        if (!FileExists(file))
            throw RunError(rt::FileNotFound, "Image file not on disk (image " + QString::number(GetImageNumber(file)) + ", " + file
                                                 + "); nothing was sent");
    if (frmCommon::OutputCopyNeeded(somePages, bEmail)) {
        p.step("SaveTempFiles");
        const frmCommon::TempCopies made = frmCommon::MakeTempCopies(QueuedFiles, QueuedMessages, bEmail);
        if (!made.leftOut.isEmpty()) {
            DeleteTempFiles(made.copies);
            QStringList named;
            for (qsizetype i = 0; i < made.leftOut.size(); ++i) {
                const QString& file = made.leftOut[i];
                // The reason without the file's name again (it is named just before).
                QString why = made.reasons.value(i);
                why.remove(": " + file).remove(file);
                named << "image " + QString::number(GetImageNumber(file)) + ", " + file
                             + (why.isEmpty() ? QString() : ": " + why);
            }
            throw RunError(rt::PathFileAccess,
                           "No copy could be made (" + BoundedList(named, "; ", "The documents no copy could be made of") + "); nothing was sent");
        }
        // A run that made nothing was broken or cancelled: nothing goes.
        if (made.copies.size() != sending.files.size())
            throw RunError(rt::InvalidCall, "The documents to " + m_what + " could not be made ready; nothing was sent");
        sending.copies = made.copies;
        sending.files = made.copies;
    }
    return sending;
}

QString QueuedOutputJob::NamedFailure(const QString& failure, const Sending& sending)
{
    for (qsizetype i = 0; i < sending.files.size() && i < sending.stored.size(); ++i) {
        const QString& file = sending.files[i];
        if (const qsizetype at = failure.indexOf(file); at >= 0)
            return QString(failure).insert(at + file.size(), " (image " + QString::number(GetImageNumber(sending.stored[i])) + ")");
    }
    return failure;
}

void QueuedOutputJob::ClearQueue()
{
    QueuedFiles.clear();
    QueuedMessages.clear();
}

OutputJobWindows::OutputJobWindows() = default;

OutputJobWindows::~OutputJobWindows() = default;

void OutputJobWindows::Print()
{
    if (!m_print)
        m_print = std::make_unique<frmPrint>();
    m_print->Form_Load();
    if (!gi.MoreToCome)
        m_print.reset();
}

void OutputJobWindows::Fax()
{
    if (!m_fax)
        m_fax = std::make_unique<frmFax>();
    m_fax->Form_Load();
    m_fax->Form_Unload();
}

void OutputJobWindows::EndJob()
{
    m_print.reset();
    if (m_fax)
        m_fax->EndJob();
    if (m_email)
        m_email->EndJob();
}

void OutputJobWindows::Email()
{
    if (!m_email)
        m_email = std::make_unique<frmEmail>();
    m_email->Form_Load();
}

} // namespace iface
