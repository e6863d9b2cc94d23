// The interface program's scan window: controls, loading, layout, brightness and unloading.
#include "interface/ui/frm_scan.h"
#include "capture/frm_scan.h"
#include "common/busy_guard.h"
#include "common/controls.h"
#include "common/files.h"
#include "common/form_routines.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/window_keys.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>

using namespace mdlCommon;

namespace iface {
namespace {

// The paged minimum is 465 twips higher, which makes room for the row of page buttons above the
// image.
constexpr int kMinWidth = 7395, kMinHeight = 3930, kMinHeightPaged = 4395;   // twips

} // namespace

// The scanner is opened in the initialiser list because the scan run built in the body
// dereferences it. The group boxes must be declared before the controls inside them, since they
// are passed as parents while members are initialised in declaration order.
frmScan::frmScan(const ScanPreset& preset, UnloadRoutine unload, QWidget* parent)
    : QWidget(parent), lblHeat(named<QLabel>(this, "lblHeat")), txtHeat(named<QLineEdit>(this, "txtHeat")),
      lblPart(named<QLabel>(this, "lblPart")), txtPart(named<QLineEdit>(this, "txtPart")),
      lblPO(named<QLabel>(this, "lblPO")), txtPO(named<QLineEdit>(this, "txtPO")),
      lblVend(named<QLabel>(this, "lblVend")), txtVend(named<QLineEdit>(this, "txtVend")),
      lblMfg(named<QLabel>(this, "lblMfg")), txtMfg(named<QLineEdit>(this, "txtMfg")),
      cmdScan(named<QPushButton>(this, "cmdScan")), cmdRead(named<QPushButton>(this, "cmdRead")),
      cmdCancel(named<QPushButton>(this, "cmdCancel")), cmdSave(named<QPushButton>(this, "cmdSave")),
      frmBright(named<QGroupBox>(this, "frmBright")), txtBright(named<QLineEdit>(frmBright, "txtBright")),
      hsbBright(named<QScrollBar>(frmBright, "hsbBright")), frmResolution(named<QGroupBox>(this, "frmResolution")),
      opt200(named<QRadioButton>(frmResolution, "opt200")), opt300(named<QRadioButton>(frmResolution, "opt300")),
      frmSize(named<QGroupBox>(this, "frmSize")), optLetter(named<QRadioButton>(frmSize, "optLetter")),
      optLegal(named<QRadioButton>(frmSize, "optLegal")), optA4(named<QRadioButton>(frmSize, "optA4")),
      cmdPrev(named<QPushButton>(this, "cmdPrev")), chkInclude(named<QCheckBox>(this, "chkInclude")),
      cmdNext(named<QPushButton>(this, "cmdNext")), imcMain(named<mdlViewScan::ScanImageControl>(this, "imcMain")),
      picDrag(named<QLabel>(this, "picDrag")), m_unload(std::move(unload)), m_twnMain(scan::openScanner())
{
    setObjectName("frmScan");
    // The window deletes itself once a close is accepted, so it must be created with new and not
    // used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Scanning Information Entry");
    setAcceptDrops(true);
    // The controls are placed and connected before Form_Load fills them, because Form_Load relies
    // on the slider's range and on the layout.
    buildControls();
    m_run = std::make_unique<mdlViewScan::ScanRun>(this, *this, *m_twnMain, mdlViewScan::ScanRun::Hooks{
        .storePage = [this](Procedure& p, bool firstPage) { storePage(p, firstPage); },
        .discard = [] { KillFile(g.CurTempPath); },
        .acceptFirstPage = {}});
    m_run->setBusyControls({cmdScan, cmdRead, cmdCancel, cmdSave});
    Form_Load(preset);
}

frmScan::~frmScan() = default;

// Positions are in twips, 15 to a pixel; direct Qt calls divide by 15, while PlaceTwips takes
// twips as they are.
void frmScan::buildControls()
{
    resize(7305 / 15, 3495 / 15);
    const struct {
        QLabel* label;
        QLineEdit* box;
        const char* caption;
        int labelLeft, top;
    } fields[] = {{lblHeat, txtHeat, "Heat #:", 105, 240},
                  {lblPart, txtPart, "Part #:", 180, 600},
                  {lblPO, txtPO, "P/O #:", 120, 960},
                  {lblVend, txtVend, "Vendor:", 45, 1320},
                  {lblMfg, txtMfg, "Mfg:", 435, 1680}};
    for (const auto& f : fields) {
        f.label->setText(f.caption);
        f.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // right-aligned captions that size themselves, ending before their boxes
        const int right = 930 / 15;
        const int width = f.label->sizeHint().width();
        // The label ends at pixel 62, just before the box at 64. A caption 40 pixels wide starts
        // at 22; one of 70 starts at 0 and is cut to 62.
        f.label->setGeometry(std::max(0, right - width), f.top / 15, std::min(right, width), 285 / 15);
        PlaceTwips(f.box, 960, f.top, 3735, 285);
    }

    cmdScan->setText("&Scan");
    cmdScan->setDefault(true);
    mdlCommon::UseDialogKeys(this, cmdCancel);
    PlaceTwips(cmdScan, 120, 2160, 615, 375);
    cmdRead->setText("&Read");
    PlaceTwips(cmdRead, 840, 2160, 675, 375);
    cmdCancel->setText("&Cancel");
    PlaceTwips(cmdCancel, 1620, 2160, 675, 375);
    cmdSave->setText("Sa&ve");
    PlaceTwips(cmdSave, 2400, 2160, 675, 375);
    // Save lies within the area of the brightness group, so it starts hidden.
    cmdSave->hide();
    connect(cmdScan, &QPushButton::clicked, this, &frmScan::cmdScan_Click);
    connect(cmdRead, &QPushButton::clicked, this, &frmScan::cmdRead_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmScan::cmdCancel_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmScan::cmdSave_Click);

    frmBright->setTitle("&Brightness");
    PlaceTwips(frmBright, 2340, 2040, 2355, 615);
    PlaceTwips(txtBright, 180, 240, 735, 285);
    PlaceTwips(hsbBright, 1020, 240, 1275, 255);
    hsbBright->setOrientation(Qt::Horizontal);
    hsbBright->setRange(-1000, 1000);
    hsbBright->setSingleStep(10);
    hsbBright->setPageStep(100);
    connect(hsbBright, &QScrollBar::valueChanged, this, &frmScan::hsbBright_Change);
    // textEdited fires for typing only, whereas the slider's valueChanged also fires when code
    // sets it. So the slider can write the box without a loop, but the box must block the slider's
    // signals.
    connect(txtBright, &QLineEdit::textEdited, this, &frmScan::txtBright_Change);

    frmResolution->setTitle("Res&olution");   // "&Read" takes R here
    PlaceTwips(frmResolution, 120, 2760, 2055, 615);
    PlaceTwips(opt200, 120, 240, 900, 255);
    PlaceTwips(opt300, 1080, 240, 900, 255);
    frmSize->setTitle("Image Size");
    mdlCommon::TabToCheckedOption(frmSize);
    mdlCommon::TabToCheckedOption(frmResolution);
    PlaceTwips(frmSize, 2280, 2760, 2415, 615);
    optLetter->setText("Letter");
    optLegal->setText("Legal");
    optA4->setText("A4");
    PlaceTwips(optLetter, 120, 240, 800, 255);
    PlaceTwips(optLegal, 960, 240, 800, 255);
    PlaceTwips(optA4, 1800, 240, 560, 255);

    cmdPrev->setText("Prev");
    PlaceTwips(cmdPrev, 4800, 240, 615, 375);
    chkInclude->setText("Include Page");
    PlaceTwips(chkInclude, 5580, 210, 885, 435);
    cmdNext->setText("Next");
    PlaceTwips(cmdNext, 6600, 240, 615, 375);
    connect(cmdPrev, &QPushButton::clicked, this, &frmScan::cmdPrev_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmScan::cmdNext_Click);
    connect(chkInclude, &QCheckBox::toggled, this, &frmScan::chkInclude_Click);

    PlaceTwips(imcMain, 4800, 240, 2415, 3135);
    PlaceTwips(picDrag, 4800, 240, 2415, 3135);
    picDrag->setToolTip("Drag and drop an image file or attachment here");
    // The label covers the same area as the image control and has to be on top to be seen.
    picDrag->raise();

    QWidget* order[] = {txtHeat, txtPart, txtPO, txtVend, txtMfg, cmdScan, cmdRead, cmdCancel, cmdSave,
                        txtBright, hsbBright, opt200, opt300, optLetter, optLegal, optA4};
    // Each call links one control to the one before it, so the chain must be built from first to
    // last.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    txtBright->installEventFilter(this);
}

// Fills the window from the preset and the settings, then sizes it. The status says canceled from
// the start, so closing the window without a result leaves that text standing unless a later step
// replaces it.
void frmScan::Form_Load(const ScanPreset& preset)
{
    Procedure p("Form_Load", {objectName()});
    p.run([&] {
        g.StatusMessage = "Operation canceled by operator";
        optLetter->setChecked(true);
        // Form_Resize returns at once while this is false, so it is set before the calls below.
        ResizeReady = true;
        opt200->setText(g.LowDPI + "dpi");
        opt300->setText(g.HighDPI + "dpi");
        opt200->setChecked(true);
        // Radio buttons in one group exclude each other, so checking this one unchecks the lower
        // resolution.
        if (IsTrue(GetIni(g.IniFile, "Info", "300dpi")))
            opt300->setChecked(true);
        txtHeat->setText(preset.heat);
        txtPart->setText(preset.part);
        txtPO->setText(preset.po);
        txtVend->setText(preset.vend);
        txtMfg->setText(preset.mfg);
        BrightnessValue = capture::BrightnessOf(GetIni(g.IniFile, "Info", "Brightness"));
        txtBright->setText(QString::number(BrightnessValue));
        {
            const QSignalBlocker quiet(hsbBright);
            hsbBright->setValue(BrightnessValue);
        }
        Form_Resize();
        QString section = "IntForm";
        GetFormSize(this, section);
        // The first layout enforces the minimum size; this one follows the stored size, which
        // GetFormSize may have applied.
        Form_Resize();
    });
}

// Runs on each edit and, through eventFilter, on Return. The slider is set with its signals
// blocked so that it does not write the text back.
void frmScan::txtBright_Change()
{
    Procedure p("txtBright_Change", {objectName()});
    p.run([&] {
        BrightnessValue = capture::BrightnessOf(txtBright->text());
        // Rewriting the text moves the cursor to its end, so it is done only when the text is not
        // already the plain number.
        if (txtBright->text() != QString::number(BrightnessValue))
            txtBright->setText(QString::number(BrightnessValue));
        const QSignalBlocker quiet(hsbBright);
        hsbBright->setValue(BrightnessValue);
    });
}

void frmScan::hsbBright_Change(int value)
{
    // The slider's range of -1000 to 1000 fits in 16 bits, so the cast loses nothing.
    BrightnessValue = qint16(value);
    txtBright->setText(QString::number(value));
}

bool frmScan::eventFilter(QObject* watched, QEvent* e)
{
    // Return in the brightness box takes its value before the default button runs.
    if (watched == txtBright && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            txtBright_Change();
    }
    // The key is not consumed: after the value is taken it still reaches the box and then the
    // default button.
    return QWidget::eventFilter(watched, e);
}

void frmScan::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

// Raises the window to its minimum size, then gives the image whatever is right of and below the
// fixed controls. ResizeReady doubles as a latch: SetOuterTwips can cause another resize event,
// which would otherwise enter here again.
void frmScan::Form_Resize()
{
    if (!ResizeReady || (windowState() & Qt::WindowMinimized))
        return;
    ResizeReady = false;
    Procedure p("Form_Resize", {objectName()});
    p.run([&] {
        TwipRect r = OuterTwips(this);
        // A maximized or full-screen window takes its size from the screen, so no minimum is
        // forced on it.
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            const qint32 minHeight = PageMode ? kMinHeightPaged : kMinHeight;
            const qint32 minWidth = kMinWidth + (PageMode ? m_browserExtra : 0);
            if (r.height < minHeight || r.width < minWidth) {
                r.height = std::max(r.height, minHeight);
                r.width = std::max(r.width, minWidth);
                SetOuterTwips(this, r);
                // Read again because the size the window really got may differ from the one asked
                // for.
                r = OuterTwips(this);
            }
        }
        // The image starts at 4800 and keeps 180 twips on its right: the minimum width of 7395
        // leaves 2415. The zero floor keeps a very narrow window from giving a negative width.
        const int width = std::max(0, r.width - 4980);
        const int top = PageMode ? 680 : 240;
        for (QWidget* w : std::initializer_list<QWidget*>{cmdPrev, cmdNext, chkInclude})
            w->setVisible(PageMode);
        PlaceTwips(imcMain, 4800, top, width, std::max(0, r.height - top - 620));
        PlaceTwips(picDrag, 4800, 240, width, std::max(0, r.height - 240 - 620));
    });
    // Set outside the guarded body, so a failed layout does not leave later resizes ignored.
    ResizeReady = true;
}

void frmScan::closeEvent(QCloseEvent* e)
{
    if (m_run->closeWhenDone() || BusyGuard::busy(this)) {
        // A running scan ends after its page as Cancel ends it; the window closes when the try is over.
        m_closePending = true;
        // An ignored close also keeps the window from being deleted while the scan is still using
        // it.
        e->ignore();
        return;
    }
    // Runs before the close is accepted, while the controls and the window's size are still there.
    Form_Unload();
    e->accept();
}

void frmScan::cmdCancel_Click()
{
    // Goes through closeEvent, so Cancel and the title bar unload alike. A click while busy does
    // nothing here, unlike a title bar close, which is remembered as pending.
    if (!BusyGuard::busy(this))
        close();
}

// The unload work is done once, however often a close arrives: the flag is set before anything
// that could lead back here.
void frmScan::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        if (m_unload) {
            // The routine is moved out and the member emptied first, so it cannot be called twice,
            // and what it captured is released after the call.
            const auto unload = std::move(m_unload);
            m_unload = nullptr;
            unload(m_imgNum);
        }
        // Resizes while the size is being saved must not change the layout.
        ResizeReady = false;
        QString section = "IntForm";
        SaveFormSize(this, section);
        ResizeReady = true;
    });
}

// Any drag is accepted whatever it carries; the content is looked at only when DropFiles gets it.
void frmScan::dragEnterEvent(QDragEnterEvent* e) { e->acceptProposedAction(); }
void frmScan::dragMoveEvent(QDragMoveEvent* e) { e->acceptProposedAction(); }

void frmScan::dropEvent(QDropEvent* e)
{
    e->acceptProposedAction();
    DropFiles(e->mimeData());
}

} // namespace iface
