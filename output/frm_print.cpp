/*
 * Runs one print job for the document in CurImagePath, with or without a window. PrintOne checks
 * that the document is still there, has FormatWindow lay out the rows the settings call for, and
 * then either shows the dialog or goes straight to PrintImage. The Print button ends in the same
 * PrintImage, which reads the controls in both cases. Copies and the annotate choice travel on
 * through the global g. The dialog deletes itself through Unload, so it has to be created with
 * new.
 */
#include "output/frm_print.h"
#include "output/pages_box.h"
#include "output/frm_common.h"
#include "output/form_controls.h"
#include "common/busy_guard.h"
#include "common/child_frame.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/printers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/document_place.h"
#include "common/window_keys.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

using namespace mdlCommon;

namespace quorva {
namespace {

// The fields end at 1560 + 2895 = 4455, which leaves a right margin of 240.
constexpr int kWidth = 4695;      // twips
// The step between rows: the ninth header row stands at 120 + 8 * 360 = 3000.
constexpr int kRow = 360;
constexpr int kFieldLeft = 1560;

using output::Place;
using output::px;

// The designed place of every control.
const Place kPlaces[] = {
    {"lblComp", 120, 120, 1395, 255},     {"txtComp", kFieldLeft, 120, 2895, 285},
    {"lblOrder", 120, 480, 1395, 255},    {"txtOrder", kFieldLeft, 480, 2895, 285},
    {"lblCustPO", 120, 840, 1395, 255},   {"txtCustPO", kFieldLeft, 840, 2895, 285},
    {"lblInvoice", 120, 1200, 1395, 255}, {"txtInvoice", kFieldLeft, 1200, 2895, 285},
    {"lblLineNum", 120, 1560, 1395, 255}, {"txtLineNum", kFieldLeft, 1560, 2895, 285},
    {"lblPartDesc", 120, 1920, 1395, 255}, {"txtPartDesc", kFieldLeft, 1920, 2895, 285},
    {"lblQuantity", 120, 2280, 1395, 255}, {"txtQuantity", kFieldLeft, 2280, 2895, 285},
    {"lblHeat", 120, 2640, 1395, 255},    {"txtHeat", kFieldLeft, 2640, 2895, 285},
    {"lblTag", 120, 3000, 1395, 255},     {"txtTag", kFieldLeft, 3000, 2895, 285},
    {"lblPages", 120, 3360, 1395, 255},   {"txtPages", kFieldLeft, 3360, 2895, 285},
    {"lblCopies", 120, 3720, 1395, 255},  {"txtCopies", kFieldLeft, 3720, 615, 285},
    {"vsbCopies", 2175, 3720, 255, 285},  {"lblAnnotate", 120, 4080, 1395, 255},
    {"chkAnnotate", kFieldLeft, 4080, 255, 255},
    {"cmdPrint", 1560, 4440, 1215, 375},  {"cmdCancel", 2880, 4440, 1215, 375},
    {"txtPrintMsg", 0, 4920, kWidth - 90, 285},
};

} // namespace

// QDialog has to precede HeaderFields among the bases, because the header controls are given this
// window as their form. Creation order sets the starting tab order, so the header boxes come
// before pages and copies.
frmPrint::frmPrint(ChildFrame* frame, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      HeaderFields(this, CompanyAtTop),
      lblPages(named<QLabel>(this, "lblPages", "Pages:")),
      txtPages(named<QLineEdit>(this, "txtPages")),
      lblCopies(named<QLabel>(this, "lblCopies", "Number of copies:")),
      txtCopies(named<QLineEdit>(this, "txtCopies")),
      vsbCopies(named<QScrollBar>(this, "vsbCopies")),
      lblAnnotate(named<QLabel>(this, "lblAnnotate", "Annotate:")),
      chkAnnotate(named<QCheckBox>(this, "chkAnnotate")),
      cmdPrint(named<QPushButton>(this, "cmdPrint", "&Print")),
      cmdCancel(named<QPushButton>(this, "cmdCancel", "&Cancel")),
      txtPrintMsg(named<QLineEdit>(this, "txtPrintMsg")),
      m_frame(frame)
{
    setObjectName("frmPrint");
    setWindowTitle("Print");
    // Closing from the title bar deletes the dialog as well, without passing through Unload.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    txtPages->setToolTip("Pages to print separated by commas or blank for all.");
    txtCopies->setToolTip("Enter the number of copies to print.");
    cmdPrint->setToolTip("Print these test reports");
    cmdCancel->setToolTip("End without processing");
    txtPrintMsg->setReadOnly(true);
    txtPrintMsg->setFocusPolicy(Qt::NoFocus);
    txtPrintMsg->setStyleSheet("background-color: lightgrey;");
    // The top end is 100 and the bottom end 1: the up arrow raises the number.
    vsbCopies->setOrientation(Qt::Vertical);
    vsbCopies->setRange(1, 100);
    vsbCopies->setInvertedAppearance(true);
    vsbCopies->setInvertedControls(true);
    // Return in a box prints nothing: the dialog has no default button
    for (QPushButton* b : {cmdPrint, cmdCancel})
        b->setAutoDefault(false);

    txtPages->installEventFilter(this);
    txtCopies->installEventFilter(this);
    connect(cmdPrint, &QPushButton::clicked, this, &frmPrint::cmdPrint_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPrint::cmdCancel_Click);
    // Connected after setRange, which moves the value from 0 to 1 and would otherwise call the
    // slot during construction.
    connect(vsbCopies, &QScrollBar::valueChanged, this, &frmPrint::vsbCopies_Change);
}

// Positions are kept in whole pixels, so the tests against 120 rely on 120 twips being a whole
// number of pixels.
int frmPrint::topTwips(const QWidget* w) const { return w->y() * kTwipsPerPixel; }

void frmPrint::setTopTwips(QWidget* w, int twips) { w->move(w->x(), px(twips)); }

// The field is disabled as well as hidden because PrintOne reads a disabled annotate box as a sign
// that nothing is left to ask.
void frmPrint::hideRow(QWidget* label, QWidget* field)
{
    label->setVisible(false);
    field->setVisible(false);
    field->setEnabled(false);
}

// Settles the rows from the top down. The annotate row is judged, and the buttons are placed from
// it, after pages and copies have been kept or dropped, since dropping them changes where it
// stands.
void frmPrint::FormatWindow()
{
    Procedure p("FormatWindow", {objectName()});
    p.run([&] {
        // Every layout starts from the designed places, however often the dialog is laid out.
        output::PlaceControls(this, kPlaces, int(std::size(kPlaces)));
        g.Copies = 1;
        txtCopies->setText("1");
        {
            // The text is already "1", so the slot that copies the bar's value into it need not
            // run.
            const QSignalBlocker block(vsbCopies);
            vsbCopies->setValue(1);
        }
        txtPages->setText(g.DefaultPages);

        const output::PrintOptionRows options{lblPages, txtPages, lblCopies, txtCopies, vsbCopies, lblAnnotate, chkAnnotate};
        // Without header rows the options start at 120, the place of the first header row.
        if (!OfferHeaderRows())
            options.MoveTo(120);
        if (g.DefaultPages.isEmpty())
            options.DropPages();
        // With this row dropped the job keeps the single copy set above.
        if (!IsTrue(GetIni(g.IniFile, "Info", "AskForCopies")))
            options.DropCopies();
        // A ticked box stays in view even as the sole row, so that the user can untick it. An
        // unticked one is hidden if it would be the sole row, at 120, and is still offered below
        // other rows.
        if (g.AnnotateOn) {
            chkAnnotate->setChecked(true);
        } else {
            chkAnnotate->setChecked(false);
            if (topTwips(lblAnnotate) == 120)
                hideRow(lblAnnotate, chkAnnotate);
        }
        // The annotate label is the anchor even when hidden. With every row present t is 4080:
        // buttons at 4440, status line at 4920, height 5670. With t at 120 these become 480, 960
        // and 1710.
        const int t = topTwips(lblAnnotate);
        setTopTwips(cmdPrint, t + kRow);
        setTopTwips(cmdCancel, t + kRow);
        setTopTwips(txtPrintMsg, t + 840);
        m_heightTwips = t + 1590;
        setFixedSize(px(kWidth), px(m_heightTwips));
    });
}

void frmPrint::PrintOne(const QString& sizeCode, QWidget* statusBox)
{
    // Another workstation may have moved or deleted the document since it was chosen: that is
    // said before anything is asked about printing it.
    QString path = g.CurImagePath;
    // The dialog has not been shown yet, so no close would delete it; Unload has to.
    if (!mdlDataAccess::CurrentDocumentStillStored(path, "Print")) {
        Unload();
        return;
    }
    g.CurImagePath = path;
    m_sizeCode = sizeCode;
    FormatWindow();
    // This is the state FormatWindow leaves when no row remains. PrintImage then works from the
    // values FormatWindow put into the controls, and reports to the caller's status line instead
    // of the dialog's own.
    if (topTwips(lblAnnotate) == 120 && !chkAnnotate->isEnabled()) {
        PrintImage(statusBox);
        return;
    }
    if (m_frame && g.CallingForm) {
        Procedure p("PrintOne", Procedure::NoTrace{});
        p.run([&] { m_frame->CenterMe(this); });
    }
    show();
}

// Expects PrintOne to have run first, as it sets m_sizeCode and fills the controls.
void frmPrint::PrintImage(QWidget* statusBox)
{
    Procedure p("PrintImage", {objectName()});
    p.run([&] {
        g.AnnotateOn = chkAnnotate->isChecked();
        const double number = RoundHalfEven(LeadingNumber(txtCopies->text()));
        // Clamping before the cast keeps a large number in range: 40000 becomes 32767 instead of
        // overflowing.
        g.Copies = qint16(std::clamp(number, -32768.0, 32767.0));
        // The header values have to be taken from the boxes before the first copy is printed.
        SetMessageFields(this);
        const QString pages = txtPages->text();
        QString longPage = "N";
        // No printer to take the job: the box has said why, and nothing prints anywhere else.
        bool print = mdlCommon::PrinterForCommand() != nullptr;
        // Asked once, before the loop, so that one answer serves every copy.
        if (print && frmCommon::LongerThanPaper(m_sizeCode)) {
            const int answer = mdlCommon::MsgBox("This test report is longer than standard size!\r"
                                      "    'Yes' to reduce the image to fit\r"
                                      "    'No' to  print it as is or\r"
                                      "    'Cancel' to not print",
                                      ui::vbYesNoCancel | ui::vbCritical, "Larger than letter size");
            longPage = answer == ui::vbYes ? "Y" : "N";
            print = answer != ui::vbCancel;
        }
        // Zero or a negative number of copies prints nothing. The counter is an int, so it can
        // pass 32767 and end the loop.
        if (print)
            for (int copy = 1; copy <= g.Copies; ++copy)
                if (!frmCommon::PrintDoc(pages, g.CurImagePath, longPage, statusBox, this).isEmpty())
                    break;   // what stopped this copy stops the others, and has been said once
        // The tick applied to this job alone; the next dialog takes its starting tick from the
        // configured value again.
        g.AnnotateOn = IsTrue(GetIni(g.IniFile, "Info", "Annotate"));
        Unload();
    });
}

// Deletion is deferred because this is reached from the dialog's own slots and from PrintOne,
// which are still running on the object.
void frmPrint::Unload()
{
    hide();
    deleteLater();
}

void frmPrint::cmdPrint_Click()
{
    BusyGuard busy(this);
    if (!busy)
        return;
    // Leaving the pages box for the button checks it first; the click that left a refused text
    // does not act.
    if (m_pagesRefused) {
        // Cleared so that one refusal swallows one click, not the clicks after it.
        m_pagesRefused = false;
        return;
    }
    // The focus may never have left a box, in which case eventFilter has not checked it yet.
    // Dropped rows are passed over.
    if (txtPages->isVisibleTo(this) && !txtPages_Validate())
        return;
    if (txtCopies->isVisibleTo(this))
        txtCopies_Validate();
    PrintImage(txtPrintMsg);
}

void frmPrint::cmdCancel_Click() { Unload(); }

// On refusal the focus goes back to the box, and the result tells eventFilter to set
// m_pagesRefused or the Print click to stop.
bool frmPrint::txtPages_Validate()
{
    if (output::CheckPagesBox(txtPages))
        return true;
    txtPages->setFocus();
    return false;
}

void frmPrint::txtCopies_Validate()
{
    const double number = RoundHalfEven(LeadingNumber(txtCopies->text()));
    // Writes the corrected number back for the user to see: 250 becomes 100 and 0 becomes 1.
    txtCopies->setText(QString::number(int(std::clamp(number, 1.0, 100.0))));
}

void frmPrint::vsbCopies_Change() { txtCopies->setText(QString::number(vsbCopies->value())); }

// Checks a box at the moment focus moves to another control. The pages result is remembered
// because a click on Print arrives after this focus change. The event is passed on, so the box
// still handles losing the focus.
bool frmPrint::eventFilter(QObject* watched, QEvent* event)
{
    if (mdlCommon::LeftForAnotherControl(qobject_cast<QWidget*>(watched), event)) {
        if (watched == txtPages)
            m_pagesRefused = !txtPages_Validate();
        else if (watched == txtCopies)
            txtCopies_Validate();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace quorva
