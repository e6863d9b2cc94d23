#pragma once
// Facts about this workstation.

#include <QString>

namespace sys {

// The computer name: the short host name in capitals.
QString computerName();

} // namespace sys
