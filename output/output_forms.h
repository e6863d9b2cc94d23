#pragma once
// The windows of the output subsystem that are opened by name: the e-mail dialog "frmEmail", the
// e-mail settings test "frmEtest" and the contact list "frmContactFM".

namespace mdlCommon { class ChildFrame; }

namespace output {

// Registers the windows' factories; `frame` (the program's frame, which must outlive the
// registry) is the frame the e-mail dialog centres itself in.
void RegisterForms(mdlCommon::ChildFrame& frame);

} // namespace output
