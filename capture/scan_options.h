#pragma once
// The scan choices the capture windows share: image size, resolution and brightness. Each window
// keeps its own controls (under the names frmSize/optLetter/optLegal/optA4, frmResolution/
// opt200/opt300, frmBright/txtBright/hsbBright); these routines set them up and fill them the
// same way wherever the windows agree.

#include <QtGlobal>

class QGroupBox;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class QString;

namespace capture {

// The brightness a text stands for: its leading number (0 for none), limited to -1000..1000 and
// rounded to the nearest whole number, a half to the even neighbour ("250xyz" -> 250,
// "5000" -> 1000, "abc" -> 0).
qint16 BrightnessOf(const QString& text);

struct ScanOptionControls {
    QGroupBox* frmSize;
    QRadioButton* optLetter;
    QRadioButton* optLegal;
    QRadioButton* optA4;
    QGroupBox* frmResolution;
    QRadioButton* opt200;
    QRadioButton* opt300;
    QGroupBox* frmBright;
    QLineEdit* txtBright;
    QScrollBar* hsbBright;
};

// Captions, tool tips and places of the three boxes standing side by side at `top` (twips), with
// their choices one below the other, as the scan and barcode windows show them.
void SetUpOptionBoxes(const ScanOptionControls& c, int sizeLeft, int resolutionLeft, int brightLeft, int top);

// The brightness scroll bar: horizontal, -1000 to 1000, steps of 10 and 100.
void SetUpBrightnessBar(QScrollBar* bar);

// The resolution captions from the low and high dpi settings, and the choice from [Info] 300dpi.
void LoadResolution(QRadioButton* opt200, QRadioButton* opt300);

// Shows `brightness` in the box and on the scroll bar (without the bar reporting a change).
void ShowBrightness(QLineEdit* txtBright, QScrollBar* hsbBright, qint16 brightness);

} // namespace capture
