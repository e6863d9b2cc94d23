// The common part of the drawing tools' settings dialogs, the width boxes, and their registration.

#include "viewer/frm_vt_tool.h"
#include "common/child_frame.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "viewer/frm_vt_lin.h"
#include "viewer/frm_vt_rec.h"
#include "viewer/frm_vt_stm.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <cmath>

namespace viewer {

// Sizes come at 15 twips to the pixel: 7200 by 6120 gives 480 by 408. The controls are not filled
// here, because fill() is pure virtual and the derived part does not exist yet; hence the separate
// Form_Load().
ToolDialog::ToolDialog(mdlCommon::ChildFrame& frame, QWidget* owner, const char* name, const QString& caption,
                       int widthTwips, int heightTwips)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::WindowStaysOnTopHint),
      m_frame(frame)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    setModal(true);
    setFixedSize(widthTwips / 15, heightTwips / 15);
}

void ToolDialog::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        // no button is the default: Return does not open the font or file dialog behind "..."
        const auto buttons = findChildren<QPushButton*>();
        for (QPushButton* b : buttons)
            b->setAutoDefault(false);
        fill();
        m_frame.CenterMe(this);
    });
}

void ToolDialog::done(int result)
{
    if (!m_unloaded) {
        // Set before storing, so that a second call of done() arriving while store() runs cannot
        // store again.
        m_unloaded = true;
        Form_Unload();
    }
    QDialog::done(result);
}

void ToolDialog::Form_Unload()
{
    mdlCommon::Procedure p("Form_Unload", {objectName()});
    p.run([&] { store(); });
}

// A dialog that loses the activation comes back to the front.
void ToolDialog::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    // The event comes both when activation is gained and when it is lost; isActiveWindow() picks
    // out the loss, and isVisible() leaves a hidden dialog alone.
    if (e->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) {
        mdlCommon::Procedure p("Form_Deactivate", {objectName()});
        p.run([&] { raise(); });
    }
}

qint16 ClampWidth(const QString& text)
{
    const double n = mdlCommon::RoundHalfEven(mdlCommon::LeadingNumber(text));
    // NaN needs its own test, since both comparisons would be false for it and it would reach the
    // cast. Examples: "2.5" gives 2, "3.5" gives 4, "250" gives 100, and an empty text gives 1.
    if (std::isnan(n) || n < 1)
        return 1;
    return n > 100 ? 100 : qint16(n);
}

void KeepWidthClamped(QLineEdit* box)
{
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
        const QString clamped = QString::number(ClampWidth(text));
        if (clamped != text) {
            // setText() would emit textChanged again; the blocker keeps the rewrite from calling
            // this handler a second time. Clearing the box shows 1 at once, and "007" becomes "7".
            const QSignalBlocker quiet(box);
            box->setText(clamped);
        }
    });
}

void PutDraw(const QString& key, const QString& value) { mdlCommon::PutIni(g.IniFile, "Draw", key, value); }
void PutDrawNumber(const QString& key, qint64 value) { PutDraw(key, QString::number(value)); }
void PutDrawFlag(const QString& key, bool value) { PutDraw(key, QString(value ? "True" : "False")); }

void RegisterToolForms(mdlCommon::ChildFrame& frame)
{
    // The frame is captured by reference and must outlive the registrations. g.CallingForm is read
    // at each opening, not now, so the owner is the calling window of that moment.
    mdlCommon::RegisterForm("frmVTLin", [&frame] { return new frmVTLin(frame, g.CallingForm); });
    mdlCommon::RegisterForm("frmVTRec", [&frame] { return new frmVTRec(frame, g.CallingForm); });
    mdlCommon::RegisterForm("frmVTStm", [&frame] { return new frmVTStm(frame, g.CallingForm); });
}

} // namespace viewer
