#include "main/mdi_main_devices.h"
#include "output/fax_layer.h"

namespace mdlQuorva {

// No scanner layer yet: the workstation counts as one without a scanner.
bool ScannerSourcePresent() { return false; }

// The fax devices are the output engine's fax control's.
qint32 FaxDeviceCount() { return frmCommon::FaxDeviceCount(); }

void DetectFaxDevices() { frmCommon::DetectFaxDevices(); }

} // namespace mdlQuorva
