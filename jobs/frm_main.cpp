/*
 * Carries out one unattended print, fax or e-mail job, from reading the command to writing its
 * status. Form_Load chooses the window method and JobLoop calls it once for each image, with the
 * current image, the recipient and the "more to come" flag passed through shared state. Closing
 * the database and Form_Unload come after the guarded block, so a run that returns early still
 * writes its status.
 */
#include "jobs/frm_main.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/trace_switch.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/users.h"
#include "interface/prepare_windows.h"
#include "interface/command.h"
#include "interface/document_location.h"
#include "interface/interface_state.h"
#include "interface/untold_job.h"

#include <QCoreApplication>
#include <QDate>

using mdlInterface::gi;

namespace jobs {

void frmMain::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", mdlCommon::Procedure::NoTrace{});
    p.run([&] {
        g.StatusMessage = "Error";
        mdlCommon::StartTrace(mdlInterface::CommandLine(), "Form_Load");
        // Every job of this program prints or sends: its start reads the printers.
        mdlInterface::SetWindowsPreparation(mdlInterface::PrepareWindows);
        const bool loaded = mdlInterface::GetInfo(false);
        // Nothing is opened for annotation here, whatever the settings say.
        g.AnnotateOn = false;
        // JobDoneBefore comes last because it compares the job fields that GetInfo must have
        // loaded, and before JobLoop, which blanks a recipient that is part of that comparison.
        // When it returns true it has already replaced "Error" with its own "OK" text.
        if (gi.CmdJob.isEmpty() || !loaded || mdlInterface::JobDoneBefore())
            return;
        mdlDataAccess::RecordInterfaceRun(true);
        mdlCommon::GetImage(false, true);
        if (gi.CmdJob == "PRINT")
            JobLoop(&iface::OutputJobWindows::Print, false, nullptr);
        else if (gi.CmdJob == "FAX")
            JobLoop(&iface::OutputJobWindows::Fax, true, &gi.CmdToFaxNo);
        else if (gi.CmdJob == "EMAIL")
            JobLoop(&iface::OutputJobWindows::Email, false, &gi.CmdEmailToAddress);
        // Any other job runs nothing and shows nothing: the status stays "Error".
        QCoreApplication::processEvents();
    });
    mdlDataAccess::CloseConnection();
    Form_Unload();
}

void frmMain::JobLoop(void (iface::OutputJobWindows::*window)(), bool showMsg, QString* recipient)
{
    const QString kept = recipient ? *recipient : QString();
    if (recipient)
        recipient->clear();
    const QStringList images = gi.JobImageList;
    for (qsizetype i = 0; i < images.size(); ++i) {
        mdlInterface::SetCurImageNum(images[i]);
        mdlCommon::GetImage(showMsg, true);
        if (recipient && i == images.size() - 1)
            *recipient = kept;
        // With three images, indexes 0 and 1 run with this true and an empty recipient; index 2
        // runs with it false and the kept recipient.
        gi.MoreToCome = i < images.size() - 1;
        (m_windows.*window)();
    }
    gi.MoreToCome = false;
    m_windows.EndJob();
}

void frmMain::Form_Unload()
{
    mdlCommon::Procedure p("Form_Unload");
    p.run([&] {
        mdlCommon::RemoveWorkingCopy();
        mdlInterface::WriteJobStatus();
        QCoreApplication::processEvents();
    });
}

} // namespace jobs
