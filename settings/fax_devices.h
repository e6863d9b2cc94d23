#pragma once
// The fax devices the settings dialog lists. The fax layer lives outside this library; the
// program that has one installs its lister here. Until then there are no fax devices.

#include <QStringList>
#include <functional>

namespace settings {

// The names of the fax devices, in the fax layer's order, and, when there are none, why.
struct FaxDeviceList {
    FaxDeviceList(QStringList names = {}, QString none = {}) : names(std::move(names)), none(std::move(none)) {}
    QStringList names;
    QString none;
};

// With `searchAgain` the fax layer looks for its devices again first.
using FaxDeviceLister = std::function<FaxDeviceList(bool searchAgain)>;

// Installs the lister; an empty one means no fax devices.
void SetFaxDeviceLister(FaxDeviceLister lister);
FaxDeviceList FaxDevices(bool searchAgain);

} // namespace settings
