#pragma once
// Start-up of the main program.

#include <QString>

namespace mdlQuorva {

// Reads the command line (the trace switch) and starts the program. Returns true when the main
// window was shown and the program runs on; false when it is to end.
bool Main(const QString& commandLine);

} // namespace mdlQuorva
