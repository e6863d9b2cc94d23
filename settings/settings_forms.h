#pragma once
// The windows of the settings subsystem, registered by name for the program that shows them.

#include <functional>

namespace mdlCommon {
class ChildFrame;
}

namespace settings {

// Registers "frmSecure" and "frmInfo". `frame` gives the frame a new window reports its unloading to (asked
// each time a window is created); `reloadConfiguration` reloads the program's whole
// configuration after the settings were saved.
void RegisterForms(std::function<mdlCommon::ChildFrame*()> frame, std::function<void()> reloadConfiguration);

} // namespace settings
