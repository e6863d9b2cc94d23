#pragma once
// Start-up of the main program.

#include <QString>

namespace mdlQuorva {

// Reads the command line (the trace switch) and starts the program. Returns true when the main
// window was shown and the program runs on; false when it is to end.
bool Main(const QString& commandLine);

// Loads or reloads the whole configuration, checks the program against the data version, and
// makes sure the main window is loaded. True when the settings and the Options row were read and
// the data is not older than the program. Closes the database connection on every normal path.
bool GetInfo();

// Rebuilds the embedded database file (the "&Repair the Database" command). True when the
// rebuilt file took the database's place.
bool CompactData();

// The settings dialog lists the fax layer's devices, or says why there are none.
void InstallFaxDeviceLister();

} // namespace mdlQuorva
