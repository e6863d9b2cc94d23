/*
 * Gathers from-to bounds typed on a small dialog, turns them into one selection formula and hands
 * that with a sort choice to a report control. The constructor builds and places the controls,
 * then Form_Load puts in the starting dates and the site's own captions. A click on Print rebuilds
 * the member Formula from nothing: the dates come first, then AddToCRPQ adds the text ranges field
 * by field. The finished formula, report name, destination, printer and titles are all set on
 * rptList before the report is run.
 */
#include "find/frm_list.h"
#include "find/listing_report.h"
#include "common/busy_guard.h"
#include "common/controls.h"
#include "common/dates.h"
#include "common/error_frame.h"
#include "common/printers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/window_keys.h"
#include "database/connection.h"
#include "database/info_entries.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using mdlCommon::named;
using mdlCommon::PlaceTwips;

// Members are initialised in the order the class declares them, not the order written here. The
// six options take fraSort as their parent, so fraSort must stay declared ahead of them.
frmList::frmList(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      lblFrom(named<QLabel>(this, "lblFrom")),
      lblTo(named<QLabel>(this, "lblTo")),
      lblHeat(named<QLabel>(this, "lblHeat")),
      txtFromHeat(named<QLineEdit>(this, "txtFromHeat")),
      txtToHeat(named<QLineEdit>(this, "txtToHeat")),
      lblPart(named<QLabel>(this, "lblPart")),
      txtFromPart(named<QLineEdit>(this, "txtFromPart")),
      txtToPart(named<QLineEdit>(this, "txtToPart")),
      lblPO(named<QLabel>(this, "lblPO")),
      txtFromPO(named<QLineEdit>(this, "txtFromPO")),
      txtToPO(named<QLineEdit>(this, "txtToPO")),
      lblVend(named<QLabel>(this, "lblVend")),
      txtFromVend(named<QLineEdit>(this, "txtFromVend")),
      txtToVend(named<QLineEdit>(this, "txtToVend")),
      lblMfg(named<QLabel>(this, "lblMfg")),
      txtFromMfg(named<QLineEdit>(this, "txtFromMfg")),
      txtToMfg(named<QLineEdit>(this, "txtToMfg")),
      lblDate(named<QLabel>(this, "lblDate")),
      txtFromDate(named<QLineEdit>(this, "txtFromDate")),
      txtToDate(named<QLineEdit>(this, "txtToDate")),
      fraSort(named<QGroupBox>(this, "fraSort")),
      optHeat(named<QRadioButton>(fraSort, "optHeat")),
      optPart(named<QRadioButton>(fraSort, "optPart")),
      optPO(named<QRadioButton>(fraSort, "optPO")),
      optVend(named<QRadioButton>(fraSort, "optVend")),
      optMfg(named<QRadioButton>(fraSort, "optMfg")),
      optDate(named<QRadioButton>(fraSort, "optDate")),
      ckbWindow(named<QCheckBox>(this, "ckbWindow")),
      cmdPrint(named<QPushButton>(this, "cmdPrint")),
      cmdEnd(named<QPushButton>(this, "cmdEnd"))
{
    setObjectName("frmList");
    // Closing deletes the object, so the form has to be created with new, and no pointer to it may
    // be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Listing");
    QFont heading = font();
    heading.setPointSize(12);
    lblFrom->setText("From");
    lblTo->setText("To");
    for (QLabel* l : {lblFrom, lblTo}) {
        l->setFont(heading);
        l->setAlignment(Qt::AlignCenter);
    }
    PlaceTwips(lblFrom, 1320, 120, 2400, 345);
    PlaceTwips(lblTo, 3840, 120, 2400, 345);
    const std::array<std::tuple<QLabel*, QLineEdit*, QLineEdit*, const char*>, 6> rows{{
        {lblHeat, txtFromHeat, txtToHeat, "Heat #:"},
        {lblPart, txtFromPart, txtToPart, "Part #:"},
        {lblPO, txtFromPO, txtToPO, "P/O #:"},
        {lblVend, txtFromVend, txtToVend, "Vendor:"},
        {lblMfg, txtFromMfg, txtToMfg, "Mfg:"},
        {lblDate, txtFromDate, txtToDate, "Date:"},
    }};
    // Positions are in twips. Six rows 405 apart start at 540, so the last stands at 2565 and ends
    // at 2850, just above the buttons at 2940; a seventh row would run into them.
    int top = 540;
    for (const auto& [label, from, to, text] : rows) {
        label->setText(QString::fromLatin1(text));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        PlaceTwips(label, 120, top, 1100, 285);
        PlaceTwips(from, 1320, top, 2400, 285);
        PlaceTwips(to, 3840, top, 2400, 285);
        // Both boxes of a row report their events to this form, which is how eventFilter gets to
        // see them.
        from->installEventFilter(this);
        to->installEventFilter(this);
        top += 405;
    }
    fraSort->setTitle("Sort By");
    fraSort->setToolTip("Select which item to sort by");
    PlaceTwips(fraSort, 6420, 120, 1500, 2520);
    // The tops count from the frame, not the form: 300 for the first option and 300 + 5 * 360 =
    // 2100 for the sixth, which ends at 2385 inside the frame's 2520.
    int optTop = 300;
    for (auto [opt, text] : std::initializer_list<std::pair<QRadioButton*, const char*>>{
             {optHeat, "Heat #"}, {optPart, "Part #"}, {optPO, "P/O #"}, {optVend, "Vend"}, {optMfg, "Mfg"},
             {optDate, "Date"}}) {
        opt->setText(QString::fromLatin1(text));
        PlaceTwips(opt, 120, optTop, 1260, 285);
        optTop += 360;
    }
    ckbWindow->setText("Print to Window");
    ckbWindow->setToolTip("Check to print to screen rather than printer");
    PlaceTwips(ckbWindow, 1320, 3000, 2400, 285);
    cmdPrint->setText("&Print");
    cmdPrint->setToolTip("Print report");
    cmdPrint->setDefault(true);
    mdlCommon::UseDialogKeys(this, cmdEnd);
    PlaceTwips(cmdPrint, 4200, 2940, 1100, 375);
    cmdEnd->setText("&End");
    cmdEnd->setToolTip("End without printing");
    PlaceTwips(cmdEnd, 5460, 2940, 1100, 375);
    // setFixedSize takes pixels, so the twips are divided by 15 here: 8040 by 3480 becomes 536 by
    // 232.
    setFixedSize(8040 / 15, 3480 / 15);
    rptList.previewParent = this;

    connect(cmdPrint, &QPushButton::clicked, this, &frmList::cmdPrint_Click);
    connect(cmdEnd, &QPushButton::clicked, this, &frmList::cmdEnd_Click);
    mdlCommon::TabToCheckedOption(fraSort);
    // Has to come after the captions are set above, because it overwrites some of them.
    Form_Load();
}

void frmList::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        QGuiApplication::restoreOverrideCursor();
        optDate->setChecked(true);
        const QString today = mdlCommon::DateToText(QDate::currentDate().startOfDay());
        // Both bounds start as today, so a form printed untouched asks for a single day.
        txtFromDate->setText(today);
        txtToDate->setText(today);
        // An empty short label keeps the caption the constructor gave. One that is set replaces
        // the row label and the sort option alike, so the two keep the same wording.
        for (auto [shortLabel, label, opt] : {std::tuple{g.POShort, lblPO, optPO}, std::tuple{g.VendShort, lblVend, optVend},
                                             std::tuple{g.MfgShort, lblMfg, optMfg}})
            if (!shortLabel.isEmpty()) {
                label->setText(shortLabel + ":");
                opt->setText(shortLabel + ":");
            }
    });
}

// The result comes from the base class, which does not hold events back, so the boxes still handle
// their own typing and focus. The flag marks the two date boxes for the helper.
bool frmList::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* box = qobject_cast<QLineEdit*>(watched))
        listing::BoxFocusEvent(box, event, box == txtFromDate || box == txtToDate, cmdEnd);
    return QWidget::eventFilter(watched, event);
}

// Adds the range of one field to Formula, so the calls build on one another and on the date
// conditions already there.
void frmList::AddToCRPQ(const QString& fieldName, QLineEdit* txtFrom, QLineEdit* txtTo)
{
    mdlCommon::Procedure p("AddToCRPQ", {objectName()});
    p.run([&] {
        // Bounds typed longer than the column compare as the inserts stored such values: cut.
        QString from = txtFrom->text(), to = txtTo->text();
        // The column length is looked up only when a bound is typed. cmdPrint_Click tests the same
        // boxes before it reads the field lengths, so the two conditions must stay in step.
        if (!from.isEmpty() || !to.isEmpty()) {
            const int column = mdlDataAccess::InfoTextColumn(fieldName);
            from = mdlDataAccess::CutToColumn(from, column);
            to = mdlDataAccess::CutToColumn(to, column);
        }
        listing::AppendRange(Formula, fieldName, from, to);
    });
}

void frmList::cmdPrint_Click()
{
    // A click that does not get the guard ends here, before Formula or rptList is touched, so a
    // run in progress keeps its settings.
    BusyGuard busy(this);
    if (!busy)
        return;
    mdlCommon::Procedure p("cmdPrint_Click", {objectName()});
    p.run([&] {
        // The dates are checked before anything is built from them; a refusal leaves the form open
        // with its entries.
        if (!listing::DatesChecked({txtFromDate, txtToDate}))
            return;
        // The form stays open between prints and Formula is a member. Without this, a print with
        // an empty From date would add its conditions to those of the print before.
        Formula.clear();
        QString word = "DATE";
        for (auto [opt, w] : {std::pair{optHeat, "HEAT"}, std::pair{optPart, "PART"}, std::pair{optPO, "PO"},
                              std::pair{optVend, "VEND"}, std::pair{optMfg, "MFG"}, std::pair{optDate, "DATE"}})
            if (opt->isChecked())
                word = QString::fromLatin1(w);
        // The From date can be assigned outright because nothing stands in Formula yet; whatever
        // follows has to be appended. An empty box leaves that side of the range open.
        if (!txtFromDate->text().isEmpty())
            Formula = listing::DateFormula(">=", txtFromDate->text());
        if (!txtToDate->text().isEmpty())
            listing::AppendFormula(Formula, listing::DateFormula("<=", txtToDate->text()));
        // One filled text box is enough to need the field lengths, so the loop reads them once and
        // stops. A listing by dates alone skips the read.
        for (QLineEdit* bound : {txtFromHeat, txtToHeat, txtFromPart, txtToPart, txtFromPO, txtToPO, txtFromVend,
                                 txtToVend, txtFromMfg, txtToMfg}) {
            if (!bound->text().isEmpty()) {
                mdlDataAccess::ReadInfoFieldLengths();   // a failure is told by the report itself
                break;
            }
        }
        // These are the field names used in the formula and for the column lookup. They stay the
        // same when the captions on screen are customised.
        AddToCRPQ("Heat #", txtFromHeat, txtToHeat);
        AddToCRPQ("Part #", txtFromPart, txtToPart);
        AddToCRPQ("P/O #", txtFromPO, txtToPO);
        AddToCRPQ("Vend Name", txtFromVend, txtToVend);
        AddToCRPQ("Mfg Name", txtFromMfg, txtToMfg);
        rptList.SelectionFormula = Formula;
        // The checked option completes the report name: with Vend checked, word is VEND and the
        // name passed is QVAVEND.
        listing::SetLogin(rptList, "QVA" + word, ".RPT");
        // A ticked box gives 1 - 1 = 0, the window; a clear one gives 1 - 0 = 1, the printer.
        rptList.Destination = 1 - (ckbWindow->isChecked() ? 1 : 0);
        if (rptList.Destination == report::ToPrinter) {
            rptList.Printer = mdlCommon::PrinterForCommand();
            if (!rptList.Printer)
                return;   // the box has said why
        } else {
            // The reason is only received, not shown, since a preview goes on without a printer
            // while a print cannot.
            QString why;   // a preview without a printer shows the default paper
            rptList.Printer = mdlCommon::ChosenPrinter(why);
        }
        // Each title has a fixed slot, so the numbers must stay distinct. With VendLong set to
        // Supplier, slot 1 receives VendTitle = 'Supplier'; an empty setting leaves its slot
        // alone.
        for (auto [index, key, name] : {std::tuple{0, "POLong", "POTitle"}, std::tuple{1, "VendLong", "VendTitle"},
                                        std::tuple{2, "MfgLong", "MfgTitle"}}) {
            const QString label = mdlCommon::GetIni(g.IniFile, "Custom", QString::fromLatin1(key));
            if (!label.isEmpty())
                rptList.setFormulas(index, QString::fromLatin1(name) + " = '" + label + "'");
        }
        listing::RunReport(rptList);
    });
}

void frmList::cmdEnd_Click() { close(); }
