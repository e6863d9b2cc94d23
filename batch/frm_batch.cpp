// The batch window: its controls, opening, layout around the splitter, the tab rules, the reset
// and closing.
#include "batch/frm_batch.h"
#include "capture/scan_options.h"
#include "capture/drop_intake.h"
#include "common/controls.h"
#include "common/files.h"
#include "common/form_routines.h"
#include "common/image_names.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/sys/paths.h"
#include "platform/sys/work_files.h"
#include "common/window_keys.h"
#include "database/connection.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTabBar>
#include <algorithm>

using namespace mdlCommon;

namespace batch {
namespace {

// Sizes here are in twips, 15 to a pixel: 8925 by 6345 comes to 595 by 423 pixels.
constexpr int kDesignWidth = 8925, kDesignHeight = 6345;   // twips
// Form_Resize adds g.FrameHeightAllowance to the height before it enforces the minimum;
// SizeControls lays nothing out below the same two limits.
constexpr int kMinWidth = 9060, kMinHeight = 6075;         // the height beside the allowance
// Both the design position of the splitter and the furthest left it may go: Form_Load and
// SplitterDropped raise smaller values to it.
constexpr int kSplitterLeft = 4020;
constexpr int kDesignColumnWidths[5] = {900, 900, 900, 900, 960};

// The division drops the remainder, so 22 twips become 1 pixel. Code that reads a position back
// multiplies by 15, so saved values are multiples of 15 and survive the round trip: 268 pixels are
// saved as 4020 and come back as 268.
int px(int twips) { return twips / 15; }

} // namespace

// Members are initialised in the order the header declares them, not the order written here. Each
// group box must therefore stay declared before the controls that take it as parent, such as
// fraAction before lblPage, or they would be given an unset pointer.
frmBatch::frmBatch(ChildFrame& frame, QWidget* parent)
    : QWidget(parent), tabMain(named<QTabWidget>(this, "tabMain")), fraSeparator(named<QFrame>(this, "fraSeparator")),
      imcMain(named<mdlViewScan::ScanImageControl>(this, "imcMain")), picDrag(named<QLabel>(this, "picDrag")),
      lblHeat(named<QLabel>(this, "lblHeat")), txtHeat(named<QPlainTextEdit>(this, "txtHeat")),
      lblPart(named<QLabel>(this, "lblPart")), txtPart(named<QPlainTextEdit>(this, "txtPart")),
      lblPO(named<QLabel>(this, "lblPO")), txtPO(named<QPlainTextEdit>(this, "txtPO")),
      lblVend(named<QLabel>(this, "lblVend")), txtVend(named<QLineEdit>(this, "txtVend")),
      lblMfg(named<QLabel>(this, "lblMfg")), txtMfg(named<QLineEdit>(this, "txtMfg")),
      fraAction(named<QGroupBox>(this, "fraAction")), lblPage(named<QLabel>(fraAction, "lblPage")),
      optNew(named<QRadioButton>(fraAction, "optNew")), optAppend(named<QRadioButton>(fraAction, "optAppend")),
      optSkip(named<QRadioButton>(fraAction, "optSkip")), cmdPrevious(named<QPushButton>(this, "cmdPrevious")),
      cmdNext(named<QPushButton>(this, "cmdNext")), cmdAdd(named<QPushButton>(this, "cmdAdd")),
      cmdCancel(named<QPushButton>(this, "cmdCancel")), imcView(named<img::ImageView>(this, "imcView")),
      grdSave(named<QTableWidget>(this, "grdSave")), fraBright(named<QGroupBox>(this, "fraBright")),
      txtBright(named<QLineEdit>(fraBright, "txtBright")), hsbBright(named<QScrollBar>(fraBright, "hsbBright")),
      fraSize(named<QGroupBox>(this, "fraSize")), optLetter(named<QRadioButton>(fraSize, "optLetter")),
      optLegal(named<QRadioButton>(fraSize, "optLegal")), optA4(named<QRadioButton>(fraSize, "optA4")),
      fraResolution(named<QGroupBox>(this, "fraResolution")), opt200(named<QRadioButton>(fraResolution, "opt200")),
      opt300(named<QRadioButton>(fraResolution, "opt300")), cmdScan(named<QPushButton>(this, "cmdScan")),
      fraRead(named<QWidget>(this, "fraRead")), lblFilesDir(named<QLabel>(fraRead, "lblFilesDir")),
      txtFilesDir(named<QLineEdit>(fraRead, "txtFilesDir")), cmdGetDir(named<QPushButton>(fraRead, "cmdGetDir")),
      lstFiles(named<QListWidget>(fraRead, "lstFiles")), cmdClearAll(named<QPushButton>(fraRead, "cmdClearAll")),
      cmdSelectAll(named<QPushButton>(fraRead, "cmdSelectAll")), m_frame(frame), m_twnMain(scan::openScanner())
{
    setObjectName("frmBatch");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Add Documents in Batch");
    setAcceptDrops(true);
    buildControls();
    // The run is handed the scanner by reference. m_run is declared after m_twnMain, so it is
    // destroyed first and the scanner outlives it.
    m_run = std::make_unique<mdlViewScan::ScanRun>(this, *this, *m_twnMain, mdlViewScan::ScanRun::Hooks{
        .storePage = [this](Procedure& p, bool) { storeScannedPage(p); },
        .discard = {},   // Cancel and No both keep the pages scanned
        .acceptFirstPage = {}});
    m_run->setBusyControls({cmdScan});
    // Loading comes last: it fills the controls and can go through tabMain_Click, so everything
    // must be built and connected by then.
    Form_Load();
}

frmBatch::~frmBatch() = default;

// Gives the controls made in the constructor their places, captions and connections. The order of
// the tabs is fixed: tabMain_Click, LoadData and keyPressEvent refer to them by number, 0 for
// Index, 1 for Review, 2 for Scan and 3 for Read.
void frmBatch::buildControls()
{
    resize(px(kDesignWidth), px(kDesignHeight));
    PlaceTwips(tabMain, 120, 120, 3855, 6135);
    // no letter of the frame's menus (File, Edit, Window, Help): Alt+W and Alt+E open those
    const char* captions[] = {"&Index", "Re&view", "&Scan", "&Read"};
    QWidget* tabs[4];
    for (int i = 0; i < 4; ++i) {
        tabs[i] = new QWidget;
        tabMain->addTab(tabs[i], captions[i]);
    }
    buildIndexTab(tabs[0]);
    grdSave->setParent(tabs[1]);
    PlaceTwips(grdSave, 240, 600, 3375, 5295);
    grdSave->setColumnCount(5);
    grdSave->horizontalHeader()->hide();
    grdSave->verticalHeader()->hide();
    grdSave->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSave->setSelectionMode(QAbstractItemView::SingleSelection);
    grdSave->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSave->setToolTip("Select a line to change");
    for (int c = 0; c < 5; ++c)
        grdSave->setColumnWidth(c, px(kDesignColumnWidths[c]));
    connect(grdSave, &QTableWidget::cellClicked, this, &frmBatch::grdSave_Click);
    buildScanTab(tabs[2]);
    buildReadTab(tabs[3]);
    // The design measures a tab's controls from the top of the tab control, its row of tabs
    // included; a page here begins below the tabs, so its controls move up by the tabs' height.
    const int tabRow = tabMain->tabBar()->sizeHint().height();
    // Only direct children move; a control inside a group box moves along with its box and would
    // otherwise be shifted twice. With a tab row of 24 pixels, the grid placed at 600 twips (40
    // pixels) ends at 16, and nothing goes above 0.
    for (QWidget* tab : tabs)
        for (QWidget* control : tab->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            control->move(control->x(), std::max(0, control->y() - tabRow));
    // Connected only after the pages are in: adding the first tab already changes the current
    // index, and tabMain_Click would then run on a half-built window.
    connect(tabMain, &QTabWidget::currentChanged, this, &frmBatch::tabMain_Click);

    PlaceTwips(fraSeparator, kSplitterLeft, 4680, 22, 1575);
    fraSeparator->setFrameShape(QFrame::VLine);
    fraSeparator->setCursor(Qt::SizeHorCursor);
    // The window's eventFilter handles the splitter's press and release, so the frame needs no
    // class of its own.
    fraSeparator->installEventFilter(this);

    PlaceTwips(imcMain, 4080, 120, 4740, 6135);
    imcMain->setToolTip("Hold mouse button down to magnify, double click to rotate.");
    imcMain->setRubberBandEnabled(false);
    // The filter catches the double click, which rotates the page; press, move and release arrive
    // through the signals below.
    imcMain->installEventFilter(this);
    connect(imcMain, &img::ImageView::mousePressed, this, [this] { imcMain_MouseDown(); });
    connect(imcMain, &img::ImageView::mouseMoved, this, [this](Qt::MouseButtons, Qt::KeyboardModifiers, QPointF at) {
        imcMain_MouseMove(at);
    });
    connect(imcMain, &img::ImageView::mouseReleased, this, [this] { imcMain_MouseUp(); });
    // The hint covers exactly the area of the page image and lies on top of it until tabMain_Click
    // hides it on the way to the Index tab. SizeControls keeps the two rectangles equal.
    picDrag->setGeometry(imcMain->geometry());
    picDrag->setText("Drag and drop an image file or attachment here");
    picDrag->setAlignment(Qt::AlignCenter);
    picDrag->setWordWrap(true);
    picDrag->setFrameShape(QFrame::Box);
    picDrag->setAutoFillBackground(true);
    picDrag->setToolTip("Drag and drop an image file or attachment here");
    picDrag->raise();
}

void frmBatch::buildIndexTab(QWidget* tab)
{
    const struct {
        QLabel* label;
        QWidget* box;
        const char* caption;
        int top, height;
        const char* tip;
    } fields[] = {
        {lblHeat, txtHeat, "Heat #:", 480, 600, "Enter all of the heat #s on the MTR separated by spaces"},
        {lblPart, txtPart, "Part #:", 1140, 600, "Enter all of the parts that go with the heat #s separated by spaces"},
        {lblPO, txtPO, "P/O #:", 1800, 600, "Enter all of the P/O's  that go with these heat #s separated by spaces"},
        {lblVend, txtVend, "Vendor:", 2460, 285, "Enter the Vendor for this MTR"},
        {lblMfg, txtMfg, "Mfg:", 2820, 285, "Enter the Mfg for this MTR"},
    };
    for (const auto& f : fields) {
        f.label->setParent(tab);
        f.label->setText(f.caption);
        f.label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // Right-aligned against the box; as wide as its caption needs.
        const int right = 720 / 15;
        // The label's right edge stays at 48 pixels: a caption 30 pixels wide starts at 18, and
        // one of 60 starts at 0 and is cut to 48.
        f.label->setGeometry(std::max(0, right - f.label->sizeHint().width()), f.top / 15,
                             std::min(right, f.label->sizeHint().width()), 285 / 15);
        f.box->setParent(tab);
        PlaceTwips(f.box, 780, f.top, 2900, f.height);
        f.box->setToolTip(f.tip);
        // Through the filter all five boxes select their text on focus, and the three multi-line
        // ones also get their handling of Return.
        f.box->installEventFilter(this);
    }
    // Tab moves on to the next control here, as it does in the one-line boxes, instead of typing a
    // tab into the entry.
    for (QPlainTextEdit* box : {txtHeat, txtPart, txtPO})
        box->setTabChangesFocus(true);
    connect(txtHeat, &QPlainTextEdit::textChanged, this, &frmBatch::txtHeat_Change);
    connect(txtPart, &QPlainTextEdit::textChanged, this, &frmBatch::txtPart_Change);

    fraAction->setParent(tab);
    fraAction->setTitle("Action");
    PlaceTwips(fraAction, 120, 3240, 3615, 615);
    PlaceTwips(lblPage, 120, 300, 720, 255);
    const struct {
        QRadioButton* option;
        const char* caption;
        const char* tip;
        int left;
        int width;
    } options[] = {{optNew, "&New", "Select to start new document", 840, 780},
                   {optAppend, "Appen&d", "Select to append this page to the last document", 1620, 1140},
                   {optSkip, "S&kip", "Select to not save this page or document", 2760, 800}};
    for (const auto& o : options) {
        o.option->setText(o.caption);
        o.option->setToolTip(o.tip);
        PlaceTwips(o.option, o.left, 270, o.width, 255);
    }
    mdlCommon::TabToCheckedOption(fraAction);

    const struct {
        QPushButton* button;
        const char* caption;
        const char* tip;
        int left;
    } buttons[] = {{cmdPrevious, "&Prev", "Move to previous page or document", 150},
                   {cmdNext, "Ne&xt", "Move to next page or document", 1050},
                   {cmdAdd, "&Add", "Add the indexed documents to your document system", 1950},
                   {cmdCancel, "&Cancel", "", 2850}};
    for (const auto& b : buttons) {
        b.button->setParent(tab);
        b.button->setText(b.caption);
        b.button->setToolTip(b.tip);
        PlaceTwips(b.button, b.left, 3960, 855, 375);
    }
    for (QPushButton* b : {cmdPrevious, cmdNext, cmdAdd})
        b->setEnabled(false);
    connect(cmdPrevious, &QPushButton::clicked, this, &frmBatch::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmBatch::cmdNext_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &frmBatch::cmdAdd_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmBatch::cmdCancel_Click);
    mdlCommon::UseDialogKeys(this);   // Escape: keyPressEvent


    imcView->setParent(tab);
    PlaceTwips(imcView, 120, 4500, 3615, 1515);
    imcView->setRubberBandEnabled(false);
}

// Opens the window in a fixed order: the data is loaded while layout is still held off, then the
// layout is switched on and run once, and then the saved splitter, columns, tab and page size are
// applied and the controls laid out again around them.
void frmBatch::Form_Load()
{
    Procedure p("Form_Load", {objectName()});
    p.run([&] {
        ClearGrid();
        LoadData();
        // Until this is set, Form_Resize returns at once, so resize events during building and
        // loading lay nothing out.
        m_resizeReady = true;
        // A work file of this process: two programs that share the temporary folder never share
        // it, and what a killed run left goes with a later clean-up of the folder.
        TempFile = sys::newWorkFile(sys::nativePath(g.TempDir), "TempBatch.tif");
        Form_Resize();
        // Form_Unload writes this value on closing. Zero is taken to mean that no layout was
        // saved, and the whole block is skipped, leaving the design widths.
        const int separator = ToInt32(GetIni(g.IniFile, "Form", "BatchSeparator"));
        if (separator != 0) {
            QString section;
            GetFormSize(this, section);
            // A saved position left of the design one is raised to it: 3000 becomes 4020, or 268
            // pixels.
            fraSeparator->move(px(std::max(separator, kSplitterLeft)), fraSeparator->y());
            for (int c = 0; c < 5; ++c) {
                const int width = ToInt32(GetIni(g.IniFile, "Form", "BatchColWidth" + QString::number(c)));
                // A column saved narrower than 200 twips comes back at 600 (40 pixels), so none
                // reopens too narrow to see or to grab.
                grdSave->setColumnWidth(c, px(width < 200 ? 600 : width));
            }
            // If LoadData left this tab open, the index does not change, no signal is sent and
            // tabMain_Click does not run a second time.
            tabMain->setCurrentIndex(ToInt16(GetIni(g.IniFile, "Form", "BatchFirstTab")));
            const QString size = GetIni(g.IniFile, "Form", "BatchPageSize");
            // The codes are those Form_Unload writes: A for A4, G for legal and L for letter. Any
            // other value selects letter.
            selectSize(size == "A" ? optA4 : size == "G" ? optLegal : optLetter);
            SizeControls();
        }
        GridClicksOn = true;
        m_frame.ChildLoad(this);
        // The three captions and tips set while building stay as they are when the settings name
        // no replacement.
        if (!g.POShort.isEmpty()) {
            lblPO->setText(g.POShort + ":");
            txtPO->setToolTip("Enter all of the " + g.POShort + "'s that go with these heat #s separated by spaces");
        }
        if (!g.VendShort.isEmpty()) {
            lblVend->setText(g.VendShort + ":");
            txtVend->setToolTip("Enter the " + g.VendShort + " for this MTR");
        }
        if (!g.MfgShort.isEmpty()) {
            lblMfg->setText(g.MfgShort + ":");
            txtMfg->setToolTip("Enter the " + g.MfgShort + " for this MTR");
        }
    });
}

// Puts the window back to its state before a pile: entries, images and grid are emptied, and the
// scan settings, first tab and folder are read again. It is written to be run more than once,
// hence the scanner flag and the direct calls to handlers below.
void frmBatch::LoadData()
{
    Procedure p("LoadData", {objectName()});
    p.run([&] {
        // Cleared before the tab is chosen below, because tabMain_Click sends the user back from
        // the Scan and Read tabs while it is set.
        Indexing = false;
        GridClicksOn = false;
        capture::LoadResolution(opt200, opt300);
        BrightnessValue = capture::BrightnessOf(GetIni(g.IniFile, "Info", "Brightness"));
        {
            // Both controls take the same value with their signals held back, so neither's change
            // handler runs while the other still shows the old number.
            const QSignalBlocker quiet(txtBright), still(hsbBright);
            txtBright->setText(QString::number(BrightnessValue));
            hsbBright->setValue(BrightnessValue);
        }
        // The scanner layer is asked once: listing the devices can take a while.
        if (!m_scannerAsked) {
            m_scannerAsked = true;
            m_scannerPresent = !m_twnMain->Sources().isEmpty();
        }
        tabMain->setTabEnabled(2, m_scannerPresent);
        txtHeat->clear();
        txtPart->clear();
        imcMain->doc().close();
        imcMain->Refresh();
        imcView->setImage(QImage());
        m_imcCopy.close();
        ClearGrid();
        const int tab = ToInt16(GetIni(g.IniFile, "Form", "BatchFirstTab"));
        // Qt signals a tab change only when the index really changes. If the saved tab is already
        // open, its handler is called directly so that both cases do the same work.
        if (tabMain->currentIndex() == tab)
            tabMain_Click(tab);
        else
            tabMain->setCurrentIndex(tab);
        // A folder already in the box is kept in preference to the saved one. Its text does not
        // change, so the handler is called directly.
        if (!txtFilesDir->text().isEmpty())
            txtFilesDir_Change();
        else
            txtFilesDir->setText(GetIni(g.IniFile, "Form", "BatchDir"));
    });
}

void frmBatch::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

void frmBatch::Form_Resize()
{
    QWidget* outer = OuterWindow(this);
    // A minimized window has no useful size, so the controls keep the layout they had.
    if (!m_resizeReady || (outer->windowState() & Qt::WindowMinimized))
        return;
    // Enforcing the minimum can resize the window and bring resizeEvent back here. The flag makes
    // that inner call return, and the controls are laid out once, at the final size.
    m_resizeReady = false;
    KeepMinimumSize(outer, kMinWidth, g.FrameHeightAllowance + kMinHeight);
    SizeControls();
    m_resizeReady = true;
}

// Derives every size from the outer window and the splitter's position S, in twips. At the design
// position, S = 4020 gives T = 3855 for the tab control and S - 405 = 3615 for imcView, the same
// widths buildControls sets.
void frmBatch::SizeControls()
{
    Procedure p("SizeControls", {objectName()});
    p.run([&] {
        const TwipRect r = OuterTwips(OuterWindow(this));
        const int W = r.width, H = r.height, A = g.FrameHeightAllowance;
        // Below the minimum the last layout stays, as the subtractions that follow count on at
        // least this much room.
        if (H < A + kMinHeight || W < kMinWidth)
            return;
        const int S = fraSeparator->x() * 15;
        const int T = S - 165;
        // Never below the window's own area (a frame window's caption is part of H).
        const int room = height() * 15 - 120 - 60;
        // The smaller of the two heights wins. A window 423 pixels high has 6345 - 180 = 6165
        // twips of room, so the tab control gets at most 411 pixels.
        const int pageHeight = std::min(H - A + 90, room);
        tabMain->resize(px(T), px(pageHeight));
        fraRead->resize(px(T - 360), fraRead->height());
        imcMain->setGeometry(px(S + 60), imcMain->y(), px(W - S - 300), px(pageHeight));
        picDrag->setGeometry(imcMain->geometry());
        // imcView starts 4500 twips down the tab, and 480 more are kept free. With pageHeight 6165
        // it gets at most 1185 twips, or 79 pixels, and never a negative height.
        imcView->resize(px(S - 405), px(std::max(0, std::min(H - 5340, pageHeight - 4500 - 480))));
        fraSeparator->resize(fraSeparator->width(), px(std::max(0, H - A - 4530)));
        lstFiles->resize(px(T - 480), lstFiles->height());
        txtFilesDir->resize(px(T - 720), txtFilesDir->height());

        // Measured before the grid is resized, since d, the change in width, goes to the last
        // column.
        const int present = grdSave->width() * 15;
        const int d = (T - 480) - present;
        grdSave->resize(px(T - 480), grdSave->height());
        int others = 0;
        for (int c = 0; c < 4; ++c)
            others += grdSave->columnWidth(c) * 15;
        const int last = grdSave->columnWidth(4) * 15;
        int width = last + d;
        const int left = (T - 480) - others - 375;
        // The last column grows only into free space. With S = 6000 the grid goes from 3375 to
        // 5355, so d is 1980 and the column would go from 960 to 2940; four columns of 900 and the
        // margin of 375 leave 1380, which it gets. If there is less room than it already has, it
        // keeps its old width.
        if (width > left)
            width = left > last ? left : last;
        grdSave->setColumnWidth(4, px(std::max(width, 960)));

        for (QWidget* box : std::initializer_list<QWidget*>{txtHeat, txtPart, txtPO, txtVend, txtMfg})
            box->resize(px(T - 955), box->height());
        // the button lies in the Read frame, which starts 120 twips into the tab: it stays inside it
        cmdGetDir->move(std::min(px(T - 795), fraRead->width() - cmdGetDir->width()), cmdGetDir->y());
    });
}

// Clamps the drop and lays the window out again. The left limit depends on the target: 4050 snaps
// back to 4020 when dropped on the bare window, but stays on a control.
void frmBatch::SplitterDropped(int windowX, bool onWindow)
{
    int x = windowX;
    if (onWindow ? x < 4080 : x < kSplitterLeft)
        x = kSplitterLeft;
    const int W = OuterTwips(OuterWindow(this)).width;
    // Leaves at least 800 twips for the image side. At the minimum width of 9060 the limit is
    // 8260, well right of the left limit, so the two clamps cannot conflict.
    if (x > W - 800)
        x = W - 800;
    fraSeparator->move(px(x), fraSeparator->y());
    SizeControls();
}

// Going to the Index tab is what turns ticked files or waiting scanned pages into a pile. LoadData
// also calls this directly. Each way out that loads nothing after an attempt returns to the tab
// the user came from.
void frmBatch::tabMain_Click(int newTab)
{
    // Kept in a local because setCurrentIndex below re-enters this slot, and the inner call
    // overwrites m_previousTab.
    const int previous = m_previousTab;
    m_previousTab = newTab;
    Procedure p("tabMain_Click", {objectName(), QString::number(previous)});
    p.run([&] {
        if (newTab == 2 || newTab == 3) {
            if (Indexing) {
                mdlCommon::MsgBox("Hit Cancel to reread or scan", ui::vbInformation);
                tabMain->setCurrentIndex(0);
            }
            return;
        }
        if (newTab != 0)
            return;
        picDrag->hide();
        // With no new pages to take, a pile already being indexed is left alone, so the user can
        // go to Review and back without losing entries.
        if (lstFiles->count() == 0 && !m_scanWaiting)
            return;
        // Asked before PageCount is reset, so a refusal leaves the present count untouched.
        if (refuseIntake()) {
            tabMain->setCurrentIndex(previous);
            return;
        }
        PageCount = 0;
        if (lstFiles->count() > 0) {
            // A pile refused or a count cancelled (any box has said why) leaves the list as ticked.
            if (!LoadFilesForIndexing() && PageCount == 0) {
                tabMain->setCurrentIndex(previous);
                return;
            }
            // Emptied so that coming back to this tab does not load the same files again.
            lstFiles->clear();
        } else {
            // Scanned pages to index; a pile that cannot be read has none to offer, and stays.
            QString why;
            const std::optional<int> pile = workFilePages(&why);
            // No value means a work file that is there but unreadable, while 0 means there is
            // none. This return leaves m_scanWaiting set, so the next visit to the tab tries
            // again.
            if (!pile) {
                mdlCommon::MsgBox("The pages loaded before (" + TempFile + ") cannot be read: " + why,
                                  ui::vbExclamation, "Pages Not Loaded");
                tabMain->setCurrentIndex(previous);
                return;
            }
            PageCount = *pile;
            m_scanWaiting = false;
        }
        ScanOK = false;
        if (PageCount > 0) {
            startIndexing();
            // Only Scan or Read is remembered, as the tab the next batch window opens on; a pile
            // reached from elsewhere leaves the setting alone.
            if (previous == 2 || previous == 3)
                PutIni(g.IniFile, "Form", "BatchFirstTab", QString::number(previous));
        } else {
            mdlCommon::MsgBox("Must select or scan files first!", ui::vbCritical, "Nothing Selected");
            tabMain->setCurrentIndex(previous);
        }
    });
}

// Form_Unload stands last in the condition on purpose: it asks the user, saves the settings and
// deletes the work file, so it must not run while a scan, intake or store still needs them. The ||
// stops before it in those cases.
void frmBatch::closeEvent(QCloseEvent* e)
{
    // A scan ends after its page; an intake or a store in progress keeps the window open.
    if (m_run->closeWhenDone() || m_intake || m_storing || !Form_Unload()) {
        e->ignore();
        return;
    }
    e->accept();
}

// Tells closeEvent whether the window may go. Once it has succeeded, a further close is let
// through without asking or saving again.
bool frmBatch::Form_Unload()
{
    if (m_unloaded)
        return true;
    bool unload = false;
    Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        // Cancel is the default button, so a hasty Return keeps the window. That answer leaves
        // before anything is saved or deleted.
        if (!ImagesAdded &&
            mdlCommon::MsgBox("You have not added the images yet! Is this OK?",
                   ui::vbOKCancel | ui::vbCritical | ui::vbDefaultButton2, "Images Pending") == ui::vbCancel)
            return;
        unload = true;
        g.StatusMessage = "OK";
        // Stored in twips, as Form_Load expects: 268 pixels are written as 4020.
        PutIni(g.IniFile, "Form", "BatchSeparator", QString::number(fraSeparator->x() * 15));
        for (int c = 0; c < 5; ++c)
            PutIni(g.IniFile, "Form", "BatchColWidth" + QString::number(c), QString::number(grdSave->columnWidth(c) * 15));
        PutIni(g.IniFile, "Form", "BatchPageSize", optA4->isChecked() ? "A" : optLegal->isChecked() ? "G" : "L");
        QCoreApplication::processEvents();
        QString section;
        SaveFormSize(this, section);
        m_frame.ChildUnload(this);
        mdlDataAccess::CloseConnection();
        // The work file's pages are stored or given up by now.
        m_imcCopy.close();
        // The delete follows the closing of m_imcCopy, which fetches its pages from this file;
        // some systems refuse to delete a file that is open.
        KillFile(TempFile);
    });
    if (unload) {
        m_unloaded = true;
        // Resize events that still arrive during closing no longer lay out the controls.
        m_resizeReady = false;
    }
    return unload;
}

// Checks the given button and clears the others; a null option clears all three. Qt does not let
// the checked button of an exclusive group be unchecked directly, so exclusivity is off for all of
// them before the first change and back on afterwards.
void frmBatch::selectAction(QRadioButton* option)
{
    for (QRadioButton* o : {optNew, optAppend, optSkip})
        o->setAutoExclusive(false);
    for (QRadioButton* o : {optNew, optAppend, optSkip})
        o->setChecked(o == option);
    for (QRadioButton* o : {optNew, optAppend, optSkip})
        o->setAutoExclusive(true);
}

// Works as selectAction does, for the three page sizes.
void frmBatch::selectSize(QRadioButton* option)
{
    for (QRadioButton* o : {optLetter, optLegal, optA4})
        o->setAutoExclusive(false);
    for (QRadioButton* o : {optLetter, optLegal, optA4})
        o->setChecked(o == option);
    for (QRadioButton* o : {optLetter, optLegal, optA4})
        o->setAutoExclusive(true);
}

// Escape on the Index tab while pages are indexed is Cancel (which asks before it clears the
// entries); on every other tab, or with nothing to index, it closes the window, which asks when no
// pages were added.
void frmBatch::keyPressEvent(QKeyEvent* e)
{
    // The keypad flag is ignored, but Escape with Shift, Ctrl or Alt is not taken here and goes to
    // the base class like any other key.
    if (e->key() != Qt::Key_Escape || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (Indexing && tabMain->currentIndex() == 0 && cmdCancel->isEnabled())
        cmdCancel->click();
    else
        close();
}

bool frmBatch::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == fraSeparator && e->type() == QEvent::MouseButtonPress) {
        m_splitterDrag = true;
        return true;
    }
    // A release counts only after a press on the splitter itself. The bar does not follow the
    // mouse; it jumps to its place on release.
    if (watched == fraSeparator && e->type() == QEvent::MouseButtonRelease && m_splitterDrag) {
        m_splitterDrag = false;
        const auto* m = static_cast<QMouseEvent*>(e);
        const QPoint at = fraSeparator->mapTo(this, m->position().toPoint());
        QWidget* under = childAt(at);
        bool onWindow = true;
        // Walks up from the innermost widget, so a drop on a box or button within a tab counts as
        // one on tabMain. A drop on picDrag, or where there is no child at all, counts as one on
        // the window.
        for (QWidget* w = under; w && w != this; w = w->parentWidget())
            if (w == imcMain || w == imcView || w == tabMain)
                onWindow = false;
        SplitterDropped(at.x() * 15, onWindow);
        return true;
    }
    if (watched == imcMain && e->type() == QEvent::MouseButtonDblClick) {
        imcMain_DblClick();
        return true;
    }
    if (e->type() == QEvent::KeyPress && qobject_cast<QPlainTextEdit*>(watched)) {
        // Return in a heat, part or P/O box presses the default button, as in a one-line box: the
        // entry is never broken by a line break.
        auto* key = static_cast<QKeyEvent*>(e);
        if (IsEntryReturn(*key)) {
            // Return with Shift is Return to the window
            QKeyEvent forWindow(QEvent::KeyPress, key->key(), key->modifiers() & Qt::KeypadModifier, key->text());
            // sendEvent delivers at once, so the event can live on the stack. Returning true then
            // keeps the original key from reaching the box.
            QCoreApplication::sendEvent(this, &forWindow);
            return true;
        }
        // Any other Return is swallowed without an action.
        if (IsReturnKey(*key))
            return true;
    }
    // The selection is queued because a mouse press that gives focus goes on to place the cursor,
    // which would clear a selection made now. The box is the context of the call, so the call is
    // dropped if the box is destroyed first.
    if (e->type() == QEvent::FocusIn) {
        if (auto* edit = qobject_cast<QPlainTextEdit*>(watched))
            QMetaObject::invokeMethod(edit, [edit] { edit->selectAll(); }, Qt::QueuedConnection);
        else if (auto* line = qobject_cast<QLineEdit*>(watched))
            QMetaObject::invokeMethod(line, [line] { SelectText(line); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace batch
