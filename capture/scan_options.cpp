/*
 * Sets up and fills the size, resolution and brightness controls through pointers the window
 * passes in, keeping no state here. Layout and ranges are fixed, while captions and the chosen
 * resolution come from the process settings. Brightness text becomes a number before it is shown
 * in box and bar together.
 */
#include "capture/scan_options.h"
#include "common/window_keys.h"
#include "common/controls.h"
#include "common/form_routines.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>

using namespace mdlCommon;

namespace capture {

qint16 BrightnessOf(const QString& text)
{
    // Limited before it is rounded, so the cast to qint16 cannot overflow: 5000 becomes 1000, and
    // 2.5 becomes 2.
    const double value = std::clamp(LeadingNumber(text), -1000.0, 1000.0);
    return qint16(RoundHalfEven(value));
}

void SetUpOptionBoxes(const ScanOptionControls& c, int sizeLeft, int resolutionLeft, int brightLeft, int top)
{
    c.frmSize->setTitle("Image S&ize");
    c.frmSize->setToolTip("Select size of the MTR");
    PlaceTwips(c.frmSize, sizeLeft, top, 1215, 1095);
    c.optLetter->setText("Letter");
    c.optLegal->setText("Legal");
    c.optA4->setText("A4");
    PlaceTwips(c.optLetter, 120, 240, 975, 255);
    PlaceTwips(c.optLegal, 120, 480, 975, 255);
    PlaceTwips(c.optA4, 120, 720, 975, 255);

    c.frmResolution->setTitle("&Resolution");
    c.frmResolution->setToolTip("Select the resolution of final image");
    PlaceTwips(c.frmResolution, resolutionLeft, top, 1215, 1095);
    PlaceTwips(c.opt200, 120, 240, 975, 255);
    PlaceTwips(c.opt300, 120, 480, 975, 255);

    c.frmBright->setTitle("&Brightness");
    c.frmBright->setToolTip("Select the brightness, -1000 (black) to 1000 (white)");
    PlaceTwips(c.frmBright, brightLeft, top, 1335, 1095);
    PlaceTwips(c.txtBright, 120, 360, 1095, 285);
    PlaceTwips(c.hsbBright, 120, 720, 1095, 255);
    SetUpBrightnessBar(c.hsbBright);
    mdlCommon::TabToCheckedOption(c.frmSize);
    mdlCommon::TabToCheckedOption(c.frmResolution);
}

void SetUpBrightnessBar(QScrollBar* bar)
{
    bar->setOrientation(Qt::Horizontal);
    // The same limits as in BrightnessOf, so the bar cuts off no value that comes from there.
    bar->setRange(-1000, 1000);
    bar->setSingleStep(10);
    bar->setPageStep(100);
}

void LoadResolution(QRadioButton* opt200, QRadioButton* opt300)
{
    opt200->setText(g.LowDPI + "dpi");
    opt300->setText(g.HighDPI + "dpi");
    (IsTrue(GetIni(g.IniFile, "Info", "300dpi")) ? opt300 : opt200)->setChecked(true);
}

void ShowBrightness(QLineEdit* txtBright, QScrollBar* hsbBright, qint16 brightness)
{
    txtBright->setText(QString::number(brightness));
    // Blocks the bar's signals until the function returns; the text box is not blocked and still
    // reports its change.
    const QSignalBlocker quiet(hsbBright);
    hsbBright->setValue(brightness);
}

} // namespace capture
