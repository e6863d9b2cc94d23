#pragma once
// The capture windows of the main program, registered by name (mdlCommon::RegisterForm) so that
// the frame's menus and toolbar can open them. Each window is created inside `frame`, which must
// outlive the registration (a window asked for after the frame is gone is not created).

namespace mdlCommon {
class ChildFrame;
}

namespace capture {

void RegisterForms(mdlCommon::ChildFrame& frame);

} // namespace capture
