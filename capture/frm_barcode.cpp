// The barcoded documents window: its controls, loading, sizing, unloading and brightness.
#include "capture/frm_barcode.h"
#include "capture/drop_intake.h"
#include "capture/frm_scan.h"
#include "capture/scan_options.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/form_routines.h"
#include "common/image_names.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/window_keys.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <algorithm>

using namespace mdlCommon;

namespace capture {
namespace {

// The window opens at 664 by 389 pixels, because the layout in this file counts 15 twips to the
// pixel. Form_Resize relies on these figures: its margins give back the positions set in
// buildControls when the window has its smallest size.
constexpr int kDesignWidth = 9960, kDesignHeight = 5835;   // twips
constexpr int kMinWidth = 10080, kMinHeight = 5535;       // twips; the height beside the allowance

} // namespace

BarcodeKeys BarcodeValues(const QString& text)
{
    // Empty pieces are kept, so two TABs in a row still count as a value between them and the
    // later values keep their places. Empty text gives one empty piece: an empty P/O with all
    // numbers 0.
    const QStringList values = text.split(QChar('\t'));
    BarcodeKeys keys;
    keys.PO = values.value(0);
    if (values.size() == 2) {
        keys.Rcp = ToInt16(values[1]);
    } else if (values.size() == 3) {
        keys.Ln = ToInt16(values[1]);
    } else if (values.size() >= 4) {
        keys.Rcp = ToInt16(values[1]);
        keys.Ln = ToInt16(values[2]);
        keys.Tag = ToInt16(values[3]);
    }
    return keys;
}

// Members are built in the order the class declares them, not the order written here. Each frame
// must therefore stay declared before the buttons and fields that take it as parent, and m_twnMain
// before m_run, which is handed the scanner.
frmBarcode::frmBarcode(ChildFrame& frame, QWidget* parent)
    : QWidget(parent), grdMain(named<QTableWidget>(this, "grdMain")),
      imcMain(named<mdlViewScan::ScanImageControl>(this, "imcMain")), picDrag(named<QLabel>(this, "picDrag")),
      hsbImages(named<QScrollBar>(this, "hsbImages")), fraControls(named<QFrame>(this, "fraControls")),
      cmdScan(named<QPushButton>(fraControls, "cmdScan")), cmdRead(named<QPushButton>(fraControls, "cmdRead")),
      cmdUpdate(named<QPushButton>(fraControls, "cmdUpdate")), cmdCancel(named<QPushButton>(fraControls, "cmdCancel")),
      frmSize(named<QGroupBox>(fraControls, "frmSize")), optLetter(named<QRadioButton>(frmSize, "optLetter")),
      optLegal(named<QRadioButton>(frmSize, "optLegal")), optA4(named<QRadioButton>(frmSize, "optA4")),
      frmResolution(named<QGroupBox>(fraControls, "frmResolution")),
      opt200(named<QRadioButton>(frmResolution, "opt200")), opt300(named<QRadioButton>(frmResolution, "opt300")),
      frmBright(named<QGroupBox>(fraControls, "frmBright")), txtBright(named<QLineEdit>(frmBright, "txtBright")),
      hsbBright(named<QScrollBar>(frmBright, "hsbBright")), txtGrid(named<QLineEdit>(this, "txtGrid")),
      m_frame(frame), m_twnMain(scan::openScanner())
{
    setObjectName("frmBarcode");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Add Barcoded Documents");
    buildControls();
    // The hooks capture only this window, so discard deletes whatever m_workFile names when it is
    // called; the name is still empty at this point and is set by Form_Load. closeEvent and busy()
    // use m_run without a null test, so it has to exist before either can run.
    m_run = std::make_unique<mdlViewScan::ScanRun>(this, *this, *m_twnMain, mdlViewScan::ScanRun::Hooks{
        .storePage = [this](Procedure& p, bool) { storeScannedPage(p); },
        .discard = [this] { KillFile(m_workFile); },
        .acceptFirstPage = [this] { return firstPageHasBarcodes(); }});
    m_run->setBusyControls({cmdScan, cmdRead, cmdUpdate, cmdCancel});
    Form_Load();
}

frmBarcode::~frmBarcode() = default;

void frmBarcode::buildControls()
{
    resize(kDesignWidth / 15, kDesignHeight / 15);
    setAcceptDrops(true);
    PlaceTwips(grdMain, 60, 60, 6135, 3975);
    grdMain->setColumnCount(colCount);
    grdMain->verticalHeader()->hide();
    // 285 twips are 19 pixels. The minimum is set as well as the default, so that a taller minimum
    // from the style does not stand in the way of rows this low.
    grdMain->verticalHeader()->setMinimumSectionSize(285 / 15);
    grdMain->verticalHeader()->setDefaultSectionSize(285 / 15);
    grdMain->setSelectionMode(QAbstractItemView::NoSelection);
    grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(grdMain, &QTableWidget::cellClicked, this, &frmBarcode::grdMain_Click);

    PlaceTwips(imcMain, 6240, 60, 3675, 5355);
    // The drop label has exactly the preview's rectangle, and Form_Resize gives both the same
    // geometry again. Because the label takes drops itself, eventFilter has to pass them on to the
    // window's handlers.
    PlaceTwips(picDrag, 6240, 60, 3675, 5355);
    picDrag->setToolTip("Drag and drop an image file or attachment here");
    picDrag->setAcceptDrops(true);
    picDrag->installEventFilter(this);
    PlaceTwips(hsbImages, 6240, 5460, 3675, 315);
    hsbImages->setOrientation(Qt::Horizontal);
    hsbImages->setEnabled(false);
    connect(hsbImages, &QScrollBar::valueChanged, this, &frmBarcode::hsbImages_Change);

    PlaceTwips(fraControls, 840, 4140, 4575, 1575);
    fraControls->setFrameShape(QFrame::NoFrame);
    const struct {
        QPushButton* button;
        const char* caption;
        int left;
    } buttons[] = {{cmdScan, "&Scan", 0}, {cmdRead, "&Read", 1200}, {cmdUpdate, "&Update", 2400}, {cmdCancel, "E&nd", 3600}};
    for (const auto& b : buttons) {
        b.button->setText(b.caption);
        PlaceTwips(b.button, b.left, 0, 975, 375);
    }
    cmdScan->setDefault(true);
    mdlCommon::UseDialogKeys(this, cmdCancel);
    cmdScan->setToolTip("Scan the MTR with the above information");
    cmdCancel->setToolTip("End without scanning");
    cmdUpdate->setEnabled(false);
    connect(cmdScan, &QPushButton::clicked, this, &frmBarcode::cmdScan_Click);
    connect(cmdRead, &QPushButton::clicked, this, &frmBarcode::cmdRead_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmBarcode::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmBarcode::cmdCancel_Click);

    SetUpOptionBoxes({frmSize, optLetter, optLegal, optA4, frmResolution, opt200, opt300, frmBright, txtBright, hsbBright},
                     0, 1620, 3240, 480);
    frmResolution->setTitle("Res&olution");   // "&Read" takes R here
    connect(hsbBright, &QScrollBar::valueChanged, this, &frmBarcode::hsbBright_Change);
    txtBright->installEventFilter(this);

    txtGrid->hide();
    txtGrid->setEnabled(false);
    txtGrid->installEventFilter(this);
}

void frmBarcode::Form_Load()
{
    Procedure p("Form_Load", {objectName()});
    p.run([&] {
        // Until this is set Form_Resize returns at once, so resize events that come before the
        // load do no layout.
        m_resizeReady = true;
        m_workFile = tempWorkFile();
        // Letter is the fallback: only a stored "G" or "A" moves the choice away from it, while
        // "L", a missing entry or anything else leaves it.
        optLetter->setChecked(true);
        LoadResolution(opt200, opt300);
        const QString size = GetIni(g.IniFile, "Form", "BarcodePageSize");
        if (size == "G")
            optLegal->setChecked(true);
        else if (size == "A")
            optA4->setChecked(true);
        m_brightness = BrightnessOf(GetIni(g.IniFile, "Info", "Brightness"));
        showBrightness();
        Form_Resize();
        QString section = "Form";
        GetFormSize(this, section);
        for (int col = 0; col < colCount; ++col) {
            // Widths are stored in twips. A missing entry counts as 0 and becomes 600, and so does
            // a column the user narrowed below 200; 200 itself is kept.
            const double stored = LeadingNumber(GetIni(g.IniFile, "Form", "BarcodeColWidth" + QString::number(col)));
            // A width beyond any screen is taken as unset too.
            const double width = stored < 200 || stored > 1e6 ? 600 : RoundHalfEven(stored);
            grdMain->setColumnWidth(col, int(width) / kTwipsPerPixel);
        }
        m_frame.ChildLoad(this);
        m_client = barcode::makeReceivingLineClient(GetIni(g.IniFile, "Data", "KZRClient"), g.AppPath);
        ClearGrid();
    });
    // The load may have failed before it made a client. Client() dereferences the pointer
    // unchecked, so one is made here without settings.
    if (!m_client)
        m_client = barcode::makeReceivingLineClient({}, {});
}

QString frmBarcode::tempWorkFile() const { return GetPath(g.TempDir, "TempBarcode.tif"); }

// Letter is a single space here, whereas Form_Unload writes it to the settings as "L"; the two
// codes are not interchangeable.
QString frmBarcode::sizeCode() const { return optLegal->isChecked() ? "G" : optA4->isChecked() ? "A" : " "; }

void frmBarcode::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

void frmBarcode::Form_Resize()
{
    QWidget* outer = OuterWindow(this);
    if (!m_resizeReady || (outer->windowState() & Qt::WindowMinimized))
        return;
    // Correcting the outer window's size below can bring another resize event. The cleared flag
    // makes that nested call return, and it is set again once the layout is done.
    m_resizeReady = false;
    Procedure p("Form_Resize", {objectName()});
    p.run([&] {
        const qint32 allowance = g.FrameHeightAllowance;
        const TwipRect r = KeepMinimumSize(outer, kMinWidth, allowance + kMinHeight);
        // The preview grows with the window, never beyond the window's own area.
        QRect imc = imcMain->geometry();
        QRect bar = hsbImages->geometry();
        if (r.height >= allowance + kMinHeight) {
            // The first figure comes from the outer window, the second from this widget. At the
            // smallest height the first is 5535 - 180 = 5355 twips, the height buildControls set.
            // The 480 is the 60 above the preview plus 420 below it for the gap, the scroll bar
            // and the margin.
            imc.setHeight(std::min(r.height - allowance - 180, height() * 15 - 480) / 15);
            bar.moveTop(std::min(r.height - allowance - 75, height() * 15 - 375) / 15);
        }
        // A side still below its minimum keeps the extent it had. At 10080 the first figure gives
        // 10080 - 6405 = 3675 twips, the width set in buildControls; 6300 is the preview's left
        // edge at 6240 plus a margin of 60.
        if (r.width >= kMinWidth) {
            imc.setWidth(std::min(r.width - 6405, width() * 15 - 6300) / 15);
            bar.setWidth(imc.width());
        }
        imcMain->setGeometry(imc);
        picDrag->setGeometry(imc);
        hsbImages->setGeometry(bar);
    });
    m_resizeReady = true;
}

void frmBarcode::closeEvent(QCloseEvent* e)
{
    // A running scan ends after its current page, as Cancel ends it; the window closes after it.
    if (m_run->closeWhenDone() || m_updating || m_listing) {
        // WA_DeleteOnClose deletes the window only after an accepted close, so ignoring the event
        // keeps it alive under the running work. Only the scan is told to close later; during an
        // Update or a listing nothing here remembers the request.
        e->ignore();
        return;
    }
    Form_Unload();
    e->accept();
}

void frmBarcode::Form_Unload()
{
    if (m_unloaded)
        return;
    // Set before any work, so a second close event neither saves the settings nor calls
    // ChildUnload again.
    m_unloaded = true;
    m_resizeReady = false;
    Procedure p("Form_Unload", {objectName()});
    // The dropped attachments are removed after this block, so they go even when one of its steps
    // fails.
    p.run([&] {
        const Qt::WindowStates state = OuterWindow(this)->windowState();
        // Minimized is tested first and wins if both states are set. The stored value is one less
        // than this code: -1 normal, 0 minimized, 1 maximized.
        const int windowState = state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0;
        PutIni(g.IniFile, "Form", "BarcodeWindowState", QString::number(windowState - 1));
        for (int col = 0; col < colCount; ++col)
            PutIni(g.IniFile, "Form", "BarcodeColWidth" + QString::number(col),
                   QString::number(grdMain->columnWidth(col) * kTwipsPerPixel));
        PutIni(g.IniFile, "Form", "BarcodePageSize", optLegal->isChecked() ? "G" : optA4->isChecked() ? "A" : "L");
        QString section = "Form";
        SaveFormSize(this, section);
        m_frame.ChildUnload(this);
        // The window's own work file goes with it; a file the user chose to read stays.
        if (m_workFile == tempWorkFile()) {
            // The preview document may still hold the work file, so it is closed before the file
            // is deleted.
            imcMain->doc().close();
            KillFile(m_workFile);
        }
    });
    // Dropped attachments stay while their copy is listed; they and their folders go here.
    mdlViewScan::RemoveSavedAttachments(m_attachments);
}

// Going through close() puts End under the same rules in closeEvent as the window's own close
// button.
void frmBarcode::cmdCancel_Click() { close(); }

void frmBarcode::lockForRun(bool locked)
{
    grdMain->setEnabled(!locked);
    // Disabling the frame disables its children too, End and the option boxes included. The window
    // can still be asked to close in other ways, which is why closeEvent tests m_updating and
    // m_listing itself.
    fraControls->setEnabled(!locked);
}

void frmBarcode::hsbBright_Change(int value)
{
    m_brightness = qint16(value);
    txtBright->setText(QString::number(value));
}

// Typed text counts only from here, on leaving the field or pressing Return; until then
// m_brightness keeps its former value. Showing the result replaces what was typed with the value
// really in use.
void frmBarcode::txtBright_LostFocus()
{
    m_brightness = BrightnessOf(txtBright->text());
    showBrightness();
}

void frmBarcode::showBrightness()
{
    ShowBrightness(txtBright, hsbBright, m_brightness);
}

bool frmBarcode::eventFilter(QObject* watched, QEvent* e)
{
    // Returning true ends the handling of the drag here, so the label does not process it as well.
    // Other events of the label go on as usual.
    if (watched == picDrag) {
        if (e->type() == QEvent::DragEnter) {
            dragEnterEvent(static_cast<QDragEnterEvent*>(e));
            return true;
        }
        if (e->type() == QEvent::Drop) {
            dropEvent(static_cast<QDropEvent*>(e));
            return true;
        }
    } else if (e->type() == QEvent::FocusOut) {
        // The focus event is not swallowed, so the field still does its own work on it. For
        // txtGrid a loss of focus counts only while it is visible; once hidden, it has no cell
        // edit to finish.
        if (watched == txtBright)
            txtBright_LostFocus();
        else if (watched == txtGrid && txtGrid->isVisible())
            txtGrid_LostFocus();
    } else if (watched == txtBright && e->type() == QEvent::KeyPress) {
        // The brightness is taken over before the key travels on, so whatever Return sets off
        // afterwards finds the new value.
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            txtBright_LostFocus();
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace capture
