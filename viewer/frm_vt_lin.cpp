// The line and rectangle settings dialogs.

#include "viewer/frm_vt_lin.h"
#include "common/controls.h"
#include "common/process_state.h"
#include "viewer/frm_vt_rec.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

using mdlCommon::named;
using mdlCommon::PlaceTwips;

// Builds two small dialogs on ToolDialog that edit the drawing settings shared in g: a width for
// lines, and a border width, fill and colour choice for rectangles. In each, fill() copies the
// settings from g into the controls and store() takes them back, then hands them on by name
// through the viewer::PutDraw functions. Widths pass through viewer::ClampWidth on the way into g.
frmVTLin::frmVTLin(mdlCommon::ChildFrame& frame, QWidget* owner)
    : ToolDialog(frame, owner, "frmVTLin", "Line Properties", 1980, 510),
      txtLineWidth(named<QLineEdit>(this, "txtLineWidth")),
      lblLineWidth(named<QLabel>(this, "lblLineWidth"))
{
    PlaceTwips(txtLineWidth, 120, 120, 615, 285);
    txtLineWidth->setToolTip("Enter width of line (1-100).");
    PlaceTwips(lblLineWidth, 840, 120, 975, 255);
    lblLineWidth->setText("Line Width");
    viewer::KeepWidthClamped(txtLineWidth);
    // Comes last because fill() writes through txtLineWidth, which has to exist by then.
    Form_Load();
}

void frmVTLin::fill() { txtLineWidth->setText(QString::number(g.LineWidth)); }

void frmVTLin::store()
{
    // The text is clamped here as well, so the stored width does not depend on the box having been
    // corrected first. The value put out below is the clamped one, not the raw text.
    g.LineWidth = viewer::ClampWidth(txtLineWidth->text());
    viewer::PutDrawNumber("LineWidth", g.LineWidth);
}

frmVTRec::frmVTRec(mdlCommon::ChildFrame& frame, QWidget* owner)
    : ToolDialog(frame, owner, "frmVTRec", "Rectangle Properties", 2835, 960),
      chkFill(named<QCheckBox>(this, "chkFill")),
      chkBlack(named<QCheckBox>(this, "chkBlack")),
      txtRecWidth(named<QLineEdit>(this, "txtRecWidth")),
      lblRecWidth(named<QLabel>(this, "lblRecWidth"))
{
    PlaceTwips(chkFill, 120, 120, 1335, 375);
    chkFill->setText("Fill Rectangle");
    chkFill->setToolTip("Check to fill the rectange with the black or white");
    PlaceTwips(chkBlack, 1800, 120, 855, 375);
    chkBlack->setText("Black");
    chkBlack->setToolTip("Check to draw rectangle in black");
    PlaceTwips(txtRecWidth, 120, 600, 615, 285);
    txtRecWidth->setToolTip("Enter width of rectangle border in pixels (1-100)");
    PlaceTwips(lblRecWidth, 840, 600, 1815, 255);
    lblRecWidth->setText("Rectangle Border Width");
    lblRecWidth->setToolTip("Enter the line width of the rectangle");
    viewer::KeepWidthClamped(txtRecWidth);
    Form_Load();
}

void frmVTRec::fill()
{
    txtRecWidth->setText(QString::number(g.RectangleWidth));
    chkFill->setChecked(g.RectangleFill);
    chkBlack->setChecked(g.RectangleBlack);
}

void frmVTRec::store()
{
    // All three settings reach g before the first one is handed on, so g already holds the
    // complete new set during those calls.
    g.RectangleWidth = viewer::ClampWidth(txtRecWidth->text());
    g.RectangleFill = chkFill->isChecked();
    // Taken whether or not the fill box is checked: the two flags are kept independently.
    g.RectangleBlack = chkBlack->isChecked();
    viewer::PutDrawNumber("RectangleWidth", g.RectangleWidth);
    viewer::PutDrawFlag("RectangleFill", g.RectangleFill);
    viewer::PutDrawFlag("RectangleBlack", g.RectangleBlack);
}
