#include "main/mdi_main_devices.h"
#include "output/fax_layer.h"
#include "platform/scan/scan_source.h"

namespace mdlQuorva {

// The scanner layer's sources: a pass uses the first one listed unless [Info] Device names another.
bool ScannerSourcePresent() { return !scan::openScanner()->Sources().isEmpty(); }

// The fax devices are the output engine's fax control's.
qint32 FaxDeviceCount() { return frmCommon::FaxDeviceCount(); }

void DetectFaxDevices() { frmCommon::DetectFaxDevices(); }

} // namespace mdlQuorva
