#pragma once
// The batch entry windows of the main program, registered by name (mdlCommon::RegisterForm) so
// that the frame's menus, toolbar and drops can open them. Each window is created inside `frame`,
// which must outlive the registration (a window asked for after the frame is gone is not created).

namespace mdlCommon {
class ChildFrame;
}

namespace batch {

void RegisterForms(mdlCommon::ChildFrame& frame);

} // namespace batch
