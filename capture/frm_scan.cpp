// The Scanning Information Entry window: its controls, loading, sizing, unloading and field entry.
#include "capture/frm_scan.h"
#include "capture/scan_options.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/form_routines.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/text_routines.h"
#include "common/window_keys.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QTimer>
#include <algorithm>

using namespace mdlCommon;

namespace capture {
namespace {

// Builds the scanning entry window, in which fields, size, resolution and brightness are set
// beside a page image. The constructor creates the controls, lays them out, ties a scan run to the
// window and loads the stored settings, in that order, since each step uses what the one before
// made. From then on resize events go through one sizing routine that enforces a minimum and
// stretches the image, while an event filter on the entry fields handles Return, the double quote
// and focus. Closing is put off while a scan runs; otherwise it saves the window's size and tells
// the frame.
constexpr int kDesignWidth = 9435, kDesignHeight = 5835;   // twips
constexpr int kMinWidth = 9555, kMinHeight = 5535;        // twips; the height beside the allowance

} // namespace

// Members are initialised in the order the class declares them, so the three group boxes must be
// declared before the buttons and fields that take them as parent, and m_twnMain must be set
// before the body hands it to the scan run.
frmScan::frmScan(ChildFrame& frame, QWidget* parent)
    : QWidget(parent), lblHeat(named<QLabel>(this, "lblHeat")), txtHeat(named<QPlainTextEdit>(this, "txtHeat")),
      lblPart(named<QLabel>(this, "lblPart")), txtPart(named<QPlainTextEdit>(this, "txtPart")),
      lblPO(named<QLabel>(this, "lblPO")), txtPO(named<QPlainTextEdit>(this, "txtPO")),
      lblVend(named<QLabel>(this, "lblVend")), txtVend(named<QLineEdit>(this, "txtVend")),
      lblMfg(named<QLabel>(this, "lblMfg")), txtMfg(named<QLineEdit>(this, "txtMfg")),
      cmdScan(named<QPushButton>(this, "cmdScan")), cmdCancel(named<QPushButton>(this, "cmdCancel")),
      frmSize(named<QGroupBox>(this, "frmSize")), optLetter(named<QRadioButton>(frmSize, "optLetter")),
      optLegal(named<QRadioButton>(frmSize, "optLegal")), optA4(named<QRadioButton>(frmSize, "optA4")),
      frmResolution(named<QGroupBox>(this, "frmResolution")), opt200(named<QRadioButton>(frmResolution, "opt200")),
      opt300(named<QRadioButton>(frmResolution, "opt300")), frmBright(named<QGroupBox>(this, "frmBright")),
      txtBright(named<QLineEdit>(frmBright, "txtBright")), hsbBright(named<QScrollBar>(frmBright, "hsbBright")),
      imcMain(named<mdlViewScan::ScanImageControl>(this, "imcMain")), m_frame(frame), m_twnMain(scan::openScanner())
{
    setObjectName("frmScan");
    // An accepted close also deletes the window, so nothing may use it once that close has been
    // processed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Scanning Information Entry");
    buildControls();
    m_run = std::make_unique<mdlViewScan::ScanRun>(this, *this, *m_twnMain, mdlViewScan::ScanRun::Hooks{
        .storePage = [this](Procedure& p, bool firstPage) { storePage(p, firstPage); },
        .discard = [] { KillFile(g.CurTempPath); },
        .acceptFirstPage = {}});
    m_run->setBusyControls({cmdScan, cmdCancel});
    Form_Load();
}

frmScan::~frmScan() = default;

void frmScan::buildControls()
{
    // Layout figures are in twips, 15 to a pixel: 9435 by 5835 gives 629 by 389 pixels.
    resize(kDesignWidth / 15, kDesignHeight / 15);
    const struct {
        QLabel* label;
        const char* caption;
        int top;
    } labels[] = {{lblHeat, "Heat #:", 120}, {lblPart, "Part #:", 1200}, {lblPO, "P/O #:", 2280},
                  {lblVend, "Vendor:", 3360}, {lblMfg, "Mfg:", 3720}};
    for (const auto& l : labels) {
        l.label->setText(l.caption);
        l.label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        PlaceTwips(l.label, 0, l.top, 645, 240);
    }
    PlaceTwips(txtHeat, 720, 120, 4695, 975);
    txtHeat->setToolTip("Enter all of the heat #s on the MTR separated by spaces");
    txtHeat->viewport()->setCursor(Qt::IBeamCursor);
    PlaceTwips(txtPart, 720, 1200, 4695, 975);
    txtPart->setToolTip("Enter all of the parts that go with the heat #s separated by spaces");
    PlaceTwips(txtPO, 720, 2280, 4695, 1005);
    txtPO->setToolTip("Enter all of the P/O's  that go with these heat #s separated by spaces");
    for (QPlainTextEdit* box : {txtHeat, txtPart, txtPO}) {
        // Tab moves on to the next field instead of being typed into the text.
        box->setTabChangesFocus(true);
        box->installEventFilter(this);
    }
    PlaceTwips(txtVend, 720, 3360, 4695, 285);
    txtVend->setToolTip("Enter the Vendor for this MTR");
    PlaceTwips(txtMfg, 720, 3720, 4695, 285);
    txtMfg->setToolTip("Enter the Mfg for this MTR");
    for (QLineEdit* box : {txtVend, txtMfg, txtBright})
        box->installEventFilter(this);

    cmdScan->setText("&Scan");
    cmdScan->setDefault(true);
    mdlCommon::UseDialogKeys(this, cmdCancel);
    cmdScan->setToolTip("Scan the MTR with the above information");
    PlaceTwips(cmdScan, 1680, 4200, 975, 375);
    cmdCancel->setText("E&nd");   // Alt+E stays the frame's Edit menu
    cmdCancel->setToolTip("End without scanning");
    PlaceTwips(cmdCancel, 3360, 4200, 975, 375);
    connect(cmdScan, &QPushButton::clicked, this, &frmScan::cmdScan_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmScan::cmdCancel_Click);

    SetUpOptionBoxes({frmSize, optLetter, optLegal, optA4, frmResolution, opt200, opt300, frmBright, txtBright, hsbBright},
                     720, 2400, 4080, 4680);
    connect(hsbBright, &QScrollBar::valueChanged, this, &frmScan::hsbBright_Change);

    PlaceTwips(imcMain, 5520, 120, 3855, 5655);

    QWidget* order[] = {txtHeat, txtPart, txtPO, txtVend, txtMfg, cmdScan, cmdCancel, optLetter, optLegal,
                        optA4, opt200, opt300, txtBright, hsbBright};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void frmScan::Form_Load()
{
    Procedure p("Form_Load", {objectName()});
    p.run([&] {
        optLetter->setChecked(true);
        // Until this is set Form_Resize returns at once, so resize events that arrive during
        // construction do no sizing.
        m_resizeReady = true;
        LoadResolution(opt200, opt300);
        // A stored value out of the scroll bar's range is taken to its nearest end.
        m_brightness = BrightnessOf(GetIni(g.IniFile, "Info", "Brightness"));
        showBrightness();
        // An empty short name leaves the caption and tip that buildControls set.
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
        for (QLabel* l : {lblHeat, lblPart, lblPO, lblVend, lblMfg}) {
            // right-aligned captions that size themselves, up to the fields beside them
            const QRect r = l->geometry();
            // 700 / 15 gives a right edge of 46 pixels, just short of the fields at 48. A caption
            // 30 wide starts at 16; one 60 wide starts at 0 and is cut to 46.
            const int right = 700 / 15;
            const int left = std::max(0, right - l->sizeHint().width());
            l->setGeometry(left, r.top(), right - left, r.height());
        }
        Form_Resize();
        QString section;
        GetFormSize(this, section);
        m_frame.ChildLoad(this);
        // Inside the frame the window's bounds are those of its frame window, which has a caption
        // of its own: the minimum applies to that window, and the frame is sized for it again.
        const QRect before = OuterWindow(this)->geometry();
        Form_Resize();
        if (OuterWindow(this)->geometry() != before)
            m_frame.ChildLoad(this);
    });
}

void frmScan::showBrightness()
{
    ShowBrightness(txtBright, hsbBright, m_brightness);
}

void frmScan::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

// Works in twips for the outer window and in pixels for the image. A minimized window is skipped,
// as its size says nothing about the layout.
void frmScan::Form_Resize()
{
    QWidget* outer = OuterWindow(this);
    if (!m_resizeReady || (outer->windowState() & Qt::WindowMinimized))
        return;
    // The flag also guards against re-entry: enforcing the minimum can resize the window, and the
    // resize event would otherwise start this routine again inside itself.
    m_resizeReady = false;
    Procedure p("Form_Resize", {objectName()});
    p.run([&] {
        const qint32 allowance = g.FrameHeightAllowance;
        // What the window's frame window adds around its own area (nothing for a window of its own).
        const qint32 decoration = (outer->height() - height()) * 15;
        // The larger of two floors applies. With an allowance of 600 and a decoration of 30 pixels
        // (450 twips), 6135 and 6285 compete, and 6285 is used.
        const qint32 minHeight = std::max(allowance + kMinHeight, decoration + kDesignHeight);
        const TwipRect r = KeepMinimumSize(outer, kMinWidth, minHeight);
        // The image control grows with the window, and never beyond the window's own area.
        QRect imc = imcMain->geometry();
        // The second limit keeps 8 pixels free below the image, which starts 8 from the top: an
        // inner height of 389 allows at most 373. Below the minimum the old height stays.
        if (r.height >= allowance + kMinHeight)
            imc.setHeight(std::min(r.height - allowance + 120, (height() - 8) * 15 - 120) / 15);
        // At the minimum, 9555 - 5700 = 3855 twips, the designed width of 257 pixels. The second
        // limit leaves 4 pixels free at the right edge.
        if (r.width >= kMinWidth)
            imc.setWidth(std::min(r.width - 5700, (width() - 4) * 15 - 5520) / 15);
        imcMain->setGeometry(imc);
    });
    m_resizeReady = true;
}

void frmScan::closeEvent(QCloseEvent* e)
{
    if (Busy()) {
        // A running scan ends after its current page, as Cancel ends it; the window closes once
        // the click on Scan is over. Nothing else closes the window under a running store.
        m_run->closeWhenDone();
        m_closePending = true;
        e->ignore();
        return;
    }
    Form_Unload();
    e->accept();
}

// Runs its work once, however many close events arrive. Clearing m_resizeReady for good also stops
// sizing while the window is being taken down.
void frmScan::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_resizeReady = false;
    Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        QString section;
        SaveFormSize(this, section);
        m_frame.ChildUnload(this);
    });
}

// Does nothing during a scan; otherwise close() leads through closeEvent to Form_Unload.
void frmScan::cmdCancel_Click()
{
    if (!Busy())
        close();
}

void frmScan::hsbBright_Change(int value)
{
    m_brightness = qint16(value);
    txtBright->setText(QString::number(value));
}

// Typed brightness counts only from here, not at each keystroke. The accepted value is written
// back, so the field and the bar show what is really held.
void frmScan::txtBright_LostFocus()
{
    m_brightness = BrightnessOf(txtBright->text());
    showBrightness();
}

// Repeats the last part: "A1 B2" becomes "A1 B2 B2". The loop ends because GetNext takes each word
// it returns off rest. An empty box ends up holding one blank.
void frmScan::txtPart_KeyPress()
{
    const QString trimmed = TrimBlanks(txtPart->toPlainText());
    QString last;
    for (QString rest = trimmed; CountWords(rest) > 0;)
        last = GetNext(rest);
    txtPart->setPlainText(trimmed + " " + last);
    // setPlainText puts the cursor back at the start, so it is moved to the end for typing to go
    // on there.
    txtPart->moveCursor(QTextCursor::End);
}

bool frmScan::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        // Character 34 is the double quote, used here as a ditto mark; returning true keeps the
        // quote itself out of the box.
        if (watched == txtPart && key->text() == QString(QChar(34))) {
            txtPart_KeyPress();
            return true;
        }
        // Return in a field presses the default button, as in the system's other entry windows; a
        // heat, part or P/O box takes no Return for a line break.
        if (IsEntryReturn(*key)) {
            // Return does not move the focus, so no FocusOut comes before the click; the typed
            // brightness has to be taken over first.
            if (watched == txtBright)
                txtBright_LostFocus();
            if (cmdScan->isEnabled())
                cmdScan->click();
            // The key is consumed even when the Scan button is disabled.
            return true;
        }
        // Return keys that did not count as an entry Return are still kept from breaking the line
        // in the multi-line boxes; single-line fields get them as usual.
        if (IsReturnKey(*key) && qobject_cast<QPlainTextEdit*>(watched))
            return true;
    } else if (e->type() == QEvent::FocusIn) {
        // Selecting waits for the event loop, because a mouse click that gives the focus would set
        // the cursor afterwards and undo the selection. With the field as context, the call is
        // dropped if the field is gone by then.
        if (watched == txtPO)
            QTimer::singleShot(0, txtPO, [this] { txtPO->selectAll(); });
        else if (auto* line = qobject_cast<QLineEdit*>(watched); line && (line == txtVend || line == txtMfg))
            QTimer::singleShot(0, line, [line] { SelectText(line); });
    } else if (e->type() == QEvent::FocusOut && watched == txtBright) {
        txtBright_LostFocus();
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace capture
