#pragma once
// The import windows, registered under their names for the main window's File menu.

namespace mdlCommon {
class ChildFrame;
}

namespace batch {

// "frmImport" and "frmImportTif": top-level windows of their own, one of each at a time (a
// second opening brings the open one up).
void RegisterImportForms(mdlCommon::ChildFrame& frame);

} // namespace batch
