#include "main/mdi_main_devices.h"
#include "output/fax_layer.h"
#include "platform/scan/scan_source.h"

namespace mdlQuorva {

// The scanner layer's sources: a pass uses the first one listed unless [Info] Device names another.
bool ScannerSourcePresent() { return !scan::openScanner()->Sources().isEmpty(); }

// The scanner layer keeps libsane to one thread at a time, whichever threads ask it.
void ScannerProbe::run() { Q_EMIT answered(ScannerSourcePresent()); }

// The fax devices are the output engine's fax control's.
qint32 FaxDeviceCount() { return frmCommon::FaxDeviceCount(); }

void DetectFaxDevices() { frmCommon::DetectFaxDevices(); }

} // namespace mdlQuorva
