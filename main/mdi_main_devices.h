#pragma once
// What the main window's load step asks of the workstation's devices: whether a scanner source
// is present, and how many fax devices the fax layer has.

#include <QtGlobal>

namespace mdlQuorva {

// True when the scanner layer reports a current source whose name is not empty.
bool ScannerSourcePresent();

// The number of fax devices the fax layer has found.
qint32 FaxDeviceCount();
// Asks the fax layer to look for its devices again.
void DetectFaxDevices();

} // namespace mdlQuorva
