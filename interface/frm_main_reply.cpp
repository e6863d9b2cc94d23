// The replies of rorizu's start-up window and the end of a run.

#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "interface/command.h"
#include "interface/document_location.h"
#include "interface/frm_main.h"
#include "interface/interface_state.h"
#include "interface/job_windows.h"
#include "platform/keys/key_reply.h"
#include "platform/sys/paths.h"

#include <QCoreApplication>
#include <QEventLoop>

using mdlInterface::gi;

namespace iface {

namespace {
const QString kReplyWindow = "Quorva Interface";
} // namespace

// m_messageSent turns true only after the file write or the typing has succeeded; Form_Unload
// reads it to decide whether an exit status is still owed.
void frmMain::SendMessage(const QString& value, const QString& item)
{
    mdlCommon::Procedure p("SendMessage", {value, item});
    p.run([&] {
        if (!gi.CommandFile.isEmpty()) {
            p.step("Writing the reply to " + gi.CommandFile);
            // A reply that could not be written is not sent, and the run failed: the user is told
            // (by the writer itself for a network name), and the status says why.
            QString why;
            if (mdlCommon::PutIni(gi.CommandFile, "Return", item, value, false, &why)) {
                m_messageSent = true;
                return;
            }
            const QString failure = "The reply " + item + "=" + value + " could not be written to " + gi.CommandFile
                                    + (why.isEmpty() ? QString() : ": " + why);
            g.StatusMessage = "Error - " + failure;
            if (!sys::isNetworkName(gi.CommandFile))
                throw RunError(rt::PathFileAccess, failure);
            return;
        }
        Timer1->setInterval(500);
        Timer1->start();
        QCoreApplication::processEvents();
        p.step("Activating the window " + kReplyWindow);
        QString why;
        std::unique_ptr<keys::ReplyWindow> target = keys::ReplyWindow::activate(kReplyWindow, &why);
        if (!target) {
            mdlCommon::WriteTraceText("SendMessage - " + why);
            // This unloads the run from inside the call, so a caller must look at m_unloaded
            // before it touches the status.
            NotResponding(value);
            return;
        }
        // Timer1 is already running at 500 ms, so the first tick may come early and the wait can
        // be shorter than 2 x 500 ms. The loop sleeps between events and needs the timer to wake
        // it.
        WaitTicks = 2;
        while (WaitTicks > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        p.step("Sending the keys");
        if (!target->typeLine(value, &why))
            throw RunError(rt::InvalidCall, why);
        QCoreApplication::processEvents();
        m_messageSent = true;
    });
}

void frmMain::NotResponding(const QString& value)
{
    mdlCommon::MsgBox("The Quorva interface did not respond.\rThe message from Quorva is: \r    " + value
                          + "\rEnter this manually in the field.",
                      ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, "Interface not responding");
    g.StatusMessage = "Error";
    Unload();
}

void frmMain::Timer1_Timer()
{
    // Timer1 runs on until Unload stops it; the test keeps later ticks from driving the count
    // below zero.
    if (WaitTicks > 0)
        --WaitTicks;
}

void frmMain::Form_Unload()
{
    mdlCommon::Procedure p("Form_Unload");
    p.run([&] {
        mdlCommon::RemoveWorkingCopy();
        // Must precede the reply: it can turn "OK" into an error when a module failed to load, and
        // the reply then carries that same status.
        mdlInterface::WriteJobStatus();
        if (!gi.CmdJob.isEmpty() && gi.CmdRespond && !m_messageSent)
            SendMessage(g.StatusMessage, "ExitStatus");
        mdlDataAccess::CloseConnection();
    });
}

void frmMain::Unload()
{
    if (m_unloading)
        return;
    // Set before Form_Unload, whose exit-status reply can fail and reach Unload again through
    // NotResponding; the nested call then returns at the test above.
    m_unloading = true;
    Form_Unload();
    m_unloaded = true;
    Timer1->stop();
    if (const JobWindows& windows = jobWindows(); windows.closeAll)
        windows.closeAll();
    QCoreApplication::processEvents();
    // Ends the event loop of a windowed run; where no loop is running it has no effect.
    QCoreApplication::quit();
}

} // namespace iface
