#pragma once
// "Rectangle Properties": the border width of the rectangles the viewer draws, whether they are
// filled, and whether they are black or white.

#include "viewer/frm_vt_tool.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class frmVTRec : public viewer::ToolDialog {
    Q_OBJECT
public:
    frmVTRec(mdlCommon::ChildFrame& frame, QWidget* owner);

    QCheckBox* const chkFill;
    QCheckBox* const chkBlack;
    QLineEdit* const txtRecWidth;
    QLabel* const lblRecWidth;

private:
    void fill() override;
    void store() override;
};
