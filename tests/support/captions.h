#pragma once
// Whether a window's captions can be read whole: every visible label, push button, check box,
// option button and frame (group box) whose text does not fit its control in the control's own
// font and style. The windows place their controls in twips, so a wider font than the one they
// were laid out for cuts their captions off on the right or at the bottom.

#include <QStringList>

class QWidget;

// One line for each caption that does not fit, in the form
//   frmExport.lblExclude "Exclude Originals:" needs 112 x 15 px, has 106 x 19
// and nothing when all fit. Controls hidden in the window's present state are not looked at.
QStringList ClippedCaptions(const QWidget* window);

// One line for each visible control of the window that reaches beyond the window's own area
// (cut off at its edge), in the form
//   frmBarcode.fraControls 56,276 305x105 beyond 664x365
QStringList ControlsOutside(const QWidget* window);

// The names of the window's controls that take the focus by Tab, in the order Tab visits them
// when all are shown and enabled.
QStringList TabStops(const QWidget* window);
