#pragma once
// Whether a window's captions can be read whole: every visible label, push button, check box,
// option button and frame (group box) whose text does not fit its control in the control's own
// font and style. The windows place their controls in twips, so a wider font than the one they
// were laid out for cuts their captions off on the right or at the bottom.

#include <QStringList>

class QMenuBar;
class QWidget;

// One line for each caption that does not fit, in the form
//   frmExport.lblExclude "Exclude Originals:" needs 112 x 15 px, has 106 x 19
// and nothing when all fit. Controls hidden in the window's present state are not looked at.
QStringList ClippedCaptions(const QWidget* window);

// One line for each visible control of the window that reaches beyond the control it lies in
// (the window, a frame, a tab's page: cut off at its edge), in the form
//   frmBarcode.fraControls 56,276 305x105 beyond 664x365
QStringList ControlsOutside(const QWidget* window);

// The names of the window's controls that take the focus by Tab, in the order Tab visits them
// when all are shown and enabled.
QStringList TabStops(const QWidget* window);

// One line for each control of the window whose mnemonic (Alt+letter) is also that of a visible
// menu of `bar`: buttons, check boxes, option buttons, labels with a buddy, frames and tabs, shown
// or not (a hidden one may show later), in the form
//   frmScan.cmdCancel "&End" takes Alt+E of the menu "&Edit"
QStringList MnemonicClashes(const QWidget* window, const QMenuBar* bar);

// The window's title, when its title bar cannot show it whole: the title in the desktop's title
// font (bold, and at least the 10 points a desktop's title bar takes) beside the icon and
// the buttons of its title bar (a child's window in a workspace, else the window itself), unless
// the window reaches the right edge of its workspace (or is as wide as the screen), in the form
//   frmSelect title "Print, View, ..." needs 371 px, has 330
QStringList ClippedTitle(const QWidget* window);

// The texts of the window's grids that their columns cut: header captions and the texts of the
// cells, in the form
//   frmInfo.grdMsg column 1 "From Company" needs 84 px, has 80
QStringList ClippedGridTexts(const QWidget* window);

// ClippedCaptions, ClippedGridTexts and (for a shown window) ControlsOutside of the window with each page of each of its tab controls
// shown in turn (a page not shown is not looked at otherwise); the tabs are left as they were.
QStringList ClippedOnEveryTab(QWidget* window);
