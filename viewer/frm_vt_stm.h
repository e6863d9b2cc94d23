#pragma once
// "Text Properties": the stamp the viewer puts on a page, either lines of text in a chosen font,
// or a picture from an image file; overlaid on the page or replacing it inside the stamp's area.

#include "viewer/frm_vt_tool.h"

#include <QFont>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class frmVTStm : public viewer::ToolDialog {
    Q_OBJECT
public:
    frmVTStm(mdlCommon::ChildFrame& frame, QWidget* owner);

    QGroupBox* const frmType;
    QRadioButton* const optText;
    QRadioButton* const optImage;
    QCheckBox* const cbStampOvl;
    QGroupBox* const frmText;
    QLabel* const lblText;
    QPlainTextEdit* const txtStampText;
    QLabel* const lblFont;
    QLineEdit* const txtFont;
    QPushButton* const cmdFont;
    QCheckBox* const cbStampCenter;
    QGroupBox* const frmImage;
    QLabel* const lblImageName;
    QLineEdit* const txtImageName;
    QPushButton* const cmdImageName;

    // "Arial 24point Bold ": face, size, "point ", then "Bold " and "Italic " as they apply; no
    // size while none is chosen (0).
    static QString FontDescription(const QString& face, double size, bool bold, bool italic);

public Q_SLOTS:
    void ShowText();
    void ShowImage();
    void cmdFont_Click();
    void cmdImageName_Click();

private:
    void fill() override;
    void store() override;
    void enableModes(bool text);
};
