/*
 * Asks for an entry-date range and a file name, and writes the matching entries to a text file
 * through a report control. The constructor builds and wires the controls and ends with Form_Load,
 * which fills in the file name kept in the settings. Print checks both dates, stores the name,
 * turns the dates into a selection formula and runs the report held in rptAscii. It closes the
 * window only after a run that succeeded, so the user can correct the input and print again.
 */
#include "find/frm_ascii.h"
#include "find/listing_report.h"
#include "common/busy_guard.h"
#include "common/controls.h"
#include "common/dates.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/window_keys.h"
#include "platform/sys/paths.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using mdlCommon::named;
using mdlCommon::PlaceTwips;

// The window is deleted when it closes, so it must be created with new and never on the stack.
frmAscii::frmAscii(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      lblFrom(named<QLabel>(this, "lblFrom")),
      txtFrom(named<QLineEdit>(this, "txtFrom")),
      lblTo(named<QLabel>(this, "lblTo")),
      txtTo(named<QLineEdit>(this, "txtTo")),
      lblName(named<QLabel>(this, "lblName")),
      txtName(named<QLineEdit>(this, "txtName")),
      cmdFileName(named<QPushButton>(this, "cmdFileName")),
      cmdPrint(named<QPushButton>(this, "cmdPrint")),
      cmdCancel(named<QPushButton>(this, "cmdCancel"))
{
    setObjectName("frmAscii");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Ascii Listing");
    lblFrom->setText("From Date:");
    txtFrom->setToolTip("Beginning entry date to include on listing");
    lblTo->setText("To Date:");
    txtTo->setToolTip("Ending entry date to include on listing");
    lblName->setText("File Name:");
    txtName->setToolTip("Name of text file to create with listing");
    cmdFileName->setText("...");
    cmdFileName->setToolTip("Browse the disk to select a list file");
    cmdPrint->setText("&Print");
    cmdPrint->setToolTip("Create the report");
    cmdPrint->setDefault(true);
    mdlCommon::UseDialogKeys(this, cmdCancel);
    cmdCancel->setText("&Cancel");
    cmdCancel->setToolTip("End without listing");
    for (QLabel* l : {lblFrom, lblTo, lblName})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PlaceTwips(lblFrom, 120, 120, 1200, 285);
    PlaceTwips(txtFrom, 1440, 120, 1500, 285);
    PlaceTwips(lblTo, 120, 510, 1200, 285);
    PlaceTwips(txtTo, 1440, 510, 1500, 285);
    PlaceTwips(lblName, 120, 900, 1200, 285);
    PlaceTwips(txtName, 1440, 900, 3600, 285);
    PlaceTwips(cmdFileName, 5100, 900, 375, 285);
    PlaceTwips(cmdPrint, 1800, 1380, 1100, 375);
    PlaceTwips(cmdCancel, 3060, 1380, 1100, 375);
    // This call takes pixels where the layout above is in twips: at 15 twips a pixel, 5640 by 1920
    // becomes 376 by 128.
    setFixedSize(5640 / 15, 1920 / 15);
    for (QLineEdit* box : {txtFrom, txtTo})
        box->installEventFilter(this);

    connect(cmdFileName, &QPushButton::clicked, this, &frmAscii::cmdFileName_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmAscii::cmdPrint_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAscii::cmdCancel_Click);
    Form_Load();
}

void frmAscii::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", mdlCommon::Procedure::NoTrace{});
    p.run([&] {
        // The menu set the hourglass before the window loaded.
        QGuiApplication::restoreOverrideCursor();
        txtName->setText(mdlCommon::GetIni(g.IniFile, "Info", "AsciiName"));
    });
}

bool frmAscii::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* box = qobject_cast<QLineEdit*>(watched))
        listing::BoxFocusEvent(box, event, box == txtFrom || box == txtTo, cmdCancel);
    // The base returns false, so the box still handles the focus event itself.
    return QWidget::eventFilter(watched, event);
}

void frmAscii::cmdFileName_Click()
{
    // An empty answer leaves the typed name as it was.
    const QString chosen = ui::GetOpenFileName(QString(), "All Files (*.*)|*.*|Text Files (*.txt)|*.txt", txtName->text());
    if (!chosen.isEmpty())
        txtName->setText(chosen);
}

void frmAscii::cmdPrint_Click()
{
    // A click that does not get the guard ends here, before a date is checked or a setting is
    // written.
    BusyGuard busy(this);
    if (!busy)
        return;
    mdlCommon::Procedure p("cmdPrint_Click", mdlCommon::Procedure::NoTrace{});
    if (!listing::DatesChecked({txtFrom, txtTo}))
        return;
    const bool done = p.run([&] {
        // Stored before the report runs, so the name is remembered even when the listing fails.
        mdlCommon::PutIni(g.IniFile, "Info", "AsciiName", txtName->text());
        listing::SetLogin(rptAscii, "qvaascii", ".rpt");
        // Both limits are inclusive. A blank box adds no condition: two blanks leave the formula
        // empty, and only a To date gives a single "<=" part.
        QString formula;
        if (!txtFrom->text().isEmpty())
            formula = listing::DateFormula(">=", txtFrom->text());
        if (!txtTo->text().isEmpty())
            listing::AppendFormula(formula, listing::DateFormula("<=", txtTo->text()));
        // Assigned even when empty: the control outlives a failed run, and a second Print must not
        // keep the range of the first.
        rptAscii.SelectionFormula = formula;
        rptAscii.Destination = report::ToFile;
        rptAscii.PrintFileType = report::TextFile;
        rptAscii.PrintFileName = sys::nativePath(txtName->text());
        listing::RunReport(rptAscii);
    });
    if (done)
        close();
}

void frmAscii::cmdCancel_Click() { close(); }
