#include "main/mdi_main_devices.h"

namespace mdlQuorva {

// No scanner layer yet: the workstation counts as one without a scanner.
bool ScannerSourcePresent() { return false; }

// No fax layer yet: no fax devices.
qint32 FaxDeviceCount() { return 0; }

void DetectFaxDevices() {}

} // namespace mdlQuorva
