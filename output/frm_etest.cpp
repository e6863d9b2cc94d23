// The e-mail settings test.

#include "output/frm_etest.h"
#include "output/form_controls.h"
#include "output/frm_common.h"
#include "common/busy_guard.h"
#include "common/dates.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace mdlCommon;
using output::Place;
using output::px;

namespace {

// Left, top, width and height in twips, one row every 360. The names repeat the object names given
// to named() in the constructor, so a renamed control must change here too. The status box sets
// the window size: 120 + 5535 plus a margin of 120 is kWidth 5775, and 2100 + 975 + 120 is kHeight
// 3195.
const Place kPlaces[] = {
    {"lblFName", 120, 120, 1935, 255},    {"txtFName", 2160, 120, 3495, 285},
    {"lblFAddress", 120, 480, 1935, 255}, {"txtFAddress", 2160, 480, 3495, 285},
    {"lblTName", 120, 840, 1935, 255},    {"txtTName", 2160, 840, 3495, 285},
    {"lblTAddress", 120, 1200, 1935, 255}, {"txtTAddress", 2160, 1200, 3495, 285},
    {"cmdSend", 2280, 1620, 1215, 375},   {"txtStatus", 120, 2100, 5535, 975},
};
constexpr int kWidth = 5775;   // twips
constexpr int kHeight = 3195;

// The addresses the test offers next time.
std::vector<output::Remembered> remembered(const frmEtest& f)
{
    // Form_Load and Form_Unload both use this list, so a box is saved under the key it is read
    // from.
    return {{"Email", "TestFromName", f.txtFName},
            {"Email", "TestFromAddress", f.txtFAddress},
            {"Email", "TestToName", f.txtTName},
            {"Email", "TestToAddress", f.txtTAddress}};
}

} // namespace

frmEtest::frmEtest(QWidget* owner)
    : output::UnloadingDialog(owner),
      lblFName(named<QLabel>(this, "lblFName", "From Name:")),
      txtFName(named<QLineEdit>(this, "txtFName")),
      lblFAddress(named<QLabel>(this, "lblFAddress", "From Email Address:")),
      txtFAddress(named<QLineEdit>(this, "txtFAddress")),
      lblTName(named<QLabel>(this, "lblTName", "To Name:")),
      txtTName(named<QLineEdit>(this, "txtTName")),
      lblTAddress(named<QLabel>(this, "lblTAddress", "To Email Address:")),
      txtTAddress(named<QLineEdit>(this, "txtTAddress")),
      cmdSend(named<QPushButton>(this, "cmdSend", "&Send")),
      txtStatus(named<QPlainTextEdit>(this, "txtStatus"))
{
    setObjectName("frmEtest");
    setWindowTitle("Test Email Settings");
    output::PlaceControls(this, kPlaces, int(std::size(kPlaces)));
    txtStatus->setReadOnly(true);
    cmdSend->setAutoDefault(false);   // Return in a box sends nothing: the window has no default button
    setFixedSize(px(kWidth), px(kHeight));
    connect(cmdSend, &QPushButton::clicked, this, &frmEtest::cmdSend_Click);
    // Comes last because remembered() hands out the box pointers, which must be set by then.
    Form_Load();
}

QString frmEtest::TestSubject()
{
    // One clock reading serves both parts; two readings around midnight could join the old date to
    // a time of 00:00:00.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    return "Test Message from Quorva - " + locale.toString(now.date(), ShortDateFormat()) + " " +
           locale.toString(now.time(), LongTimeFormat());
}

void frmEtest::Form_Load()
{
    Procedure p("Form_Load", {objectName()});
    p.run([&] {
        output::LoadRemembered(remembered(*this));
    });
}

bool frmEtest::useClient() const
{
    // findChild searches the owner's children at every depth. Without an owner or without that box
    // the search falls through to the saved setting.
    if (const QWidget* owner = parentWidget())
        if (const auto* box = owner->findChild<QCheckBox*>("chkEmailClient"))
            return box->isChecked();
    return IsTrue(GetIni(g.IniFile, "Email", "EmailClient"));
}

void frmEtest::cmdSend_Click()
{
    // Held until the method returns; a click that finds the guard refused ends here without
    // sending.
    BusyGuard busy(this);
    if (!busy)
        return;
    Procedure p("cmdSend_Click", {objectName()});
    p.run([&] {
        const QString subject = TestSubject();
        // Handed to either sender and read afterwards: the text shown and the choice of box to
        // focus both come from it.
        QString status;
        if (useClient()) {
            bool silent = false;
            frmCommon::UseClient(subject,
                                 "This is a test message from Quorva to determine if the default email client works.",
                                 silent, txtTAddress->text(), txtTName->text(), QStringList(), status);
        } else {
            frmCommon::UseServer(subject,
                                 "This is a test message from Quorva to determine if the Email settings are correct.",
                                 txtTAddress->text(), txtTName->text(), QStringList(), txtFAddress->text(),
                                 txtFName->text(), status);
        }
        // line breaks of the box text shown as lines (a CR LF pair is one break)
        txtStatus->setPlainText(QString(status).replace("\r\n", "\n"));
        // Gets the status as the sender left it; the line-break replacement above worked on a
        // copy.
        frmCommon::FocusRefusedBox(status, txtTAddress, nullptr, txtFAddress);
    });
}

void frmEtest::Form_Deactivate()
{
    // The test stays in front of the program's other windows until it is closed.
    if (isVisible())
        raise();
}

void frmEtest::changeEvent(QEvent* e)
{
    // The event comes on gaining activation as well as on losing it; only the loss counts.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        Form_Deactivate();
    QDialog::changeEvent(e);
}

void frmEtest::Form_Unload()
{
    // The addresses are saved whether or not a test was sent.
    Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        output::SaveRemembered(remembered(*this));
    });
}

