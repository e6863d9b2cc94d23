// Start-up of an interface program: settings, database state, data version and the command.

#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/version.h"
#include "database/config_loading.h"
#include "database/records.h"
#include "interface/command.h"
#include "interface/interface_state.h"


namespace mdlInterface {

bool GetInfo(bool searchAlways)
{
    bool result = false;
    mdlCommon::Procedure p("GetInfo", {searchAlways});
    p.run([&] {
        result = mdlCommon::GetIniInfo(false);
        if (result
            && mdlCommon::VersionToNumber(g.ProgramVersion) > mdlCommon::VersionToNumber(mdlDataAccess::dtvOptions.Version)) {
            mdlCommon::MsgBox("This program has a later revision than the database\rRun Quorva to update!",
                              ui::vbCritical | ui::vbOKOnly, "Invalid Revision");
            result = false;
        }
        if (result)
            result = GetCommand(searchAlways);
        if (result && searchAlways && CountsAsZero(gi.CurImageNum)) {
            mdlCommon::MsgBox("No MTR's were found with this criteria", ui::vbOKOnly);
            result = false;
        }
        g.FrameHeightAllowance = mdlCommon::CaptionAndMenuTwips();
    });
    return result;
}

} // namespace mdlInterface
