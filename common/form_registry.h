#pragma once
// Windows created by name: each subsystem registers the windows it brings, and menus, commands
// and ShowInstance create them through here. A name that nobody registered is no window of the
// program.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace mdlCommon {

using FormFactory = std::function<QWidget*()>;

void RegisterForm(const QString& name, FormFactory factory);
bool IsFormRegistered(const QString& name);
// Takes a name out of the registry again (tests that need a window to be missing).
void UnregisterForm(const QString& name);
// The names registered so far, sorted.
QStringList RegisteredFormNames();
// A new window of that name (not shown); nullptr for an unknown name, and for a window that
// refused to open (it has said why in a box). The control that has the
// focus now is the window's opener: when the window closes (or hides) while it has the focus,
// the focus goes back to that control, or, where it is gone, to the opener of its own window,
// and so on; unless the window handed over to another it opened, which then keeps the focus.
QWidget* CreateForm(const QString& name);
// Creates the window registered under `name` and shows it modally, returning once it has closed
// (a dialog through exec, any other window application-modal until it is gone). A window that
// comes without a parent becomes a window of its own over `owner`. Throws RunError 438 for a name
// nobody registered.
void ShowModalByName(const QString& name, QWidget* owner = nullptr);

} // namespace mdlCommon

namespace mdlQuorva {

// Creates one more instance of the named window and shows it modelessly. An unknown name shows
// the error box and gives nullptr.
QWidget* ShowInstance(const QString& formName);

} // namespace mdlQuorva
