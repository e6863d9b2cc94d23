// The rescan window: its controls, openers, load, layout, brightness and closing.
#include "capture/frm_rescn.h"
#include "capture/drop_intake.h"
#include "capture/scan_options.h"
#include "capture/scan_run.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/form_routines.h"
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/window_keys.h"
#include "database/images.h"
#include "database/records.h"
#include "platform/scan/scan_source.h"
#include "platform/door/document_lock.h"
#include "platform/sys/paths.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

using mdlCommon::named;
using mdlCommon::PlaceTwips;

namespace {

// Lets the user make new pages for one stored document and ends by reporting where they are. Open
// shows the window without blocking, while RescanFromViewer waits in an event loop of its own;
// both build the controls and run Form_Load in the constructor. Form_Load names the work files,
// reads the document's row and, outside the viewer, takes its lock. Every way out passes through
// unloadState, which cleans up, releases the lock and emits Finished. The flags m_unloading and
// m_unloaded keep that from happening twice, and s_instance limits the program to one open window.
constexpr int kTwips = mdlCommon::kTwipsPerPixel;
// Being a QPointer, it turns null when the window is deleted; unloadState clears it earlier, so a
// window that is unloaded but not yet deleted no longer counts as open.
QPointer<frmRescn> s_instance;

// The window's place in twips: left, top, width, height.
QRect twipsOf(const QWidget* w) { return QRect(w->x() * kTwips, w->y() * kTwips, w->width() * kTwips, w->height() * kTwips); }

} // namespace

// Members are initialised in the order the header declares them. Each group box must stay declared
// ahead of its option buttons, because it is passed to them as their parent. buildControls has to
// precede Form_Load, which fills the controls.
frmRescn::frmRescn(mdlCommon::ChildFrame& frame, const capture::RescanDocument& document, bool fromViewer)
    : QWidget(nullptr, Qt::Window),
      picDrag(named<QLabel>(this, "picDrag")), imcMain(named<mdlViewScan::ScanImageControl>(this, "imcMain")),
      cmdPrev(named<QPushButton>(this, "cmdPrev")), cmdNext(named<QPushButton>(this, "cmdNext")),
      chkInclude(named<QCheckBox>(this, "chkInclude")), frmSize(named<QGroupBox>(this, "frmSize")),
      optLetter(named<QRadioButton>(frmSize, "optLetter")), optLegal(named<QRadioButton>(frmSize, "optLegal")),
      optA4(named<QRadioButton>(frmSize, "optA4")), frmResolution(named<QGroupBox>(this, "frmResolution")),
      opt200(named<QRadioButton>(frmResolution, "opt200")), opt300(named<QRadioButton>(frmResolution, "opt300")),
      frmBright(named<QGroupBox>(this, "frmBright")), txtBright(named<QLineEdit>(frmBright, "txtBright")),
      hsbBright(named<QScrollBar>(frmBright, "hsbBright")), cmdScan(named<QPushButton>(this, "cmdScan")),
      cmdRead(named<QPushButton>(this, "cmdRead")), cmdSave(named<QPushButton>(this, "cmdSave")),
      cmdCancel(named<QPushButton>(this, "cmdCancel")), m_frame(frame), m_doc(document), m_fromViewer(fromViewer)
{
    setObjectName("frmRescn");
    // Closing the window also deletes it, so callers must not use the pointer after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    s_instance = this;
    Form_Load();
}

frmRescn::~frmRescn()
{
    // Covers a window deleted without being closed. The members and child controls still exist in
    // the destructor's body, so the unload can use them.
    if (!m_unloaded)
        unloadState();
}

void frmRescn::buildControls()
{
    setWindowTitle("Rescan/Reread");
    resize(3165 / kTwips, 3615 / kTwips);
    setAcceptDrops(true);

    PlaceTwips(picDrag, 120, 120, 2925, 2895);
    picDrag->setToolTip("Drag and drop an image file or attachment here");
    picDrag->setFrameShape(QFrame::Box);
    // The image control shares the place of picDrag and starts hidden, so the drop area is what
    // shows at first.
    PlaceTwips(imcMain, 120, 120, 2925, 2895);
    imcMain->hide();

    PlaceTwips(cmdPrev, 120, 120, 615, 375);
    cmdPrev->setText("Prev");
    PlaceTwips(cmdNext, 2430, 120, 615, 375);
    cmdNext->setText("Next");
    PlaceTwips(chkInclude, 1170, 90, 885, 435);
    chkInclude->setText("Include Page");
    for (QWidget* w : {static_cast<QWidget*>(cmdPrev), static_cast<QWidget*>(cmdNext), static_cast<QWidget*>(chkInclude)})
        w->hide();

    PlaceTwips(frmSize, 120, 120, 2925, 735);
    frmSize->setTitle("Image Size");
    frmSize->setToolTip("Select size of the MTR");
    PlaceTwips(optLetter, 120, 360, 855, 255);
    optLetter->setText("Letter");
    PlaceTwips(optLegal, 960, 360, 855, 255);
    optLegal->setText("Legal");
    PlaceTwips(optA4, 1800, 360, 590, 255);
    optA4->setText("A4");

    PlaceTwips(frmResolution, 120, 960, 2925, 735);
    frmResolution->setTitle("Res&olution");   // "&Read" takes R here
    frmResolution->setToolTip("Select the resolution of final image");
    mdlCommon::TabToCheckedOption(frmSize);
    mdlCommon::TabToCheckedOption(frmResolution);
    PlaceTwips(opt200, 240, 360, 975, 255);
    opt200->setText("200dpi");
    PlaceTwips(opt300, 1320, 360, 975, 255);
    opt300->setText("300dpi");

    PlaceTwips(frmBright, 120, 1800, 2925, 735);
    frmBright->setTitle("&Brightness");
    frmBright->setToolTip("Select the brightness, -1000 (black) to 1000 (white)");
    PlaceTwips(txtBright, 120, 360, 735, 285);
    txtBright->setStyleSheet("QLineEdit { background: white; color: black; }");
    PlaceTwips(hsbBright, 960, 360, 1335, 255);
    capture::SetUpBrightnessBar(hsbBright);

    const struct {
        QPushButton* button;
        int left;
        const char* text;
        const char* tip;
    } buttons[] = {{cmdScan, 120, "&Scan", "Re-scan the MTR"},
                   {cmdRead, 870, "&Read", nullptr},
                   {cmdSave, 1620, "Sa&ve", nullptr},
                   {cmdCancel, 2370, "&Cancel", "End without re-scanning"}};
    for (const auto& b : buttons) {
        PlaceTwips(b.button, b.left, 3120, 675, 375);
        b.button->setText(b.text);
        // An entry without a tip holds a null pointer, and its button gets no tooltip.
        if (b.tip)
            b.button->setToolTip(b.tip);
    }
    cmdSave->hide();

    connect(cmdScan, &QPushButton::clicked, this, &frmRescn::cmdScan_Click);
    connect(cmdRead, &QPushButton::clicked, this, &frmRescn::cmdRead_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmRescn::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmRescn::cmdCancel_Click);
    mdlCommon::UseDialogKeys(this, cmdCancel);
    connect(cmdNext, &QPushButton::clicked, this, &frmRescn::cmdNext_Click);
    connect(cmdPrev, &QPushButton::clicked, this, &frmRescn::cmdPrev_Click);
    connect(chkInclude, &QCheckBox::clicked, this, &frmRescn::chkInclude_Click);
    connect(hsbBright, &QScrollBar::valueChanged, this, &frmRescn::hsbBright_Change);
    connect(txtBright, &QLineEdit::editingFinished, this, &frmRescn::txtBright_LostFocus);
}

frmRescn* frmRescn::instance() { return s_instance; }

frmRescn* frmRescn::Open(mdlCommon::ChildFrame& frame, const capture::RescanDocument& document)
{
    if (s_instance) {
        s_instance->raise();
        s_instance->activateWindow();
        return s_instance;
    }
    auto* w = new frmRescn(frame, document, false);
    // Form_Load has already told the user why. The window was never visible, so Unload removes it
    // with deleteLater instead of close.
    if (w->Refused()) {
        w->Unload();   // refused before it is shown
        return nullptr;
    }
    w->show();
    return w;
}

QString frmRescn::RescanFromViewer(mdlCommon::ChildFrame& frame, const capture::RescanDocument& document)
{
    if (s_instance) {
        s_instance->raise();
        s_instance->activateWindow();
        return {};
    }
    g.RescanFromViewer = true;
    // The window deletes itself on closing, possibly while the loop below runs; the QPointer makes
    // the later test of w valid in that case.
    QPointer<frmRescn> w = new frmRescn(frame, document, true);
    QString pages;
    // The path is taken from the signal because the window may be gone when the loop ends.
    connect(w, &frmRescn::Finished, w, [&pages](const QString& path) { pages = path; });
    // A window of its own (with its taskbar entry) that blocks the rest of the program, placed
    // over the window that opened it.
    w->setWindowModality(Qt::ApplicationModal);
    if (QWidget* owner = frame.ModalOwner(); owner && owner->isVisible())
        w->move(owner->frameGeometry().center() - QPoint(w->width() / 2, w->height() / 2));
    QEventLoop loop;
    connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(w, &frmRescn::Finished, &loop, &QEventLoop::quit);
    w->show();
    // A window unloaded during show() has already sent Finished, so entering the loop now could
    // mean waiting for a signal that has passed.
    if (w && !w->m_unloaded)
        loop.exec();
    g.RescanFromViewer = false;
    return pages;
}

QString frmRescn::PagesPath() const
{
    // After the unload the answer is the one saved by unloadState, no longer worked out from files
    // and flags that may change.
    if (m_unloaded)
        return m_pages;
    if (m_fromViewer)
        return mdlCommon::FileExists(m_work) && !m_loadFailed ? m_work : QString();
    return m_replaced ? m_doc.path : QString();
}

bool frmRescn::busy() const { return m_loading || (m_run && m_run->running()); }

// Prepares the window for m_doc. Where the row cannot be read or the document cannot be held, it
// sets m_loadFailed and leaves just Cancel. Open then discards the window through Refused(), while
// a window opened by the viewer is still shown, because Refused() is false for it.
void frmRescn::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        const QString type = mdlCommon::GetFileType(m_doc.path);
        m_work = capture::RescanWorkFile(m_doc.imageNumber, type, "TM");
        ReadFile = capture::RescanWorkFile(m_doc.imageNumber, type, "RS");
        g.CurTempPath = m_work;
        // Named and emptied also when the row cannot be read, so that no earlier file of this
        // process's name is ever taken for new pages.
        if (mdlCommon::FileExists(m_work))
            mdlCommon::KillFile(m_work);
        if (mdlCommon::FileExists(ReadFile))
            mdlCommon::KillFile(ReadFile);
        PageCount = 1;
        ReadMode = false;
        ResizeEnabled = true;
        Exclude = {false};

        const mdlDataAccess::ImageRead read = mdlDataAccess::ReadImage(m_doc.imageNumber, false);
        if (!read) {
            const QString said = read.refused() ? read.busyText() : QString("Can't Read Image");
            mdlCommon::MsgBox(said, ui::vbCritical | ui::vbOKOnly, "Error");
            g.StatusMessage = said;
        }
        // The lock is tried only after the row was read, and not for the viewer, whose rescan
        // leaves the stored file alone.
        if (!read || (!m_fromViewer && !holdDocument())) {
            m_loadFailed = true;
            for (QWidget* w : {static_cast<QWidget*>(cmdScan), static_cast<QWidget*>(cmdRead), static_cast<QWidget*>(cmdSave)})
                w->hide();
            setAcceptDrops(false);
            return;
        }
        m_imageSize = mdlDataAccess::dtvImage.Size;
        // Letter is the starting choice, so any size code other than "G" or "A", an empty one
        // included, ends up as Letter.
        optLetter->setChecked(true);
        if (m_imageSize == "G")
            optLegal->setChecked(true);
        else if (m_imageSize == "A")
            optA4->setChecked(true);
        // The labels come from the settings, not from the controls' names: with a LowDPI of "240",
        // opt200 reads "240dpi".
        opt200->setText(g.LowDPI + "dpi");
        opt300->setText(g.HighDPI + "dpi");
        opt200->setChecked(true);

        // A stored value beyond the scanner's range is held at its nearest end.
        Brightness = capture::BrightnessOf(mdlCommon::GetIni(g.IniFile, "Info", "Brightness"));
        // Set directly because the scroll bar signals just a changed value; a stored brightness
        // equal to the bar's present one would leave the box empty.
        txtBright->setText(QString::number(Brightness));
        hsbBright->setValue(Brightness);

        img::ImageDocument& file = imcMain->doc();
        const img::Status opened = file.open(sys::nativePath(m_doc.path));
        if (!opened)
            throw mdlCommon::ImageRunError(opened);
        // The stored file is opened just for its index values, which go into m_doc for the new
        // pages to carry. It is closed at once, so the window does not keep open a file it may
        // replace later.
        mdlCommon::GetDataAttributes(file, m_doc.heat, m_doc.part, m_doc.po, m_doc.vendor, m_doc.mfg);
        file.close();
        setWindowTitle("Reload: " + m_doc.path);
    });
    QString section;
    mdlCommon::GetFormSize(this, section);
    // Runs outside the block above, so the layout is also done when the load returned early.
    Form_Resize();
}

// Lays the window out in twips from its present size. ResizeEnabled is off meanwhile, because
// resize() sends a resize event that would lead back in here. It also holds the layout back until
// Form_Load has set it.
void frmRescn::Form_Resize()
{
    if (isMinimized() || !ResizeEnabled)
        return;
    mdlCommon::Procedure p("Form_Resize", {objectName()});
    ResizeEnabled = false;
    p.run([&] {
        // The minimum size is not forced on a maximized or full-screen window, whose size the
        // window system decides.
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            // Read mode needs 440 twips more because the page area then starts at 560 instead of
            // 120, below the page buttons. Without the allowance both minimums leave the same page
            // height: 4125 - 120 - 1110 and 4565 - 560 - 1110 are both 2895.
            const int minHeight = g.FrameHeightAllowance + (ReadMode ? 4565 : 4125);
            const int minWidth = 3285;
            if (width() * kTwips < minWidth || height() * kTwips < minHeight)
                resize(std::max(width() * kTwips, minWidth) / kTwips, std::max(height() * kTwips, minHeight) / kTwips);
        }
        const int w = width() * kTwips, h = height() * kTwips;
        QRect imc = twipsOf(imcMain), drag = twipsOf(picDrag);
        imc.setWidth(w - 325);
        drag.setWidth(w - 325);
        cmdPrev->setVisible(ReadMode);
        cmdNext->setVisible(ReadMode);
        chkInclude->setVisible(ReadMode);
        if (ReadMode) {
            imc.moveTop(560);
            const QRect next = twipsOf(cmdNext), chk = twipsOf(chkInclude);
            // Next is aligned with the right edge of the page area, and the check box is centred
            // over it.
            PlaceTwips(cmdNext, imc.left() + imc.width() - next.width(), next.top(), next.width(), next.height());
            PlaceTwips(chkInclude, imc.left() + imc.width() / 2 - chk.width() / 2, chk.top(), chk.width(), chk.height());
        } else {
            imc.moveTop(120);
        }
        imc.setHeight(h - imc.top() - 1110);
        drag.setHeight(h - drag.top() - 1110);
        PlaceTwips(imcMain, imc.left(), imc.top(), imc.width(), imc.height());
        PlaceTwips(picDrag, drag.left(), drag.top(), drag.width(), drag.height());
        for (QPushButton* b : {cmdRead, cmdScan, cmdSave, cmdCancel}) {
            const QRect r = twipsOf(b);
            // The buttons keep a fixed distance from the bottom: a height of 4125 puts them at
            // 3120, where buildControls placed them.
            PlaceTwips(b, r.left(), h - 1005, r.width(), r.height());
        }
    });
    ResizeEnabled = true;
}

void frmRescn::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

void frmRescn::hsbBright_Change(int value)
{
    Brightness = qint16(value);
    // Setting the text from code does not raise editingFinished, so the bar and the box do not
    // call each other in a circle.
    txtBright->setText(QString::number(value));
}

void frmRescn::txtBright_LostFocus()
{
    Brightness = capture::BrightnessOf(txtBright->text());
    // Written back so that the box shows the value in use when the typed one was out of range. A
    // changed bar value then calls hsbBright_Change with the same number, and it ends there.
    txtBright->setText(QString::number(Brightness));
    hsbBright->setValue(Brightness);
}

bool frmRescn::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(e);
}

void frmRescn::Form_Activate()
{
    // A window without an owner already has its own taskbar entry here.
    m_activated = true;
}

bool frmRescn::askEnd()
{
    // The second button, No, is the default, so pressing Enter by mistake does not end the rescan.
    // StatusMessage changes only after a Yes.
    if (mdlCommon::MsgBox("Do you want to end without updateing?", ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2) != ui::vbYes)
        return false;
    g.StatusMessage = "Operation canceled by operator";
    return true;
}

void frmRescn::cmdCancel_Click()
{
    if (busy() || !askEnd())
        return;
    // The question has been answered here; Unload sets m_unloaded before it closes, so closeEvent
    // does not ask again.
    Unload();
}

void frmRescn::closeEvent(QCloseEvent* e)
{
    // The unload is done or under way, so the close is accepted without a question and without a
    // second unload.
    if (m_unloaded || m_unloading) {
        e->accept();
        return;
    }
    // Closed from the window's title bar (or by someone else) while a scan runs: the question
    // comes first, also while Scan Next Page waits. Yes ends the scan as Cancel does, after the
    // page at hand, and the window closes when it has ended; No lets the scan go on.
    if (m_run && m_run->running()) {
        // Once the run is set to end by a close, further attempts to close are ignored without
        // asking again.
        if (!m_run->endedByClose() && askEnd())
            m_run->closeWhenDone();
        e->ignore();
        return;
    }
    // A read, drop or save still uses the controls, so the close is refused for now: the load is
    // told to stop, and m_closeAfterLoad records that the window is to close afterwards. No
    // question is asked on this path.
    if (m_loading) {
        m_stopLoad = true;
        mdlViewScan::StopLoading(*imcMain);
        m_closeAfterLoad = true;
        e->ignore();
        return;
    }
    if (!askEnd()) {
        e->ignore();
        return;
    }
    unloadState();
    e->accept();
}

void frmRescn::Unload()
{
    if (m_unloaded)
        return;
    unloadState();
    // close() deletes a visible window through WA_DeleteOnClose; one that was never shown is
    // deleted by deleteLater.
    if (isVisible())
        close();
    else
        deleteLater();
}

// Does the whole unload except closing the window. Callers check m_unloaded first, as the method
// itself does not. The order matters: files and result are settled first, then the lock and
// s_instance are released, and the listeners are told last.
void frmRescn::unloadState()
{
    // Set before anything else, so that a close arriving during the steps below is accepted and
    // does not start a second unload.
    m_unloading = true;
    ResizeEnabled = false;
    QString section;
    mdlCommon::SaveFormSize(this, section);
    m_frame.ChildUnload(this);
    // The work file survives in two cases: the viewer still has to read it, or a failed replace
    // left it as the only copy of the new pages.
    if (!m_fromViewer && !m_keepWork && mdlCommon::FileExists(m_work))
        mdlCommon::KillFile(m_work);
    if (mdlCommon::FileExists(ReadFile))
        mdlCommon::KillFile(ReadFile);
    mdlViewScan::RemoveSavedAttachments(m_attachments);
    // Must come before m_unloaded is set, because from then on PagesPath just returns m_pages,
    // which would still be empty.
    m_pages = PagesPath();
    m_lock.reset();
    m_unloaded = true;
    if (s_instance == this)
        s_instance = nullptr;
    // By now the lock is free and s_instance is cleared, so a listener can use the document or
    // open another rescan window.
    Q_EMIT Finished(m_pages);
    if (m_unloadParentForm)
        m_unloadParentForm();
}
