#pragma once
// What a run of an interface program that shows windows reads at its start (see
// mdlInterface::SetWindowsPreparation).

namespace mdlInterface {

// This workstation's printers and data-folder volume (when `settingsRead`) and the measures of
// the frame: the height of its caption and menu, the width of its border. False when a failure
// was shown.
bool PrepareWindows(bool settingsRead);

} // namespace mdlInterface
