#include "main/mdi_main_devices.h"
#include "platform/scan/scan_source.h"

namespace mdlQuorva {

// The scanner layer's sources: a pass uses the first one listed unless [Info] Device names another.
bool ScannerSourcePresent() { return !scan::openScanner()->Sources().isEmpty(); }

// No fax layer yet: no fax devices.
qint32 FaxDeviceCount() { return 0; }

void DetectFaxDevices() {}

} // namespace mdlQuorva
