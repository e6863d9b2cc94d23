// The many-document chooser: its controls, loading, layout, selection, checks and closing.

#include "find/frm_select_all.h"
#include "output/pages_box.h"
#include "output/form_controls.h"
#include "common/controls.h"
#include "common/child_frame.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/window_keys.h"
#include "database/document_lists.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimer>

namespace {

using mdlCommon::named;
using mdlCommon::PlaceTwips;

// Fills a grid from g.FindCriteria and lets the user choose rows and print options for printing,
// faxing, e-mailing or deleting. The constructor lays out every control at its full-size position,
// then Form_Load restores saved sizes, removes the option rows that do not apply and closes the
// gaps. A row's selection is kept in its background colour, which paintRow writes and RowSelected
// reads. While m_busy is set, clicks on rows do nothing, and Cancel or the close box only sets
// m_cancelled. Form_Unload saves the column widths, window size and check boxes for the next
// opening.
constexpr int kTwips = mdlCommon::kTwipsPerPixel;
// The rows of the right-hand column lie this far apart, so it is also the distance the check boxes
// move up when a row is dropped.
constexpr int kRowStep = 360;

QPointer<frmSelectAll>& theWindow()
{
    static QPointer<frmSelectAll> window;
    return window;
}

// Whether the rows' heat and part go into the header lines, kept for the next opening.
std::vector<output::Remembered> printChoices(const frmSelectAll& w)
{
    // Form_Load and Form_Unload both take their list from here, so each choice is read and written
    // under the same key. The entries point into the window and are good only while it exists.
    return {{"Info", "SelectAllPrintHeat", w.chkPrintHeat}, {"Info", "SelectAllPrintPart", w.chkPrintPart}};
}

// Positions are held in whole pixels, so the result is a multiple of kTwips. A comparison with an
// exact figure such as 480 works only if that figure is a multiple too.
int topOf(const QWidget* w) { return w->y() * kTwips; }
void setTop(QWidget* w, int twips) { w->move(w->x(), twips / kTwips); }
void hideAndDisable(QWidget* w)
{
    w->hide();
    w->setEnabled(false);
}

} // namespace

QColor frmSelectAll::SelectedColour() { return QApplication::palette().color(QPalette::HighlightedText); }

// Must differ from SelectedColour, or RowSelected would take every row as selected. When the
// palette gives the same colour for both, the brightness is divided by 1.1, so white at 255
// becomes about 232.
QColor frmSelectAll::UnselectedColour()
{
    QColor c = QApplication::palette().color(QPalette::Inactive, QPalette::Window);
    return c == SelectedColour() ? c.darker(110) : c;
}

// Gives nullptr when no window is loaded, and from the start of Form_Unload's last step onwards.
frmSelectAll* frmSelectAll::loaded() { return theWindow(); }

frmSelectAll::frmSelectAll(mdlCommon::ChildFrame& frame)
    : QWidget(frame.ModalOwner(), Qt::Window),
      HeaderFields(this, CompanyAtTop),
      cmdSelectAll(named<QPushButton>(this, "cmdSelectAll", "&Select All")),
      cmdUnselectAll(named<QPushButton>(this, "cmdUnselectAll", "&Unselect All")),
      grdImages(named<QTableWidget>(this, "grdImages")),
      lblPages(named<QLabel>(this, "lblPages", "Pages:")),
      txtPages(named<QLineEdit>(this, "txtPages")),
      lblCopies(named<QLabel>(this, "lblCopies", "Number of copies:")),
      txtCopies(named<QLineEdit>(this, "txtCopies")),
      vsbCopies(named<QScrollBar>(this, "vsbCopies")),
      chkPrintHeat(named<QCheckBox>(this, "chkPrintHeat", "Print Heat")),
      lblAnnotate(named<QLabel>(this, "lblAnnotate", "Annotate:")),
      chkAnnotate(named<QCheckBox>(this, "chkAnnotate")),
      chkPrintPart(named<QCheckBox>(this, "chkPrintPart", "Print Part")),
      cmdPrint(named<QPushButton>(this, "cmdPrint", "&Print")),
      cmdFax(named<QPushButton>(this, "cmdFax", "&Fax")),
      cmdEmail(named<QPushButton>(this, "cmdEmail", "E&mail")),
      cmdCancel(named<QPushButton>(this, "cmdCancel", "&Cancel")),
      cmdDelete(named<QPushButton>(this, "cmdDelete", "Delete")),
      txtPrintMsg(named<QLineEdit>(this, "txtPrintMsg")),
      m_frame(frame)
{
    setObjectName("frmSelectAll");
    setWindowTitle("Select All");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(9495 / kTwips, 5430 / kTwips);
    // Registered before Form_Load, so loaded() already finds the window while it is being filled.
    // A later window takes the place of an earlier one here.
    theWindow() = this;

    cmdSelectAll->setToolTip("Select all images");
    cmdUnselectAll->setToolTip("Unselect all images");
    PlaceTwips(cmdSelectAll, 120, 60, 1335, 375);
    PlaceTwips(cmdUnselectAll, 1575, 60, 1335, 375);
    grdImages->setToolTip("Click on image to select/unselect");
    grdImages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdImages->setSelectionMode(QAbstractItemView::NoSelection);
    grdImages->verticalHeader()->hide();
    // The grid gets 9495 - 5160 = 4335 by 5430 - 1980 = 3450. The tag below repeats the same two
    // offsets, so a change to one needs the same change to the other.
    PlaceTwips(grdImages, 120, 480, 9495 - 5160, 5430 - 1980);
    mdlCommon::SetTag(grdImages, "FromWidth=5160,FromHeight=1980");

    TabHeaderRowsAfter(grdImages);
    txtPages->setToolTip("Pages to print separated by commas or blank for all.");
    txtCopies->setToolTip("Enter the number of copies to print.");
    // Pages and copies are appended to the header rows so that one loop places them all at the
    // same spacing.
    std::vector<Row> rows = HeaderRows();
    rows.push_back({lblPages, txtPages});
    rows.push_back({lblCopies, txtCopies});
    const int width = 9495;
    int top = 480;
    for (const auto& r : rows) {
        PlaceTwips(r.label, width - 4875, top, 1590, 315);
        r.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mdlCommon::SetTag(r.label, "FromRight=4875");
        // The copies box is only 480 wide: it starts at 6270 and ends at 6750, exactly where the
        // scroll bar begins (9495 - 2745).
        PlaceTwips(r.box, width - 3225, top, r.box == txtCopies ? 480 : 3105, 315);
        mdlCommon::SetTag(r.box, "FromRight=3225");
        top += kRowStep;
    }
    // This height is fixed and does not follow top. 4080 is 480 plus ten steps of 360, so the bar
    // stands beside the copies box when HeaderRows supplies nine rows before pages and copies.
    PlaceTwips(vsbCopies, width - 2745, 4080, 255, 315);
    mdlCommon::SetTag(vsbCopies, "FromRight=2745");
    vsbCopies->setRange(1, 100);
    // Puts the low end at the bottom, so dragging the thumb upwards raises the number of copies.
    vsbCopies->setInvertedAppearance(true);
    vsbCopies->setInvertedControls(false);
    PlaceTwips(chkPrintHeat, width - 1195, 4080, 1095, 315);
    PlaceTwips(lblAnnotate, width - 4875, 4440, 1590, 315);
    lblAnnotate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mdlCommon::SetTag(lblAnnotate, "FromRight=4875");
    PlaceTwips(chkAnnotate, width - 3225, 4440, 315, 315);
    mdlCommon::SetTag(chkAnnotate, "FromRight=3225");
    PlaceTwips(chkPrintPart, width - 1195, 4440, 1095, 315);
    for (QCheckBox* c : {chkPrintHeat, chkPrintPart})
        mdlCommon::SetTag(c, "FromRight=1195");

    struct Action {
        QPushButton* button;
        const char* tip;
    };
    const Action actions[] = {{cmdPrint, "Print these test reports"},
                              {cmdFax, "Queue these test reports for faxing"},
                              {cmdEmail, "Queue these test reports for emailing"},
                              {cmdCancel, "End without processing"},
                              {cmdDelete, nullptr}};
    // Five buttons at steps of 1215 start at 120, 1335, 2550, 3765 and 4980. Their tag holds the
    // same 1380 from the bottom that places them here.
    int left = 120;
    for (const Action& a : actions) {
        PlaceTwips(a.button, left, 5430 - 1380, 1095, 375);
        if (a.tip)
            a.button->setToolTip(QString::fromLatin1(a.tip));
        a.button->setAutoDefault(false);
        mdlCommon::SetTag(a.button, "FromBottom=1380");
        left += 1215;
    }
    txtPrintMsg->setReadOnly(true);
    txtPrintMsg->setFocusPolicy(Qt::NoFocus);
    QPalette pal = txtPrintMsg->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    txtPrintMsg->setPalette(pal);
    PlaceTwips(txtPrintMsg, 0, 5430 - 900, 9495 - 120, 315);
    mdlCommon::SetTag(txtPrintMsg, "FromBottom=900,FromWidth=120");
    mdlCommon::SetTag(this, "MinWidth=9615,MinHeight=5940");

    connect(cmdPrint, &QPushButton::clicked, this, &frmSelectAll::cmdPrint_Click);
    connect(cmdEmail, &QPushButton::clicked, this, &frmSelectAll::cmdEmail_Click);
    connect(cmdFax, &QPushButton::clicked, this, &frmSelectAll::cmdFax_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmSelectAll::cmdDelete_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelectAll::cmdCancel_Click);
    mdlCommon::UseDialogKeys(this, cmdCancel);
    connect(cmdSelectAll, &QPushButton::clicked, this, &frmSelectAll::cmdSelectAll_Click);
    connect(cmdUnselectAll, &QPushButton::clicked, this, &frmSelectAll::cmdUnselectAll_Click);
    connect(grdImages, &QTableWidget::cellClicked, this, &frmSelectAll::grdImages_Click);
    connect(vsbCopies, &QScrollBar::valueChanged, this, &frmSelectAll::vsbCopies_Change);
    // These three filters feed eventFilter: the text boxes for the check on leaving them, the grid
    // for the Space key.
    txtPages->installEventFilter(this);
    txtCopies->installEventFilter(this);
    grdImages->installEventFilter(this);
    // Comes last because loading moves, hides and fills the controls placed above.
    Form_Load();
}

// The order matters: rows are removed from the top of the column down, the annotate row is judged
// by where it ends up, and the grid is filled before its rows are painted as selected.
void frmSelectAll::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        const QString sizes = mdlCommon::GetIni(g.IniFile, "Form", objectName() + "_GridSizes");
        grdImages->setColumnCount(7);
        if (!sizes.trimmed().isEmpty()) {
            const QStringList pieces = sizes.split(',');
            // Form_Unload writes seven widths with a comma after each, which splits into eight
            // pieces, the last one empty; the bound of 7 leaves that one out. A shorter list sets
            // only the columns it names.
            for (int c = 0; c < 7 && c < pieces.size(); ++c)
                grdImages->setColumnWidth(c, int(mdlCommon::LeadingNumber(pieces[c])) / kTwips);
        }
        QString section = "Form";
        mdlCommon::GetFormSize(this, section);
        g.Copies = 1;
        // The text is set directly because the scroll bar has stood at 1 since its range was set.
        // Setting it to 1 again is no change, so vsbCopies_Change would not run.
        txtCopies->setText("1");
        vsbCopies->setValue(1);
        txtPages->setText(g.DefaultPages);

        // Groups the rows that move together. The heat and part boxes are not among them and have
        // to be moved separately.
        const output::PrintOptionRows options{lblPages, txtPages, lblCopies, txtCopies, vsbCopies, lblAnnotate, chkAnnotate};
        if (OfferHeaderRows()) {
            output::LoadRemembered(printChoices(*this));
        } else {
            hideAndDisable(chkPrintHeat);
            hideAndDisable(chkPrintPart);
            // With no header rows offered, the remaining options start at 480, where the header
            // rows would have begun.
            options.MoveTo(480);
        }
        if (g.DefaultPages.isEmpty()) {
            options.DropPages();
            // Follows the dropped pages row by one step, from 4080 to 3720 for heat and from 4440
            // to 4080 for part.
            setTop(chkPrintHeat, topOf(chkPrintHeat) - kRowStep);
            setTop(chkPrintPart, topOf(chkPrintPart) - kRowStep);
        }
        // Only the exact text "True" keeps the copies row; a missing entry or "true" drops it.
        if (mdlCommon::GetIni(g.IniFile, "Info", "AskForCopies") != "True")
            options.DropCopies();
        if (g.AnnotateOn) {
            chkAnnotate->setChecked(true);
        } else {
            chkAnnotate->setChecked(false);
            // The label was placed at 4440, so it stands at 480 only when the steps above have
            // moved it all the way to the top of the column.
            if (topOf(lblAnnotate) == 480) {
                // Nothing is left in the right-hand column: the grid takes the whole width.
                lblAnnotate->hide();
                hideAndDisable(chkAnnotate);
                mdlCommon::SetTag(this, "MinWidth=4785,MinHeight=5940");
                mdlCommon::SetTag(grdImages, "FromWidth=330,FromHeight=1980");
                // Called after both tags have changed, so that the new offsets take effect without
                // waiting for the user to resize the window.
                mdlCommon::FormReSize(this);
            }
        }
        cmdFax->setEnabled(g.FaxDeviceFound);
        for (QPushButton* b : {cmdPrint, cmdEmail, cmdCancel, cmdDelete})
            b->setEnabled(true);
        mdlDataAccess::LoadImageGrid(grdImages, g.FindCriteria, false);
        // Paints the rows that exist at this moment, so it has to follow the loading of the grid.
        // Every document therefore starts out selected.
        SelectAll();
        m_frame.CenterMe(this);
    });
}

void frmSelectAll::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    mdlCommon::FormReSize(this);
}

// Colours every column, so RowSelected gets the same answer whichever column it looks at. An empty
// cell has no item to carry a colour, so one is created for it.
void frmSelectAll::paintRow(int row, const QColor& colour)
{
    for (int c = 0; c < grdImages->columnCount(); ++c) {
        QTableWidgetItem* item = grdImages->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            grdImages->setItem(row, c, item);
        }
        item->setBackground(colour);
    }
}

bool frmSelectAll::RowSelected(int row) const
{
    // currentColumn is -1 until a cell becomes current; column 0 is used then. A row without an
    // item there counts as not selected.
    const int column = std::max(0, grdImages->currentColumn());
    const QTableWidgetItem* item = grdImages->item(row, column);
    return item && item->background().color() == SelectedColour();
}

// Disables its own button and enables the opposite one, as a second use would change nothing;
// UnselectAll mirrors this.
void frmSelectAll::SelectAll()
{
    mdlCommon::Procedure p("SelectAll", {objectName()});
    p.run([&] {
        for (int row = 0; row < grdImages->rowCount(); ++row)
            paintRow(row, SelectedColour());
        cmdSelectAll->setEnabled(false);
        cmdUnselectAll->setEnabled(true);
    });
}

void frmSelectAll::UnselectAll()
{
    mdlCommon::Procedure p("UnselectAll", {objectName()});
    p.run([&] {
        for (int row = 0; row < grdImages->rowCount(); ++row)
            paintRow(row, UnselectedColour());
        cmdSelectAll->setEnabled(true);
        cmdUnselectAll->setEnabled(false);
    });
}

void frmSelectAll::cmdSelectAll_Click() { SelectAll(); }

void frmSelectAll::cmdUnselectAll_Click() { UnselectAll(); }

// Works from the grid's current row and not from the signal's arguments, so the Space key in
// eventFilter can call it as well.
void frmSelectAll::grdImages_Click()
{
    mdlCommon::Procedure p("grdImages_Click", {objectName()});
    p.run([&] {
        const int row = grdImages->currentRow();
        if (row < 0 || m_busy)
            return;
        paintRow(row, RowSelected(row) ? UnselectedColour() : SelectedColour());
        // After a single change the rows may be mixed, so both buttons have something to do again.
        cmdSelectAll->setEnabled(true);
        cmdUnselectAll->setEnabled(true);
    });
}

bool frmSelectAll::txtPages_Validate()
{
    bool accepted = true;
    mdlCommon::Procedure p("txtPages_Validate", {objectName()});
    p.run([&] {
        if (!output::CheckPagesBox(txtPages)) {
            accepted = false;
            // The check runs while focus is already on its way to another control, so the box asks
            // for it back only once that move is finished. Naming the box as the timer's context
            // drops the request if the box is destroyed first.
            QTimer::singleShot(0, txtPages, [box = txtPages] { box->setFocus(); });
        }
    });
    // Stays true when the check itself fails with an error, so only a definite refusal counts as
    // not accepted.
    return accepted;
}

void frmSelectAll::txtCopies_Validate()
{
    // The cap of 1000 comes before the conversion to int, so a very long number cannot overflow
    // it. "250" becomes 100, and "0" becomes 1.
    const int copies = std::clamp(int(std::min(mdlCommon::LeadingNumber(txtCopies->text()), 1000.0)), 1, 100);
    txtCopies->setText(QString::number(copies));
}

void frmSelectAll::vsbCopies_Change() { txtCopies->setText(QString::number(vsbCopies->value())); }

bool frmSelectAll::eventFilter(QObject* watched, QEvent* event)
{
    // Space on a row selects or unselects it, as a click does
    if (event->type() == QEvent::KeyPress && watched == grdImages) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, so it does not count as a modifier; Space with Shift,
        // Ctrl or Alt goes on to the grid as usual.
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            grdImages_Click();
            // Marks the key as handled, so the grid does not act on it too.
            return true;
        }
    }
    // Once the window is unloading, focus still moves between controls, but a check then could
    // open a message or ask for focus in a closing window. Disabled boxes are passed over as well.
    if (!m_unloaded && mdlCommon::LeftForAnotherControl(qobject_cast<QWidget*>(watched), event)) {
        if (watched == txtPages && txtPages->isEnabled())
            txtPages_Validate();
        else if (watched == txtCopies && txtCopies->isEnabled())
            txtCopies_Validate();
    }
    return QWidget::eventFilter(watched, event);
}

// During a run this only records the request and leaves the window open; otherwise it closes
// through closeEvent, so settings are saved on this way out too.
void frmSelectAll::cmdCancel_Click()
{
    if (m_busy) {
        m_cancelled = true;
        return;
    }
    close();
}

void frmSelectAll::closeEvent(QCloseEvent* e)
{
    if (m_busy) {
        // The close box during a run: the run stops after the row in hand and closes the window.
        m_cancelled = true;
        e->ignore();
        return;
    }
    // Keeps a second close event from saving the settings again.
    if (!m_unloaded)
        Form_Unload();
    e->accept();
}

void frmSelectAll::Form_Unload()
{
    m_unloaded = true;
    mdlCommon::Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        QString widths;
        // Widths are stored in twips, as whole pixels times kTwips, so the division in Form_Load
        // gives back the same pixels.
        for (int c = 0; c < 7; ++c)
            widths += QString::number(grdImages->columnWidth(c) * kTwips) + ",";
        mdlCommon::PutIni(g.IniFile, "Form", objectName() + "_GridSizes", widths);
        QString section = "Form";
        mdlCommon::SaveFormSize(this, section);
        output::SaveRemembered(printChoices(*this));
    });
    // Done outside the run, so the window is released even when saving failed. The test protects a
    // newer window that has registered itself in the meantime.
    if (theWindow() == this)
        theWindow() = nullptr;
}
