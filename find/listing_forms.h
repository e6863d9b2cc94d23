#pragma once
// The export, mass update and listing windows, registered by name for the Find window's
// Export button and the main window's menus.

namespace mdlCommon {
class ChildFrame;
}

namespace find {

void RegisterListingForms(mdlCommon::ChildFrame& frame);

} // namespace find
