#include "interface/output_job_windows.h"
#include "common/page_lists.h"
#include "common/process_state.h"
#include "interface/command.h"
#include "interface/interface_state.h"
#include "output/frm_common.h"

using namespace mdlCommon;

namespace iface {
namespace {

const QString kAttached = "The MTR's you requested are attached.\rThank you for your business!";
const QString kNotFound = "The MTR's you requested could not be found!\rPlease contact us so we can provide you with the "
                          "correct information.\rThank you for your business!";
const QString kPartlyFound = "Some of the MTR's you requested could not be found; the others are attached.\rPlease contact us "
                             "so we can provide you with the correct information.\rThank you for your business!";

} // namespace

QueuedOutputJob::QueuedOutputJob(QString window, QString what)
    : m_window(std::move(window)), m_what(std::move(what))
{
}

void QueuedOutputJob::Form_Load()
{
    Procedure p("Form_Load", {m_window});
    QString why;
    QString failure;
    if (!mdlInterface::gi.CopyFailure.isEmpty() && m_copyFailure.isEmpty())
        m_copyFailure = mdlInterface::gi.CopyFailure;
    const bool ran = RunCatching(p, why, [&] {
        if (g.CurImageNum > 0)
            StoreImage();
        if (!m_copyFailure.isEmpty()) {
            // A document of the job is there but could not be copied: the job sends nothing at
            // all, so that the caller can run it again without anything going twice.
            if (SendWanted())
                ClearQueue();
            failure = m_copyFailure;
        } else if (SendWanted()) {
            failure = Send();
        }
    });
    if (!ran)
        failure = "Error - " + why;
    g.StatusMessage = failure.isEmpty() ? QString("OK") : failure;
}

void QueuedOutputJob::StoreImage()
{
    Procedure p("StoreImage", {m_window});
    p.run([&] {
        AddFileAndMessage(QueuedFiles, QueuedMessages, mdlInterface::gi.CmdPages);
    });
}

QString QueuedOutputJob::AttachedBody() const { return mdlInterface::BuildMessage(QueuedMessages) + kAttached; }

QString QueuedOutputJob::NotFoundBody(const QString& body, Qt::CaseSensitivity cs)
{
    return body.left(body.indexOf("The MTR's", 0, cs)) + kNotFound;
}

QString QueuedOutputJob::SentBody(const QString& body, const Sending& sending, Qt::CaseSensitivity cs)
{
    if (sending.files.isEmpty())
        return NotFoundBody(body, cs);
    if (!sending.leftOut.isEmpty())
        return body.left(body.indexOf("The MTR's", 0, cs)) + kPartlyFound;
    return body;
}

QString QueuedOutputJob::NotSent(const Sending& sending)
{
    if (sending.leftOut.isEmpty())
        return {};
    QStringList documents;
    for (qsizetype i = 0; i < sending.leftOut.size(); ++i) {
        const QString why = sending.reasons.value(i);
        documents << (why.isEmpty() ? sending.leftOut[i] : sending.leftOut[i] + " (" + why + ")");
    }
    return "Error - Not sent, no copy could be made of: " + documents.join(", ");
}

QueuedOutputJob::Sending QueuedOutputJob::FilesToSend(Procedure& p, bool bEmail) const
{
    Sending sending;
    bool somePages = false;
    sending.files = BuildFileList(QueuedFiles, somePages);
    if (frmCommon::OutputCopyNeeded(somePages, bEmail)) {
        p.step("SaveTempFiles");
        const frmCommon::TempCopies made = frmCommon::MakeTempCopies(QueuedFiles, QueuedMessages, bEmail);
        sending.copies = made.copies;
        sending.leftOut = made.leftOut;
        sending.reasons = made.reasons;
        sending.files = made.copies;
    }
    // A document whose copy could not be made is left out and said (its box told why); a run that
    // neither made nor left out anything was broken or cancelled, and nothing goes.
    if (sending.files.isEmpty() && sending.leftOut.isEmpty() && !QueuedFiles.isEmpty())
        throw RunError(rt::InvalidCall, "The documents to " + m_what + " could not be made ready");
    return sending;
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
    frmPrint window;
    window.Form_Load();
}

void OutputJobWindows::Fax()
{
    if (!m_fax)
        m_fax = std::make_unique<frmFax>();
    m_fax->Form_Load();
    m_fax->Form_Unload();
}

void OutputJobWindows::Email()
{
    if (!m_email)
        m_email = std::make_unique<frmEmail>();
    m_email->Form_Load();
}

} // namespace iface
