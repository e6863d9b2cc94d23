#pragma once
// Return and Escape in a window that is not a dialog. Qt honours a default button only inside a
// QDialog; the system's other windows get the same keys through this one helper.

#include <initializer_list>

class QEvent;
class QKeyEvent;
class QPushButton;
class QWidget;

namespace mdlCommon {

// From now on, a Return (or Enter) that no control of the window takes for itself presses the
// push button that has the focus, else the window's default button: its visible, enabled push
// button marked default (QPushButton::setDefault, which may move from button to button as the
// window goes along). Escape presses `cancelButton` (the button that ends or cancels the window)
// while it is visible and enabled; a window without one that `escapeCloses` is closed by Escape
// as by its close box. A multi-line box, a grid being edited or an open list keeps its keys. A
// QDialog has Return and its own Escape (which closes it): there only a cancel button is
// installed, so that Escape runs what the button does. The helper lives as long as the window.
void UseDialogKeys(QWidget* window, QPushButton* cancelButton = nullptr, bool escapeCloses = false);

// Return or Enter, on the main keys or the keypad, alone or with Shift (which a multi-line box takes
// for a line break): in a box that holds one entry, the key that presses the default button.
bool IsEntryReturn(const QKeyEvent& key);
// Return or Enter with any modifiers: a box that holds one entry takes none of them as a line break.
bool IsReturnKey(const QKeyEvent& key);

// Tab reaches the option buttons of `group` (its direct children) on the checked one only, as it is
// checked now and whenever another is checked; the arrow keys move among them.
void TabToCheckedOption(QWidget* group);

// From now on, in every window of the program: an Alt letter that no control takes (the letter of a
// disabled button, or of no control at all) is dropped, never typed into the box that has the
// focus; and Tab, Shift+Tab and Ctrl+Tab leave a grid for the window's next or previous control
// (also from a cell being edited, whose edit is kept), while the arrow keys move within it.
// Installed once per program, with its GUI application.
void UseProgramKeys();

// True when `e` is the focus leaving `box` for another control of its window, the one moment a check
// of the box's text runs (and may open a box of its own): not when the window loses activation or a
// popup opens over it, and not when the box goes out of sight because its window (or the part that
// holds it) is being hidden or closed. A box opened in the middle of a close would run over a window
// that is going; what was typed there goes with it. A box on a page of tabs left for another page
// is left for another control: its window stays, and so does what was typed.
bool LeftForAnotherControl(const QWidget* box, const QEvent* e);
// LeftForAnotherControl, and the control that takes the focus is neither the window's button that
// ends it without acting (`end`: a press of the mouse gives it the focus before it acts, and a box
// then would take the press, so that the window could never be ended while the box's text is
// refused) nor one of another window.
bool LeftForACheck(const QWidget* box, const QEvent* e, const QWidget* end);

// Tab visits the controls in this order (the window's order: top to bottom, left to right).
void SetTabOrder(std::initializer_list<QWidget*> controls);

} // namespace mdlCommon
