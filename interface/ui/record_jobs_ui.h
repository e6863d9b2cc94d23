#pragma once
// The interface program's jobs that leave a window open: VIEW (the viewer in the frame), RESCN
// (the rescan window) and SCAN (the record scan window). The start-up window's dispatcher calls
// them; each returns whether the start-up window is to stay loaded (the job's window then ends
// the run). The frame is the one the start-up window made when it read its sizes.
//
//   iface::mdiMain frame;                        // hidden; the start-up window sets FrameWidthAllowance
//   iface::RegisterFrameWindows(frame);
//   frame.setUnloadStartup([&] { unload the start-up window });
//   stays = iface::RunViewJob(frame, JobImageList.size(), [&] { GetImage(true, false); });

#include "interface/ui/frm_scan.h"
#include "interface/ui/mdi_frame.h"

#include <QString>
#include <functional>

namespace iface {

// The shared windows hosted by the frame: the viewer and its tool dialogs, the rescan window;
// and the output engine's hooks that the viewer serves (annotating an output copy, Save As).
void RegisterFrameWindows(mdiMain& frame);

// VIEW. With more than one match, the box "There were n MTR's that fit this criteria." /
// "Only the first one will be displayed" (critical, "Multiple MTR's found"); then `locate` makes
// the first document current (CurImageNum, CurImagePath). For an image number above 0 the frame
// and one viewer are shown (the viewer maximised), StatusMessage "OK", and true is returned;
// otherwise StatusMessage "No MTR's found!" (or "Error - Can't open the viewer" when no viewer
// could be made) and false.
bool RunViewJob(mdiMain& frame, int matchCount, const std::function<void()>& locate);

// RESCN. `locate` makes the record's document current; for an image number above 0 the rescan
// window opens on it (not modal), calling `unloadStartup` when it closes, and true is returned.
// Otherwise StatusMessage "Must have valid image number to rescan" and false.
bool RunRescanJob(mdiMain& frame, std::function<void()> unloadStartup, const std::function<void()>& locate);

// SCAN. Clears the image number and shows the record scan window with the command's fields.
// When the window unloads, `unload` gets its ImgNum reply text ("" when no number was reserved)
// to send and then unloads the start-up window. Always true (the window ends the run).
bool RunScanJob(const ScanPreset& preset, frmScan::UnloadRoutine unload, frmScan** window = nullptr);

} // namespace iface
