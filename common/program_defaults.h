#pragma once
// The scan, drawing, label, fax, output and header options of this workstation's local settings
// file, read into the process-wide variables.

namespace mdlCommon {

// Reads every option of the local settings file into its variable, in a fixed order. A number
// outside its type shows the error box naming its key; that variable keeps its value and the
// keys after it are still read.
void GetDefaultsFromQuorvaINI();

} // namespace mdlCommon
