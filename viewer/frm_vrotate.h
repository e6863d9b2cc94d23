#pragma once
// "Custom Rotation": asks for the angle of the viewer's custom rotation, 0 to 360 degrees in
// tenths, and its direction. When it closes it leaves the result in CustomRotation (hundredths of
// a degree counter-clockwise; 0 for none: Cancel, the close box, or an angle of 0 or 360). The
// dialog itself turns nothing. The angle is shown and read with a decimal point.

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

class frmVRotate : public QDialog {
    Q_OBJECT
public:
    explicit frmVRotate(QWidget* owner = nullptr);

    QGroupBox* const frmBright;
    QLineEdit* const txtAngle;
    QScrollBar* const hsbAngle;
    QGroupBox* const frmDirection;
    QRadioButton* const optClockwise;
    QRadioButton* const optCounterClockwise;
    QPushButton* const cmdOK;
    QPushButton* const cmdCancel;

    double Angle = 0;   // hundredths of a degree, 0 to 36000

    // Every closing ends here, once: the result goes into CustomRotation.
    void done(int result) override;
    // Escape is the close box: no rotation.
    void reject() override;

public Q_SLOTS:
    void hsbAngle_Change(int value);
    void txtAngle_Validate();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Unload();
    bool m_validating = false;
    bool m_unloaded = false;
};
