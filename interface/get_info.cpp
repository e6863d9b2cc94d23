// Start-up of an interface program: settings, database state, data version and the command.

#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/version.h"
#include "database/config_loading.h"
#include "database/records.h"
#include "interface/command.h"
#include "interface/interface_state.h"

#include <QStringList>


namespace mdlInterface {

bool GetInfo(bool searchAlways)
{
    bool result = false;
    mdlCommon::Procedure p("GetInfo", {searchAlways});
    p.run([&] {
        result = mdlCommon::GetIniInfo(false, false);
        const bool settingsRead = result;
        if (result
            && mdlCommon::VersionToNumber(g.ProgramVersion) > mdlCommon::VersionToNumber(mdlDataAccess::dtvOptions.Version)) {
            mdlCommon::MsgBox("This program has a later revision than the database\rRun Quorva to update!",
                              ui::vbCritical | ui::vbOKOnly, "Invalid Revision");
            result = false;
        }
        if (result)
            result = GetCommand(searchAlways);
        // The printers and the frame's allowance for its caption and menu serve the jobs that
        // print or open a window; finding them starts the print system and loads the fonts,
        // which a job that only answers (PATH, ADD, REMOVE, DELETE) does without.
        const bool answersOnly = result && QStringList{"PATH", "ADD", "REMOVE", "DELETE"}.contains(gi.CmdJob);
        if (settingsRead && !answersOnly && !mdlCommon::GetPrinterInfo())
            result = false;
        if (result && searchAlways && CountsAsZero(gi.CurImageNum)) {
            mdlCommon::MsgBox("No MTR's were found with this criteria", ui::vbOKOnly);
            result = false;
        }
        if (!answersOnly)
            g.FrameHeightAllowance = mdlCommon::CaptionAndMenuTwips();
    });
    return result;
}

} // namespace mdlInterface
