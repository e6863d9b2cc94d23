#include "interface/output_job_windows.h"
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
    if (failure.isEmpty() && !maybeSent.isEmpty()) {
        bool somePages = false;
        const QStringList files = BuildFileList(maybeSent, somePages);
        g.StatusMessage = "OK - The " + m_what + " queue's documents " + (files.isEmpty() ? maybeSent : files.join(", "))
                          + " may have been sent before: a run that sent them was stopped before it emptied the queue";
    }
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
        failure = ReadQueue();
        if (failure.isEmpty()) {
            QString files = m_stored, messages = m_storedMessages;
            joinQueues(files, messages, QueuedFiles, QueuedMessages);
            if (!WriteQueue(files, messages))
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
    m_stored = GetIni(g.IniFile, "Interface", m_kind + "Files");
    m_storedMessages = GetIni(g.IniFile, "Interface", m_kind + "Messages");
    m_mark = m_stored.isEmpty() ? QString() : GetIni(g.IniFile, "Interface", m_kind + "Sending");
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
    m_taken = m_stored;
    QString files = m_stored, messages = m_storedMessages;
    joinQueues(files, messages, QueuedFiles, QueuedMessages);
    QueuedFiles = files;
    QueuedMessages = messages;
    // A send of the run's own documents only leaves the stored queue to the others.
    if (m_taken.isEmpty())
        ReleaseQueue();
}

bool QueuedOutputJob::WriteQueue(const QString& files, const QString& messages) const
{
    // Messages go first when the queue grows: a kill between the two writes leaves at most
    // messages without their files, which the next reading drops.
    return PutIni(g.IniFile, "Interface", m_kind + "Messages", messages) && PutIni(g.IniFile, "Interface", m_kind + "Files", files);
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
    if (!PutIniKeys(g.IniFile, "Interface", {{m_kind + "Files", ""}, {m_kind + "Messages", ""}, {m_kind + "Sending", ""}}))
        throw RunError(rt::PathFileAccess, "The " + m_what + " was sent, but its queue could not be emptied in " + g.IniFile
                                               + ": the queued documents may go again with the next send");
    m_taken.clear();
    ReleaseQueue();
}

QString QueuedOutputJob::KeptInQueue(const QString& stored) const
{
    bool somePages = false;
    const QStringList files = BuildFileList(stored, somePages);
    return "; the " + m_what + " queue's documents stay queued for the next send: " + (files.isEmpty() ? stored : files.join(", "));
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
    // Every document goes, or none: one that is gone since it was queued stops the send.
    p.step("Check the documents");
    for (const QString& file : sending.files) {
        // Found as every reader finds a document: what a delete of it killed halfway left is
        // settled first, and one being deleted is busy, not gone.
        const qint32 image = GetImageNumber(file);
        mdlDataAccess::ImageRec row;
        const mdlDataAccess::ImageFound found = mdlDataAccess::FindImage(image, row, mdlDataAccess::ConnectionOpen());
        if (found == mdlDataAccess::ImageFound::BeingDeleted)
            throw RunError(rt::PathFileAccess, mdlCommon::BeingDeletedText(image) + " (" + file + "); nothing was sent");
        if (found == mdlDataAccess::ImageFound::ForeignFolder)
            throw RunError(rt::PathFileAccess, mdlCommon::ForeignFolderText(image, row.Path) + "; nothing was sent");
        if (!FileExists(file))
            throw RunError(rt::FileNotFound, "Image file not on disk (image " + QString::number(GetImageNumber(file)) + ", " + file
                                                 + "); nothing was sent");
    }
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
            throw RunError(rt::PathFileAccess, "No copy could be made (" + named.join("; ") + "); nothing was sent");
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
