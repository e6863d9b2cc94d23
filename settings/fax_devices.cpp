/*
 * Keeps the one installed lister and asks it afresh on each call; without one the list is empty.
 */
#include "settings/fax_devices.h"

namespace settings {
namespace {
FaxDeviceLister& lister()
{
    static FaxDeviceLister installed;
    return installed;
}
} // namespace

void SetFaxDeviceLister(FaxDeviceLister l) { lister() = std::move(l); }

FaxDeviceList FaxDevices(bool searchAgain) { return lister() ? lister()(searchAgain) : FaxDeviceList(); }

} // namespace settings
