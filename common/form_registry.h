#pragma once
// Windows created by name: each subsystem registers the windows it brings, and menus, commands
// and ShowInstance create them through here. A name that nobody registered is no window of the
// program.

#include <QString>
#include <functional>

class QWidget;

namespace mdlCommon {

using FormFactory = std::function<QWidget*()>;

void RegisterForm(const QString& name, FormFactory factory);
bool IsFormRegistered(const QString& name);
// Takes a name out of the registry again (tests that need a window to be missing).
void UnregisterForm(const QString& name);
// A new window of that name (not shown); nullptr for an unknown name.
QWidget* CreateForm(const QString& name);

} // namespace mdlCommon

namespace mdlQuorva {

// Creates one more instance of the named window and shows it modelessly. An unknown name shows
// the error box and gives nullptr.
QWidget* ShowInstance(const QString& formName);

} // namespace mdlQuorva
