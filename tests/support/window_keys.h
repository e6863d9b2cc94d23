#pragma once
// The keyboard of a window as a whole: letters (Alt+letter, and the letters of an open menu) that
// two of its controls or two items of one menu share, and the order Tab walks its controls in.

#include <QStringList>

class QWidget;

// One line for each two controls of the window that take the same letter, and for each two items
// of one of its menus (its menu bar's, its controls' and its pop-up menus) that do, in the form
//   frmBatch.cmdClear "Clear &All" and frmBatch.cmdCancel "&Cancel" take Alt+C
// Controls are buttons, check boxes, option buttons, labels with a buddy, frames, tabs and the
// titles of the window's own menu bar, shown or not (a hidden one may show later); two controls on
// different pages of one tab control or stack never show together and may share a letter, and the
// items of one numbered list in a menu (one name: "&1" .. "1&1") take their last digits in turn.
QStringList LetterClashes(const QWidget* window);

// One line for each step of Tab through the window's controls that goes back up or to the left
// (window coordinates) where the window reads on, in the form
//   frmExport: Tab goes from cmdCancel (250,300) back to txtDir (10,40)
// Controls side by side in one row (they overlap in height) are read from left to right; a column
// of controls (they overlap in width) from top to bottom; Tab may move on to the next column to the
// right, up to its top. Tab goes round, so its walk is read from the control where it has the fewest
// steps back, and its step from the last control to the first is not one. A group of option buttons
// is reached on its checked choice only: one line for each other choice Tab reaches, in the form
//   frmList: Tab reaches optHeat while optDate is the checked choice
QStringList TabOrderFaults(const QWidget* window);

// One line for each key of Tab (Tab, Shift+Tab, Ctrl+Tab, Ctrl+Shift+Tab) that, pressed on a grid
// of the window (a table, tree or list as the window shows it now) that has the focus, keeps the
// focus inside the grid or loses it, and for Ctrl+Tab that does not go where Tab goes, in the form
//   frmUpdate: Tab stays in grdFields
// The window is the active window.
QStringList GridTabFaults(QWidget* window);
