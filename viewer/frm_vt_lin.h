#pragma once
// "Line Properties": the width of the lines the viewer draws.

#include "viewer/frm_vt_tool.h"

class QLabel;
class QLineEdit;

class frmVTLin : public viewer::ToolDialog {
    Q_OBJECT
public:
    frmVTLin(mdlCommon::ChildFrame& frame, QWidget* owner);

    QLineEdit* const txtLineWidth;
    QLabel* const lblLineWidth;

private:
    void fill() override;
    void store() override;
};
