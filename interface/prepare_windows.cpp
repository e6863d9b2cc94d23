#include "interface/prepare_windows.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "database/config_loading.h"

#include <QApplication>
#include <QStyle>

namespace mdlInterface {

bool PrepareWindows(bool settingsRead)
{
    const bool read = !settingsRead || mdlCommon::GetWorkstationInfo();
    g.FrameHeightAllowance = mdlCommon::CaptionAndMenuTwips();
    // The border of a frame window with its inner margin, as the viewer frame sizes itself.
    g.FrameWidthAllowance = qint16(2 * QApplication::style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) * 15 + 55);
    return read;
}

} // namespace mdlInterface
