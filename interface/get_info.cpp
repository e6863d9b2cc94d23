// Start-up of an interface program: settings, database state, data version and the command.

#include "common/error_frame.h"
#include "common/files.h"
#include "common/process_state.h"
#include "common/program_start.h"
#include "common/settings_file.h"
#include "common/version.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/records.h"
#include "interface/command.h"
#include "interface/interface_state.h"
#include "interface/untold_job.h"
#include "platform/sys/modules.h"

#include <cstdio>


namespace mdlInterface {

namespace {
bool (*g_prepareWindows)(bool) = nullptr;
} // namespace

void SetWindowsPreparation(bool (*prepare)(bool settingsRead)) { g_prepareWindows = prepare; }

bool GetInfo(bool searchAlways)
{
    bool result = false;
    mdlCommon::Procedure p("GetInfo", {searchAlways});
    p.run([&] {
        // The run's status stands in the settings before anything can fail, wait or end the
        // process (reading the server settings, opening the database): never the previous run's.
        // It is written under the file's lock even when the file says "Error" already: a run
        // that cannot take the lock now could not tell its outcome either.
        mdlCommon::LocateSettingsFile();
        QString why;
        if (!WriteJobStatus(&why, true)) {
            // No job may run whose outcome cannot be told: it would print or send, and a caller
            // that retries it would do so twice. The status at the end says why, where it can be
            // written then (the lock it waited for is tried once more, not waited for again).
            std::fprintf(stderr, "No job was run: its status could not be written\n");
            if (!why.isEmpty())
                g.StatusMessage = "Error - No job was run: its status could not be written: " + why;
            return;
        }
        // One job, then the end: a database another connection holds is waited for once.
        mdlDataAccess::WaitForDatabaseOnce();
        mdlCommon::StartFailure().clear();
        result = mdlCommon::ReadIniInfo(false, false, {});
        if (!result && !mdlCommon::StartFailure().isEmpty()) {
            // No box was shown: said once, here and in the status.
            mdlDataAccess::SayOnce(mdlCommon::StartFailure());
            g.StatusMessage = "Error - " + mdlCommon::StartFailure();
        }
        const bool settingsRead = result;
        if (result
            && mdlCommon::VersionToNumber(g.ProgramVersion) > mdlCommon::VersionToNumber(mdlDataAccess::dtvOptions.Version)) {
            mdlCommon::MsgBox("This program has a later revision than the database\rRun Quorva to update!",
                              ui::vbCritical | ui::vbOKOnly, "Invalid Revision");
            result = false;
        }
        if (result)
            result = GetCommand(searchAlways);
        // Finding the printers starts the print system, the volume label reads the disk and the
        // frame's allowance for its caption and menu loads the fonts: only a job that prints or
        // opens a window needs them (and a command that could not be decoded, as ever).
        if (!result || JobOpensWindows(gi.CmdJob)) {
            mdlCommon::StartWindows();
            if (g_prepareWindows && !g_prepareWindows(settingsRead))
                result = false;
        }
        if (result && searchAlways && CountsAsZero(gi.CurImageNum)) {
            mdlCommon::MsgBox("No MTR's were found with this criteria", ui::vbOKOnly);
            result = false;
        }
    });
    return result;
}

bool WriteJobStatus(QString* failure, bool first)
{
    // A job that went without a module it needed did not do all it was asked.
    if (const QStringList missing = sys::moduleFailures(); !missing.isEmpty() && JobWentOK())
        g.StatusMessage = "Error - " + missing.first();
    if (g.IniFile.isEmpty() || !mdlCommon::FileExists(g.IniFile))
        return true;
    if (!first && LastStatusHook())
        LastStatusHook()();
    // A file that is no settings file (a folder, a device, one past the size limit) is said once,
    // in its own words, before the write would say it as a failure of the writer.
    QString why;
    if (mdlCommon::SettingsFileReadable(g.IniFile)
        && (first ? mdlCommon::PutIniUnderLock(g.IniFile, "Interface", "Job", g.StatusMessage, &why)
                  : mdlCommon::PutIni(g.IniFile, "Interface", "Job", g.StatusMessage, false, &why))) {
        if (!first)
            ForgetUntoldMark();
        return true;
    }
    // The order system reads the status there: it must learn that it stands wrong.
    gi.StatusNotWritten = true;
    std::fprintf(stderr, "The job status \"%s\" could not be written to [Interface] Job of %s%s\n",
                 qPrintable(g.StatusMessage), qPrintable(g.IniFile), qPrintable(why.isEmpty() ? why : ": " + why));
    // A job that went and cannot say so: its retry must not do it again.
    if (!first && JobWentOK())
        LeaveUntoldMark();
    if (failure)
        *failure = why;
    return false;
}

std::function<void()>& LastStatusHook()
{
    static std::function<void()> hook;
    return hook;
}

bool JobWentOK() { return g.StatusMessage == "OK" || g.StatusMessage.startsWith("OK - "); }

int ExitStatus()
{
    const bool ok = JobWentOK() && !gi.StatusNotWritten && sys::moduleFailures().isEmpty();
    return ok ? 0 : 1;
}

} // namespace mdlInterface
