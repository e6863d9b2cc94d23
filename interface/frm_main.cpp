/*
 * Runs one command from start to finish on an object that is never shown. Form_Load sets a failure
 * status, decodes the command through GetInfo and lets Dispatch pick the job by gi.CmdJob. The
 * outcome comes back in g.StatusMessage or in gi.JobMessage, and the latter wins. Dispatch returns
 * whether a window stays open; if none does, Form_Load calls Unload, which writes the status and
 * replies. A job whose entry in jobWindows() is empty falls through to UnknownJob.
 */
#include "interface/frm_main.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/program_start.h"
#include "common/trace_switch.h"
#include "database/records.h"
#include "database/users.h"
#include "interface/command.h"
#include "interface/document_location.h"
#include "interface/frm_add.h"
#include "interface/interface_state.h"
#include "interface/job_windows.h"
#include "interface/untold_job.h"

#include <QDate>

#include <cstdio>

using mdlInterface::gi;

namespace iface {

JobWindows& jobWindows()
{
    static JobWindows windows;
    return windows;
}

frmMain::frmMain() : Timer1(new QTimer(this))
{
    setObjectName("frmMain");
    Timer1->setObjectName("Timer1");
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
}

frmMain::~frmMain() = default;

void frmMain::Form_Load()
{
    bool stays = false;
    mdlCommon::Procedure p("Form_Load", mdlCommon::Procedure::NoTrace{});
    p.run([&] {
        // A path that ends without setting a status, such as an empty CmdJob or a failed load, is
        // thereby reported as a failure.
        g.StatusMessage = "Error";
        mdlCommon::StartTrace(mdlInterface::CommandLine(), "Form_Load");
        m_messageSent = false;
        // GetInfo must come first, as it decodes the command whose values ExitStatusWritable
        // tests; when it fails, the && skips the write.
        const bool loaded = mdlInterface::GetInfo(true) && ExitStatusWritable();
        // Nothing can be annotated where nobody sees the viewer.
        if (gi.NoDisplay)
            g.AnnotateOn = false;
        if (!gi.CmdJob.isEmpty() && loaded) {
            mdlDataAccess::RecordInterfaceRun(true);
            stays = Dispatch();
        }
    });
    if (m_unloaded)
        return;   // the run has ended already (a reply that could not be delivered)
    if (!gi.JobMessage.isEmpty())
        g.StatusMessage = gi.JobMessage;
    if (!stays)
        Unload();
}

bool frmMain::ExitStatusWritable()
{
    // PATH and SCAN reply their path or number instead.
    if (gi.CommandFile.isEmpty() || !gi.CmdRespond || gi.CmdJob.isEmpty() || gi.CmdJob == "PATH" || gi.CmdJob == "SCAN")
        return true;
    QString why;
    // The write is itself the test. It leaves the current status, "Error", in the file, so a run
    // that dies midway is not read as a success; Form_Unload later overwrites it with the outcome.
    if (mdlCommon::PutIni(gi.CommandFile, "Return", "ExitStatus", g.StatusMessage, false, &why))
        return true;
    // The job status says why no job was run: the command file's lock held, say.
    const QString failure = "The exit status could not be written to [Return] ExitStatus of " + gi.CommandFile
                            + (why.isEmpty() ? QString() : ": " + why) + ": no job was run";
    std::fprintf(stderr, "%s\n", qPrintable(failure));
    g.StatusMessage = "Error - " + failure;
    return false;
}

bool frmMain::Dispatch()
{
    const QString& job = gi.CmdJob;
    const JobWindows& windows = jobWindows();
    if (job == "ADD" || job == "REMOVE" || job == "DELETE") {
        frmAdd f;
        f.Form_Load();
        return false;
    }
    if (gi.NoDisplay && (job == "VIEW" || job == "RESCN" || job == "SCAN")) {
        NoDisplay();
        return false;
    }
    if (job == "PATH") {
        mdlCommon::GetImage(true, false);
        // A document that is there but could not be copied gets no reply: the job failed.
        if (!gi.CopyFailure.isEmpty())
            return false;
        // SendMessage can fail by merely returning, or unload the run from inside the call, so the
        // two flags tested next decide the status.
        SendMessage(g.CurImagePath, "Path");
        // A path that did not reach the order system leaves the job failed.
        if (!m_unloaded && m_messageSent)
            g.StatusMessage = "OK";
        return false;
    }
    if (job == "PRINT" && windows.frmPrint) {
        OutputJob("PRINT");
        return false;
    }
    if (job == "FAX" && windows.frmFax) {
        OutputJob("FAX");
        return false;
    }
    if (job == "EMAIL" && windows.frmEmail) {
        OutputJob("EMAIL");
        return false;
    }
    if (job == "VIEW" && windows.frmView)
        return ViewJob();
    if (job == "RESCN" && windows.frmRescn)
        return RescanJob();
    if (job == "SCAN" && windows.frmScan) {
        // Empties the image number, which also makes g.CurImageNum 0, so the command's number does
        // not reach the scan window.
        mdlInterface::SetCurImageNum(QString());
        windows.frmScan(*this);
        return true;
    }
    UnknownJob();
    return false;
}

void frmMain::OutputJob(const char* job)
{
    if (mdlInterface::JobDoneBefore())
        return;
    const JobWindows& windows = jobWindows();
    const QString which = job;
    // All but the last window queue their document (no recipient); the last one, with the
    // recipient back, sends the queue.
    QString* recipient = which == "FAX" ? &gi.CmdToFaxNo : which == "EMAIL" ? &gi.CmdEmailToAddress : nullptr;
    const QString kept = recipient ? *recipient : QString();
    if (recipient)
        recipient->clear();
    if (which == "EMAIL")
        gi.EmailInteractive = true;
    const std::function<void()>& window = which == "PRINT" ? windows.frmPrint : which == "FAX" ? windows.frmFax : windows.frmEmail;
    // The list is copied, so a change to gi made by a window cannot disturb the loop. For a fax of
    // images 11, 12 and 13, the windows for 11 and 12 see an empty recipient and MoreToCome true;
    // 13 sees the recipient restored and MoreToCome false. An empty list runs no window and leaves
    // the recipient blank.
    const QStringList images = gi.JobImageList;
    for (qsizetype i = 0; i < images.size(); ++i) {
        mdlInterface::SetCurImageNum(images[i]);
        mdlCommon::GetImage(true, false);
        if (recipient && i == images.size() - 1)
            *recipient = kept;
        gi.MoreToCome = i < images.size() - 1;
        window();
    }
    gi.MoreToCome = false;
    if (windows.endOutput)
        windows.endOutput();
}

bool frmMain::ViewJob()
{
    const qsizetype count = gi.JobImageList.size();
    if (count > 1)
        mdlCommon::MsgBox("There were " + QString::number(count) + " MTR's that fit this criteria.\rOnly the first one will be displayed",
                          ui::vbCritical | ui::vbOKOnly, "Multiple MTR's found");
    mdlCommon::GetImage(true, false);
    if (mdlInterface::GreaterThanZero(gi.CurImageNum)) {
        if (!jobWindows().frmView(*this))
            return false;   // no viewer: its failure is the status
        // The viewer is still open here; the Unload that follows its closing writes this status.
        g.StatusMessage = "OK";
        return true;
    }
    g.StatusMessage = "No MTR's found!";
    return false;
}

// Sets no "OK" itself: on success the status stands as frmRescn left it.
bool frmMain::RescanJob()
{
    mdlCommon::GetImage(true, false);
    if (mdlInterface::GreaterThanZero(gi.CurImageNum))
        return jobWindows().frmRescn(*this);   // no window: its failure is the status
    g.StatusMessage = "Must have valid image number to rescan";
    return false;
}

void frmMain::NoDisplay()
{
    // The text goes into gi.JobMessage because Form_Load copies that over g.StatusMessage once
    // Dispatch is back.
    gi.JobMessage = "Error - The job " + gi.CmdJob + " shows a window, and no display can be reached";
    mdlCommon::MsgBox(gi.JobMessage, ui::vbCritical | ui::vbOKOnly);
}

void frmMain::UnknownJob()
{
    // Even without "Error - " in front, JobWentOK takes this text for a failure, so ExitStatus
    // gives 1.
    gi.JobMessage = "Unknown Job Function: " + gi.CmdJob;
    mdlCommon::MsgBox(gi.JobMessage, ui::vbOKOnly, "Invalid job");
}

} // namespace iface
