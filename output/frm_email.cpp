// The e-mail dialog: its controls, load and close.

#include "output/frm_email.h"
#include "output/pages_box.h"
#include "output/form_controls.h"
#include "common/child_frame.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace mdlCommon;
using output::Place;
using output::px;

namespace quorva {
namespace {

// The header column's boxes end at 8280 + 2895 = 11175, which leaves 225 twips at the right edge;
// a wider box there needs a wider window.
constexpr int kWidth = 11400;          // twips, with the header column
// The status line takes the lowest 285 twips, from 4920 down, so the rows and buttons have to end
// above that.
constexpr int kHeight = 5205;
constexpr int kField = 1680;           // left column: labels at 120, fields here
// The left column's boxes end at 1680 + 4815 = 6495, so this start keeps a gap of 225 twips
// between the columns.
constexpr int kHeaderLabel = 6720;     // header column
constexpr int kHeaderField = 8280;

// Left, top, width and height in twips. The name is the only link between a row and its control,
// so it must equal the object name the control was created with. One-line rows step by 360; the
// message box ends at 2280 + 1335 = 3615, just above the pages row at 3720.
const Place kPlaces[] = {
    {"lblTo", 120, 120, 1545, 255},          {"txtTo", kField, 120, 4815, 285},
    {"lblNo", 120, 480, 1545, 255},          {"txtToAddress", kField, 480, 4815, 285},
    {"lblComp", 120, 840, 1545, 255},        {"txtComp", kField, 840, 4815, 285},
    {"lblFrom", 120, 1200, 1545, 255},       {"txtFrom", kField, 1200, 4815, 285},
    {"lblFromAddress", 120, 1560, 1545, 255}, {"txtFromAddress", kField, 1560, 4815, 285},
    {"lblSubject", 120, 1920, 1545, 255},    {"txtSubject", kField, 1920, 4815, 285},
    {"lblMessage", 120, 2280, 1545, 255},    {"txtMessage", kField, 2280, 4815, 1335},
    {"lblPages", 120, 3720, 1545, 255},      {"txtPages", kField, 3720, 1815, 285},
    {"lblAnnotate", 120, 4080, 1545, 255},   {"chkAnnotate", kField, 4080, 255, 255},
    {"lblPDF", 2520, 4080, 1215, 255},       {"chkPDF", 3720, 4080, 255, 255},

    {"lblOrder", kHeaderLabel, 120, 1545, 255},      {"txtOrder", kHeaderField, 120, 2895, 285},
    {"lblCustPO", kHeaderLabel, 480, 1545, 255},     {"txtCustPO", kHeaderField, 480, 2895, 285},
    {"lblInvoice", kHeaderLabel, 840, 1545, 255},    {"txtInvoice", kHeaderField, 840, 2895, 285},
    {"lblLineNum", kHeaderLabel, 1200, 1545, 255},   {"txtLineNum", kHeaderField, 1200, 2895, 285},
    {"lblPartDescription", kHeaderLabel, 1560, 1545, 255}, {"txtPartDesc", kHeaderField, 1560, 2895, 285},
    {"lblQuantity", kHeaderLabel, 1920, 1545, 255},  {"txtQuantity", kHeaderField, 1920, 2895, 285},
    {"lblHeat", kHeaderLabel, 2280, 1545, 255},      {"txtHeat", kHeaderField, 2280, 2895, 285},
    {"lblTag", kHeaderLabel, 2640, 1545, 255},       {"txtTag", kHeaderField, 2640, 2895, 285},

    {"txtStatus", 0, kHeight - 285, kWidth, 285},
};

// The recipient, sender and subject the dialog offers next time.
std::vector<output::Remembered> remembered(const frmEmail& f)
{
    // Loading and saving share this one table, so a box is read from the same key it was written
    // to. The contact list writes the three "To" keys itself when it hands back a recipient;
    // renaming one here alone would lose that value.
    return {{"Email", "To Name", f.txtTo},          {"Email", "To Address", f.txtToAddress},
            {"Email", "To Company", f.txtComp},     {"Email", "From Name", f.txtFrom},
            {"Email", "From Address", f.txtFromAddress}, {"Email", "Subject", f.txtSubject}};
}

} // namespace

// The base classes are built first, so the header and queue controls already exist when the body
// lays out the dialog.
frmEmail::frmEmail(ChildFrame* frame, QWidget* parent)
    : output::UnloadingDialog(parent),
      HeaderFields(this, AddresseeCompany, "lblPartDescription"),
      QueueControls(this, "Email"),
      lblNo(named<QLabel>(this, "lblNo", "Email Address:")),
      txtToAddress(named<QLineEdit>(this, "txtToAddress")),
      lblFromAddress(named<QLabel>(this, "lblFromAddress", "From Address:")),
      txtFromAddress(named<QLineEdit>(this, "txtFromAddress")),
      lblSubject(named<QLabel>(this, "lblSubject", "Subject:")),
      txtSubject(named<QLineEdit>(this, "txtSubject")),
      lblPDF(named<QLabel>(this, "lblPDF", "Send as PDF:")),
      chkPDF(named<QCheckBox>(this, "chkPDF")),
      cmdEmail(named<QPushButton>(this, "cmdEmail", "E&mail")),
      m_frame(frame)
{
    // Set before Form_Load, whose Procedure entry reports this name.
    setObjectName("frmEmail");
    setWindowTitle("Email Test Report");
    // Layout comes before loading: it fixes the window's size, which Form_Load relies on when it
    // has the frame center the dialog.
    buildLayout();
    Form_Load();
}

void frmEmail::buildLayout()
{
    output::PlaceControls(this, kPlaces, int(std::size(kPlaces)));
    PlaceButtons(cmdEmail, 4440);
    txtToAddress->setToolTip("Email address of person to send to");
    txtFromAddress->setToolTip("Email address of person sending the email");
    txtSubject->setToolTip("Subject of the email");
    cmdEmail->setToolTip("Email the current and queued test reports");
    txtStatus->setStyleSheet("background-color: lightgrey;");
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter typed in a line
    // box could then press one, sending the mail or clearing the queue by accident.
    for (QPushButton* b : {cmdEmail, cmdFind, cmdQueue, cmdClear, cmdCancel})
        b->setAutoDefault(false);
    // The recipient, sender and subject boxes select their whole text when they get the focus.
    for (QLineEdit* box : {txtTo, txtToAddress, txtComp, txtFrom, txtFromAddress, txtSubject})
        box->installEventFilter(this);
    // This box shares the filter but takes its other branch: its text is checked on leaving
    // instead of selected on entry.
    txtPages->installEventFilter(this);
    setFixedSize(px(kWidth), px(kHeight));
    TabInOrder({txtTo, txtToAddress, txtComp, txtFrom, txtFromAddress, txtSubject, txtMessage, txtPages, chkAnnotate, chkPDF},
               *this, cmdEmail);

    connect(cmdEmail, &QPushButton::clicked, this, &frmEmail::cmdEmail_Click);
    connect(cmdQueue, &QPushButton::clicked, this, &frmEmail::cmdQueue_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmEmail::cmdClear_Click);
    // Find closes this dialog; the chosen recipient comes back through the [Email] keys, read when
    // a new one loads.
    connect(cmdFind, &QPushButton::clicked, this, &frmEmail::cmdFind_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmEmail::cmdCancel_Click);
}

void frmEmail::Form_Load()
{
    Procedure p("Form_Load", {objectName()});
    p.run([&] {
        OfferHeaderColumn(this, txtStatus);
        output::LoadRemembered(remembered(*this));
        LoadQueue(m_files, m_messages);
        // The box starts from the shared value, not the settings file. AddImageToQueue copies the
        // box back into it, and restoreChoices resets it from [Info].
        chkPDF->setChecked(g.PDF);
        // Without a frame or a calling form the dialog is simply not centered.
        if (m_frame && g.CallingForm)
            m_frame->CenterMe(this);
    });
}

// Runs after a send attempt, before its result is looked at, and again at close, so a failed send
// still keeps the typed recipient and subject.
void frmEmail::saveFields()
{
    output::SaveRemembered(remembered(*this));
}

// Only the remembered fields are written here. The working lists are not, so a document added to
// them without Queue is gone once the dialog closes.
void frmEmail::Form_Unload()
{
    Procedure p("Form_Unload", {objectName()});
    p.run([&] { saveFields(); });
}

} // namespace quorva
