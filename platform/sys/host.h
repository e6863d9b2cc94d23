#pragma once
// Facts about this workstation.

#include <QString>

namespace sys {

// The computer name: the short host name in capitals.
QString computerName();

// Names the local time zone once for the whole process (when TZ is unset), so that converting
// times does not look the zone up again each time.
void settleTimeZone();

} // namespace sys
