#pragma once
// The windows of rorizu's jobs that other parts of the program bring: the print, fax and e-mail
// job windows, the viewer, the rescan window and the scan window. Each entry stays empty until
// the part that brings the window fills it when the program starts; the start-up window treats a
// job whose window is missing as an unknown job.

#include <functional>

namespace iface {

class frmMain;

struct JobWindows {
    // Loads and unloads the job window once for the current document (CurImageNum, CurImagePath,
    // CurTempPath as GetImage left them); the window does its work while it loads.
    std::function<void()> frmPrint;
    std::function<void()> frmFax;
    std::function<void()> frmEmail;
    // Ends a print, fax or e-mail job after its last document's window (the fax or e-mail
    // queue's documents not sent are stored for a later run).
    std::function<void()> endOutput;
    // Shows a window that stays open after the start-up; it ends the run itself by unloading
    // the start-up window (frmMain::Unload) when it closes, and the scan window replies through
    // frmMain::SendMessage first. The viewer and the rescan window give false when they could not
    // be made, with StatusMessage saying why: the run then ends with that status.
    std::function<bool(frmMain&)> frmView;
    std::function<bool(frmMain&)> frmRescn;
    std::function<void(frmMain&)> frmScan;
    // Closes every window of the program when the run ends (frmMain::Unload).
    std::function<void()> closeAll;
};

// The windows of this program (one table for the process).
JobWindows& jobWindows();

} // namespace iface
