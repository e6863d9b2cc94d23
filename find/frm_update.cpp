/*
 * Replaces old values by new ones in one chosen field of the index, for a whole list of pairs in
 * one run. Pairs enter the grid by hand or from a CSV file; columns 0 and 2 hold the old and new
 * value, and 1 and 3 the counts that a check writes beside them. Checking and updating both pass
 * CheckInput first, which turns the chosen label into FieldName, the column handed to the database
 * calls. While an update runs, Busy is on, and Cancel or the close box only sets Cancelled.
 */
#include "find/frm_update.h"
#include "platform/door/no_foreign_links.h"

#include <QBuffer>
#include "common/long_run.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/read_field.h"
#include "common/settings_file.h"
#include "common/window_keys.h"
#include "database/connection.h"
#include "database/info_lists.h"
#include "database/mass_update.h"
#include "platform/sys/paths.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

using mdlCommon::named;
using mdlCommon::PlaceTwips;

namespace {

// The five entries of the field list, each with its column; the labels are read afresh.
QList<std::pair<QString, QString>> FieldEntries()
{
    // A label that is missing or empty in the settings falls back to the built-in text, so no
    // entry of the list is blank.
    auto label = [](const char* key, const char* fallback) {
        const QString v = mdlCommon::GetIni(g.IniFile, "Custom", QString::fromLatin1(key));
        return v.isEmpty() ? QString::fromLatin1(fallback) : v;
    };
    // Only the label can be customised; the column beside it is fixed. With POLong set to Order
    // No. the list shows Order No., and choosing it still gives the column P/O #.
    return {{"Heat Number", "Heat #"},
            {"Part Number", "Part #"},
            {label("POLong", "P/O Number"), "P/O #"},
            {label("VendLong", "Vendor"), "Vend Name"},
            {label("MfgLong", "Manufacturer"), "Mfg Name"}};
}

QTableWidgetItem* Cell(const QString& text, bool right)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return item;
}

// A cell that was never given an item reads as empty text. The blank row that ClearGrid leaves has
// no items at all, and the tests on it rely on this.
QString CellText(QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

int Round(double v) { return int(std::nearbyint(v)); }   // a half goes to the even neighbour

} // namespace

// Sizes are in twips, 15 to the pixel, and include the frame allowances. Below the minimum the
// layout stops shrinking. Example without allowances, width 7305: the grid is 7105 wide, checkLeft
// is 1782.5 rounded to 1782, column0 is 2778.5 rounded to 2778, and column2 gets the remaining
// 2779.
UpdateLayout ComputeUpdateLayout(int width, int height, int frameWidthAllowance, int frameHeightAllowance)
{
    UpdateLayout l;
    l.width = std::max(width, 7305);
    l.height = std::max(height, frameHeightAllowance + 7050);
    l.gridWidth = l.width - frameWidthAllowance - 200;
    l.gridHeight = l.height - frameHeightAllowance - 2235;
    l.buttonsTop = l.height - frameHeightAllowance - 200;
    // 3740 is the width of the button row as Resize places it: the third button starts 2640 after
    // the first and is 1100 wide. Change the two together, or the row is no longer centred.
    l.checkLeft = Round((l.width - frameWidthAllowance - 3740) / 2.0);
    l.column0 = Round((l.gridWidth - 1548) / 2.0);
    // Takes what column0 left over instead of being rounded itself, so the two value columns
    // always add up to the grid width less 1548.
    l.column2 = l.gridWidth - 1548 - l.column0;
    return l;
}

frmUpdate::frmUpdate(QWidget* parent)
    : QWidget(parent, Qt::Window),
      lblField(named<QLabel>(this, "lblField")),
      cboField(named<QComboBox>(this, "cboField")),
      lblInputFile(named<QLabel>(this, "lblInputFile")),
      txtInputFile(named<QLineEdit>(this, "txtInputFile")),
      cmdInputFile(named<QPushButton>(this, "cmdInputFile")),
      cmdRetrieve(named<QPushButton>(this, "cmdRetrieve")),
      lblOldValue(named<QLabel>(this, "lblOldValue")),
      txtOldValue(named<QLineEdit>(this, "txtOldValue")),
      lblNewValue(named<QLabel>(this, "lblNewValue")),
      txtNewValue(named<QLineEdit>(this, "txtNewValue")),
      cmdAdd(named<QPushButton>(this, "cmdAdd")),
      grdInput(named<QTableWidget>(this, "grdInput")),
      cmdCheck(named<QPushButton>(this, "cmdCheck")),
      cmdUpdate(named<QPushButton>(this, "cmdUpdate")),
      cmdCancel(named<QPushButton>(this, "cmdCancel")),
      prgUpdate(named<QProgressBar>(this, "prgUpdate"))
{
    setObjectName("frmUpdate");
    // The window deletes itself when it closes, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Update Quorva Information");
    lblField->setText("Field:");
    cboField->setEditable(true);
    cboField->setToolTip("Select the field that you want to update.");
    lblInputFile->setText("Input File:");
    txtInputFile->setToolTip("Enter or browse to the file that contains the old and new values.");
    cmdInputFile->setText("...");
    cmdRetrieve->setText("Retrieve");
    cmdRetrieve->setToolTip("Click here to read the input file and populate the old and new value grid.");
    lblOldValue->setText("Old Value:");
    txtOldValue->setToolTip("Enter the old value for this field to change from.");
    lblNewValue->setText("New Value:");
    txtNewValue->setToolTip("Enter the new value for this field to change to.");
    cmdAdd->setText("Add");
    cmdAdd->setToolTip("Click here to add the old and new value to the grid.");
    grdInput->setToolTip("Click to remove an old and new value.");
    grdInput->setColumnCount(4);
    grdInput->verticalHeader()->setVisible(false);
    grdInput->verticalHeader()->setMinimumSectionSize(285 / 15);
    grdInput->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cmdCheck->setText("Chec&k");
    cmdCheck->setToolTip("Click to check your data base for the old and new values.");
    // Check only counts, so it is the default button and not Update.
    cmdCheck->setDefault(true);
    mdlCommon::UseDialogKeys(this, cmdCancel);
    cmdUpdate->setText("&Update");
    cmdUpdate->setToolTip("Update all of the old values to the new values.");
    cmdCancel->setText("&Cancel");
    cmdCancel->setToolTip("Cancel without making changes and end");
    for (QLabel* l : {lblField, lblInputFile, lblOldValue, lblNewValue})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    prgUpdate->setVisible(false);

    PlaceTwips(lblField, 120, 150, 1200, 285);
    PlaceTwips(cboField, 1440, 120, 3000, 315);
    PlaceTwips(lblInputFile, 120, 570, 1200, 285);
    PlaceTwips(txtInputFile, 1440, 570, 4200, 285);
    PlaceTwips(cmdInputFile, 5700, 570, 375, 285);
    PlaceTwips(cmdRetrieve, 6120, 540, 975, 345);
    PlaceTwips(lblOldValue, 120, 1020, 1200, 285);
    PlaceTwips(txtOldValue, 1440, 1020, 3000, 285);
    PlaceTwips(lblNewValue, 120, 1440, 1200, 285);
    PlaceTwips(txtNewValue, 1440, 1440, 3000, 285);
    PlaceTwips(cmdAdd, 4560, 1410, 975, 345);
    PlaceTwips(grdInput, 150, 1920, 6915, 4500);
    setMinimumSize(7305 / 15, 7050 / 15);
    // 7215 twips are 481 pixels, less than the minimum width of 487 set just above. Qt holds the
    // size to the minimum, so the window opens at 487 by 492.
    resize(7215 / 15, 7380 / 15);

    connect(cmdInputFile, &QPushButton::clicked, this, &frmUpdate::cmdInputFile_Click);
    connect(cmdRetrieve, &QPushButton::clicked, this, &frmUpdate::cmdRetrieve_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &frmUpdate::cmdAdd_Click);
    connect(grdInput, &QTableWidget::cellClicked, this, &frmUpdate::grdInput_Click);
    connect(cmdCheck, &QPushButton::clicked, this, &frmUpdate::cmdCheck_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmUpdate::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmUpdate::cmdCancel_Click);
    // Comes last because it fills controls made and set up above; the column widths, for one, need
    // the four columns to exist.
    Form_Load();
}

void frmUpdate::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        cboField->clear();
        for (const auto& [text, column] : FieldEntries())
            cboField->addItem(text);
        // Adding the first item to an empty combo box selects it. Undoing that makes the user
        // choose a field, and CheckInput asks for one until it is done.
        cboField->setCurrentIndex(-1);
        cboField->setEditText(QString());
        const int widths[4] = {2677, 600, 2678, 600};
        for (int c = 0; c < 4; ++c) {
            int width = widths[c];
            // A setting that is no usable width is passed over.
            const double set =
                mdlCommon::LeadingNumber(mdlCommon::GetIni(g.IniFile, "Form", "UpdateColWidth" + QString::number(c)));
            // The setting is in twips: 3000 gives a column of 200 pixels. A value of 0, a negative
            // one or one above 32767 leaves the default from the table.
            if (set > 0 && set <= 32767)
                width = Round(set);
            grdInput->setColumnWidth(c, width / 15);
        }
        ClearGrid();
    });
}

// An empty grid is one blank row, not zero rows. CheckInput recognises that state, and the code
// that adds or removes pairs keeps to it.
void frmUpdate::ClearGrid()
{
    mdlCommon::Procedure p("ClearGrid", {objectName()});
    p.run([&] {
        grdInput->clearContents();
        grdInput->setRowCount(1);
        // Creates the header items, so it must come before the loop that aligns them. The odd
        // columns are the counts and go to the right.
        grdInput->setHorizontalHeaderLabels({"Old Value", "Count", "New Value", "Count"});
        for (int c = 0; c < 4; ++c)
            grdInput->horizontalHeaderItem(c)->setTextAlignment((c % 2 ? Qt::AlignRight : Qt::AlignLeft) |
                                                                Qt::AlignVCenter);
    });
}

void frmUpdate::resizeEvent(QResizeEvent*) { Resize(); }

void frmUpdate::Resize()
{
    if (isMinimized() || isMaximized())
        return;
    mdlCommon::Procedure p("Resize", {objectName()});
    p.run([&] {
        const int fwa = g.FrameWidthAllowance, fha = g.FrameHeightAllowance;
        // The layout expects the outer size, so the inner size is turned into twips and the
        // allowances are added; they are taken off again inside.
        const UpdateLayout l = ComputeUpdateLayout(width() * 15 + fwa, height() * 15 + fha, fwa, fha);
        // The buttons stand above the window's lower edge whatever the frame allowance is.
        const int top = std::min(l.buttonsTop, height() * 15 - 375 - 60);
        // The grid starts at 1920 and ends at least 120 above the buttons. For a window 492 pixels
        // high, 7380 twips, top is 6945, so the smaller of 5145 and 4905 is used, which makes 327
        // pixels. In a very low window the height stops at 0 and does not turn negative.
        grdInput->resize(l.gridWidth / 15, std::max(0, std::min(l.gridHeight, top - 120 - 1920)) / 15);
        PlaceTwips(cmdCheck, l.checkLeft, top, 1100, 375);
        PlaceTwips(cmdUpdate, l.checkLeft + 1320, top, 1100, 375);
        PlaceTwips(cmdCancel, l.checkLeft + 2640, top, 1100, 375);
        // The bar lies over the lowest strip of the grid and takes no room of its own; it is
        // hidden except during an update.
        PlaceTwips(prgUpdate, 150, top - 120 - 180, l.gridWidth, 150);
        // Only the two value columns follow the window. The count columns keep the width they got
        // in Form_Load.
        grdInput->setColumnWidth(0, l.column0 / 15);
        grdInput->setColumnWidth(2, l.column2 / 15);
    });
}

void frmUpdate::GetFieldName()
{
    mdlCommon::Procedure p("GetFieldName", {objectName()});
    p.run([&] {
        // A text that names no entry chooses no column, also after an earlier choice.
        FieldName.clear();
        // The box is editable, so its text may match nothing; the comparison is exact, case
        // included. The labels are read from the settings again here, so one that changed after
        // the window opened no longer matches the entry shown.
        for (const auto& [text, column] : FieldEntries())
            if (cboField->currentText() == text)
                FieldName = column;
    });
}

// On failure it tells the user what is missing and puts the focus on the control to fill in. On
// success FieldName is set, which CheckForData and the update depend on.
bool frmUpdate::CheckInput()
{
    bool ok = false;
    mdlCommon::Procedure p("CheckInput", {objectName()});
    p.run([&] {
        if (!cboField->currentText().isEmpty())
            GetFieldName();
        // The empty text is tested by itself, because GetFieldName was then not called and
        // FieldName may still hold an earlier choice.
        if (cboField->currentText().isEmpty() || FieldName.isEmpty()) {
            mdlCommon::MsgBox("Select the Field to Change");
            cboField->setFocus();
            return;
        }
        // One row with an empty first cell is the blank row of an empty grid; two or more rows, or
        // text in that cell, count as input.
        if (grdInput->rowCount() >= 2 || !CellText(grdInput, 0, 0).isEmpty()) {
            ok = true;
            return;
        }
        mdlCommon::MsgBox("You must specify at least one old and new value");
        txtInputFile->setFocus();
    });
    return ok;
}

// The count cells start empty, and cmdUpdate_Click reads an empty count in the first row as not
// checked yet.
void frmUpdate::appendPair(const QString& oldValue, const QString& newValue)
{
    const int row = grdInput->rowCount();
    grdInput->setRowCount(row + 1);
    grdInput->setItem(row, 0, Cell(oldValue, false));
    grdInput->setItem(row, 1, Cell(QString(), true));
    grdInput->setItem(row, 2, Cell(newValue, false));
    grdInput->setItem(row, 3, Cell(QString(), true));
}

void frmUpdate::cmdAdd_Click()
{
    mdlCommon::Procedure p("cmdAdd_Click", {objectName()});
    p.run([&] {
        if (txtOldValue->text().isEmpty()) {
            mdlCommon::MsgBox("Set Old Value");
            txtOldValue->setFocus();
            return;
        }
        if (txtNewValue->text().isEmpty()) {
            mdlCommon::MsgBox("Set New Value");
            txtNewValue->setFocus();
            return;
        }
        appendPair(txtOldValue->text(), txtNewValue->text());
        // Only the first pair finds the blank row still at the top. It is removed after the pair
        // is appended, so the pair moves up to row 0 and the grid is never without a row.
        if (CellText(grdInput, 0, 0).isEmpty())
            grdInput->removeRow(0);
    });
}

void frmUpdate::cmdInputFile_Click()
{
    mdlCommon::Procedure p("cmdInputFile_Click", {objectName()});
    p.run([&] {
        QString start;
        if (!txtInputFile->text().isEmpty() && mdlCommon::FileExists(txtInputFile->text()))
            start = txtInputFile->text();
        // When the chooser is cancelled, the box keeps the name of a file that exists and is
        // emptied otherwise.
        const QString chosen =
            ui::GetOpenFileName(QString(), "Comma Separated Value Files (*.csv)|*.csv", start);
        // The file system tells names apart by their case: the name is kept as chosen.
        txtInputFile->setText(chosen.isEmpty() ? start : chosen);
    });
}

// The grid is cleared before anything is read, so an empty name or a file that cannot be read
// leaves it empty, and pairs entered by hand are replaced and not added to.
void frmUpdate::cmdRetrieve_Click()
{
    ClearGrid();
    mdlCommon::Procedure p("cmdRetrieve_Click", {objectName()});
    p.run([&] {
        if (txtInputFile->text().isEmpty())
            return;
        const std::optional<QByteArray> bytes = sys::readNoForeignLinks(sys::nativePath(txtInputFile->text()));
        if (!bytes)
            return;
        QBuffer file;
        file.setData(*bytes);
        file.open(QIODevice::ReadOnly);
        while (true) {
            QString oldValue, newValue;
            mdlQuorva::ReadField(oldValue, file);
            mdlQuorva::ReadField(newValue, file);
            // Fields are taken two at a time as old and new value. The end is tested only after a
            // pair is appended, so there is a row left when the blank one at the top is removed.
            appendPair(oldValue, newValue);
            if (file.atEnd()) {
                grdInput->removeRow(0);
                return;
            }
        }
    });
}

// Counts one value in the column FieldName and writes the result in the cell to its right: column
// 0 fills 1, and column 2 fills 3.
void frmUpdate::CheckForData(int row, int column)
{
    mdlCommon::Procedure p("CheckForData", {objectName()});
    p.run([&] {
        const qint16 count = mdlDataAccess::CheckCount(FieldName, CellText(grdInput, row, column), true);
        grdInput->setItem(row, column + 1, Cell(QString::number(count), true));
    });
}

void frmUpdate::Check()
{
    for (int row = 0; row < grdInput->rowCount(); ++row) {
        // Moving the current cell along shows which value is being counted and scrolls a long list
        // with it.
        grdInput->setCurrentCell(row, 0);
        CheckForData(row, 0);
        grdInput->setCurrentCell(row, 2);
        CheckForData(row, 2);
    }
    mdlDataAccess::CloseConnection();
}

void frmUpdate::cmdCheck_Click()
{
    mdlCommon::Procedure p("cmdCheck_Click", {objectName()});
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    p.run([&] {
        if (CheckInput())
            Check();
    });
    // Stands outside the run, so that a refused input also gets the normal cursor back. Qt stacks
    // these cursors, and each one set needs its own restore.
    QGuiApplication::restoreOverrideCursor();
}

void frmUpdate::cmdUpdate_Click()
{
    mdlCommon::Procedure p("cmdUpdate_Click", {objectName()});
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    p.run([&] {
        if (!CheckInput())
            return;
        // Only the first row's count is looked at. Yes runs the check and stops there, so that the
        // counts can be read; the next click on Update finds a count and does not ask again. No
        // goes straight on, and Cancel does nothing.
        if (CellText(grdInput, 0, 1).isEmpty()) {
            const int answer =
                mdlCommon::MsgBox("Do you want to run the Check first?", ui::vbYesNoCancel, "Check First?");
            if (answer == ui::vbYes) {
                Check();
                return;
            }
            if (answer != ui::vbNo)
                return;
        }
        // The pairs are copied out of the grid before the run, so the update works on this list
        // and not on the cells.
        QList<mdlDataAccess::ValuePair> pairs;
        for (int row = 0; row < grdInput->rowCount(); ++row)
            pairs.append({CellText(grdInput, row, 0), CellText(grdInput, row, 2)});
        Busy = true;
        // Cleared for each run, or a cancel of the previous update would still stand. cmdCancel is
        // missing from the list of controls below because its click is what sets this flag.
        Cancelled = false;
        LongRun run(prgUpdate, {cmdInputFile, cmdRetrieve, cmdAdd, cmdCheck, cmdUpdate, cboField, grdInput},
                    int(pairs.size()), Cancelled);
        mdlDataAccess::UpdateFields(FieldName, pairs, [&run](int) { return run.stepDone(); }, false);
    });
    // Reset after the run and not inside it, so the early returns pass through here as well. If
    // Busy stayed on, the window could no longer be closed.
    Busy = false;
    prgUpdate->setVisible(false);
    QGuiApplication::restoreOverrideCursor();
}

void frmUpdate::grdInput_Click(int row, int)
{
    mdlCommon::Procedure p("grdInput_Click", {objectName()});
    p.run([&] {
        if (Busy)
            return;
        const QString oldValue = CellText(grdInput, row, 0);
        if (oldValue.isEmpty())
            return;
        const QString question = "Do you want to remove old value = \"" + oldValue + "\" and new value = \"" +
                                 CellText(grdInput, row, 2) + "\"?";
        if (mdlCommon::MsgBox(question, ui::vbOKCancel, "Remove Item") != ui::vbOK)
            return;
        // Removing the only pair must leave the blank row behind: the grid grows from one row to
        // two, and the removal brings it back to one, which is empty.
        if (grdInput->rowCount() == 1)
            grdInput->setRowCount(2);
        grdInput->removeRow(row);
    });
}

// During an update the first click only asks it to stop and the window stays open; a click after
// the run has ended closes it.
void frmUpdate::cmdCancel_Click()
{
    if (Busy) {
        Cancelled = true;
        return;
    }
    close();
}

void frmUpdate::closeEvent(QCloseEvent* e)
{
    // A running update is stopped (and undone) before the window goes.
    if (Busy) {
        Cancelled = true;
        // The close is refused and not kept for later: nothing here closes the window when the
        // update ends, so the user has to close it again.
        e->ignore();
        return;
    }
    e->accept();
}
