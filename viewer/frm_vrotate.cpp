// The custom rotation dialog: the text box and the scroll bar keep the angle in step; the result
// is worked out from the text present when the dialog closes.

#include "viewer/frm_vrotate.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/numbers.h"
#include "common/process_state.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

using mdlCommon::named;
using mdlCommon::PlaceTwips;

namespace {

QString AngleText(double hundredths) { return QString::number(hundredths / 100, 'f', 1); }

} // namespace

frmVRotate::frmVRotate(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      frmBright(named<QGroupBox>(this, "frmBright")),
      txtAngle(named<QLineEdit>(frmBright, "txtAngle")),
      hsbAngle(new QScrollBar(Qt::Horizontal, frmBright)),
      frmDirection(named<QGroupBox>(this, "frmDirection")),
      optClockwise(named<QRadioButton>(frmDirection, "optClockwise")),
      optCounterClockwise(named<QRadioButton>(frmDirection, "optCounterClockwise")),
      cmdOK(named<QPushButton>(this, "cmdOK")),
      cmdCancel(named<QPushButton>(this, "cmdCancel"))
{
    setObjectName("frmVRotate");
    setWindowTitle("Custom Rotation");
    setModal(true);
    setFixedSize(3150 / 15, 1860 / 15);
    hsbAngle->setObjectName("hsbAngle");
    PlaceTwips(frmBright, 90, 90, 2985, 615);
    frmBright->setTitle("&Angle");
    PlaceTwips(txtAngle, 180, 240, 735, 285);
    txtAngle->setStyleSheet("QLineEdit { background: white; color: black; }");
    PlaceTwips(hsbAngle, 1020, 240, 1875, 255);
    // The bar counts tenths of a degree, so a single step of 10 is 1 degree and a page step of 50
    // is 5 degrees.
    hsbAngle->setRange(0, 3600);
    hsbAngle->setSingleStep(10);
    hsbAngle->setPageStep(50);
    PlaceTwips(frmDirection, 90, 750, 2985, 615);
    frmDirection->setTitle("&Direction");
    PlaceTwips(optClockwise, 120, 240, 1035, 255);
    optClockwise->setText("Clockwise");
    PlaceTwips(optCounterClockwise, 1230, 240, 1665, 255);
    optCounterClockwise->setText("Counter-clockwise");
    PlaceTwips(cmdOK, 330, 1440, 1215, 375);
    cmdOK->setText("&OK");
    PlaceTwips(cmdCancel, 1650, 1440, 1215, 375);
    cmdCancel->setText("&Cancel");
    // neither button answers Return by itself
    cmdOK->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);

    connect(hsbAngle, &QScrollBar::valueChanged, this, &frmVRotate::hsbAngle_Change);
    connect(cmdOK, &QPushButton::clicked, this, &frmVRotate::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmVRotate::cmdCancel_Click);
    txtAngle->installEventFilter(this);

    // Form_Load
    txtAngle->setText("0.0");
    optClockwise->setChecked(true);
}

void frmVRotate::hsbAngle_Change(int value)
{
    Angle = value * 10.0;
    txtAngle->setText(AngleText(Angle));
}

// Leaving the text box puts its number within 0 to 360 and moves the scroll bar to it.
bool frmVRotate::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == txtAngle && e->type() == QEvent::FocusOut)
        txtAngle_Validate();
    return QDialog::eventFilter(watched, e);
}

void frmVRotate::txtAngle_Validate()
{
    if (m_validating)
        return;
    mdlCommon::Procedure p("txtAngle_Validate");
    const bool ok = p.run([&] {
        m_validating = true;
        Angle = mdlCommon::LeadingNumber(txtAngle->text()) * 100;
        // Written as a negated test so that NaN, which fails every comparison, becomes 0 along
        // with the negative numbers.
        if (!(Angle >= 0))
            Angle = 0;
        if (Angle > 36000)
            Angle = 36000;
        txtAngle->setText(AngleText(Angle));
        // A text of 12.34 gives Angle 1234 and bar position 123; if that moves the bar,
        // hsbAngle_Change() runs within this call and sets Angle to 1230.
        hsbAngle->setValue(int(mdlCommon::RoundHalfEven(Angle / 10)));
        m_validating = false;
    });
    // An error leaves the block before the flag is cleared; left set, it would make later
    // validations return at once.
    if (!ok)
        m_validating = false;
}

void frmVRotate::cmdOK_Click()
{
    // Brings the text into range before it is read: 400 becomes 360.0, which counts as no
    // rotation.
    txtAngle_Validate();
    done(Accepted);
}

void frmVRotate::cmdCancel_Click()
{
    txtAngle->setText("0");
    done(Rejected);
}

// The close box: no rotation, whatever was entered.
void frmVRotate::closeEvent(QCloseEvent* e)
{
    // QDialog::closeEvent() calls reject() on a visible dialog, and that leads to done(). Once the
    // result is stored, the text is left alone.
    if (!m_unloaded)
        txtAngle->setText("0");
    QDialog::closeEvent(e);
}

void frmVRotate::reject()
{
    if (!m_unloaded)
        txtAngle->setText("0");
    QDialog::reject();
}

void frmVRotate::done(int result)
{
    if (!m_unloaded) {
        // Set before the result is worked out, so that a further closing call does not work it out
        // again.
        m_unloaded = true;
        Form_Unload();
    }
    QDialog::done(result);
}

// A number too large for the result (a text that was never validated) gives the error box and no
// rotation.
void frmVRotate::Form_Unload()
{
    g.CustomRotation = 0;
    mdlCommon::Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        const double v = mdlCommon::LeadingNumber(txtAngle->text());
        // Clockwise 90 becomes 36000 - 9000 = 27000, counter-clockwise 90 stays 9000. The next
        // line tests 0 and 360 apart, because clockwise 0 and counter-clockwise 360 would
        // otherwise give a full turn of 36000.
        const double turn = optClockwise->isChecked() ? 36000 - v * 100 : v * 100;
        g.CustomRotation = (v == 0 || v == 360) ? 0 : mdlCommon::ToInt32(turn);
    });
}
