// Start-up of an interface program: settings, database state, data version and the command.

#include "common/error_frame.h"
#include "common/files.h"
#include "common/process_state.h"
#include "common/program_start.h"
#include "common/settings_file.h"
#include "common/version.h"
#include "database/config_loading.h"
#include "database/records.h"
#include "interface/command.h"
#include "interface/interface_state.h"
#include "platform/sys/modules.h"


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
        result = mdlCommon::ReadIniInfo(false, false, {});
        // The run's status stands in the settings before anything can fail, wait or end the
        // process: never the previous run's.
        WriteJobStatus();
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

void WriteJobStatus()
{
    // A job that went without a module it needed did not do all it was asked.
    if (const QStringList missing = sys::moduleFailures(); !missing.isEmpty() && g.StatusMessage == "OK")
        g.StatusMessage = "Error - " + missing.first();
    if (!g.IniFile.isEmpty() && mdlCommon::FileExists(g.IniFile))
        mdlCommon::PutIni(g.IniFile, "Interface", "Job", g.StatusMessage, false);
}

} // namespace mdlInterface
