// GetInfo: the configuration load of the main program.

#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/program_defaults.h"
#include "common/settings_file.h"
#include "common/version.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/records.h"
#include "main/mdi_main.h"
#include "main/mdl_quorva.h"
#include "main/startup.h"

#include <QAction>

namespace mdlQuorva {

// True only when GetIniInfo succeeded and the data is not older than the program. A failed
// GetIniInfo returns before mdiMain::instance() is reached, so that path does not load the main
// window.
bool GetInfo()
{
    using mdlDataAccess::dtvOptions;
    bool result = false;
    mdlCommon::Procedure p("GetInfo");
    p.run([&] {
        result = mdlCommon::GetIniInfo(true);
        if (!result)
            return;
        if (mdlCommon::VersionToNumber(dtvOptions.Version) != mdlCommon::VersionToNumber(g.ProgramVersion))
            DifferentServerVersion();
        mdlCommon::WriteTraceText("GetInfo - Data/Prog version = " + dtvOptions.Version + " / " + g.ProgramVersion);
        // Compared again because DifferentServerVersion can return without an upgrade. When it
        // upgraded, it set dtvOptions.Version to the program's version and this test is false;
        // newer data that the user chose to run with passes too.
        if (mdlCommon::VersionToNumber(dtvOptions.Version) < mdlCommon::VersionToNumber(g.ProgramVersion)) {
            mdlCommon::MsgBox("\r\nData failed to upgrade!\r\nThere may be somthing wrong with the install or the access to the data server",
                              ui::vbCritical | ui::vbOKOnly, "Bad Data Version");
            // The load goes on after this, main window included, which is why Main closes that
            // window when it gets false.
            result = false;
        }
        g.DrvMap = mdlCommon::GetIni(g.IniFile, "Info", "DrvMap");
        mdlCommon::GetDefaultsFromQuorvaINI();
        g.FrameHeightAllowance = mdlCommon::CaptionAndMenuTwips();
        mdiMain* frame = mdiMain::instance();
        const int outer = frame->frameGeometry().width();
        // The frame's left and right borders in pixels, times 15, plus 55: borders of 8 pixels
        // together give 8 * 15 + 55 = 175.
        g.FrameWidthAllowance = qint16((outer - frame->width()) * 15 + 55);
        frame->mnuRepair->setEnabled(g.DatabaseType == "Access");
        if (result)
            if (const QString warning = mdlCommon::SharedPasswordWarning(); !warning.isEmpty())
                mdlCommon::MsgBox(warning, ui::vbExclamation | ui::vbOKOnly, "Password in the Server Settings");
        // A site kept before its document folders were listed gets the list here, from its user.
        if (result)
            mdlDataAccess::ConfirmSiteFolders();
    });
    // GetIniInfo leaves the connection open; it is closed on every path, failures included.
    mdlDataAccess::CloseConnection();
    return result;
}

} // namespace mdlQuorva
