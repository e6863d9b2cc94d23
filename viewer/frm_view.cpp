// The viewer window: its controls and menus, load, first paint, activation, sizing, caption and
// unload, and the annotate entry of the output engine.

#include "viewer/frm_view.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/image_names.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/images.h"
#include "platform/image/image_view.h"
#include "viewer/frm_vt_tool.h"
#include "viewer/line_shape.h"
#include "viewer/view_parts.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace {

// Shows one document in a window of the main frame and carries it from construction to close. The
// constructor builds the controls and menus and runs Form_Load, which takes the document from the
// shared state g, or from the path given for annotation. The page itself is opened later: the
// first paint of imcMain queues Form_Paint. From then on changes in the sub-window's active state
// hand the shared toolbar buttons over, and SetPageButtons sets them from CurPage and PageCount.
// Closing runs through Form_Unload, which can refuse, and which sets m_unloaded so that late
// activation events no longer touch the toolbar.
constexpr int kTwips = mdlCommon::kTwipsPerPixel;

// One menu item: its name, caption, shortcut and what it does. The item acts only while its menu
// is enabled, shortcut included, as a disabled menu's items do.
QAction* Item(QMenu* menu, const char* name, const QString& caption, const char* shortcut, std::function<void()> click)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (*shortcut)
        a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    // The menu is both the connection's context and the captured pointer, so the connection ends
    // with the menu and the lambda cannot outlive it.
    if (click)
        QObject::connect(a, &QAction::triggered, menu, [menu, click = std::move(click)] {
            if (menu->isEnabled())
                click();
        });
    return a;
}

QMenu* Menu(QWidget* owner, const char* name, const char* caption)
{
    auto* m = new QMenu(QString::fromUtf8(caption), owner);
    m->setObjectName(QString::fromLatin1(name));
    return m;
}

} // namespace

// An empty annotatePath makes an ordinary viewer, whose number and path must already stand in
// g.CurImageNum and g.CurImagePath. The line shape and the message label are children of imcMain,
// so they lie over the page and are placed in its coordinates.
frmView::frmView(mdlCommon::ChildFrame& frame, const QString& annotatePath)
    : imcMain(new img::ImageView(this)),
      lnDraw(new viewer::LineShape(imcMain)),
      lblPrintMsg(new QLabel("Message", imcMain)),
      m_frame(frame)
{
    setObjectName("frmView");
    // A close that is accepted deletes the viewer, so a pointer kept across a close has to be a
    // guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Screen Viewer");
    mdlCommon::SetTag(this, "Toolbar=True");
    setGeometry(1050 / kTwips, 1695 / kTwips, 5730 / kTwips, 6420 / kTwips);

    imcMain->setObjectName("imcMain");
    // The filter is how the viewer learns of the image control's first paint; without it
    // Form_Paint would not be queued and no page would open.
    imcMain->installEventFilter(this);
    lnDraw->setObjectName("lnDraw");
    lnDraw->hide();
    lblPrintMsg->setObjectName("lblPrintMsg");
    lblPrintMsg->setAlignment(Qt::AlignCenter);
    lblPrintMsg->setStyleSheet("color: #ff0000; background: transparent;");
    lblPrintMsg->setFont(QFont("MS Sans Serif", 12));
    lblPrintMsg->resize(7455 / kTwips, 750 / kTwips);
    lblPrintMsg->hide();
    ilsMain = viewer::PointerIcons();
    buildMenus();

    connect(imcMain, &img::ImageView::mousePressed, this, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPointF at) {
        imcMain_MouseDown(viewer::ButtonNumber(b), viewer::ShiftNumber(m), float(at.x()), float(at.y()));
    });
    connect(imcMain, &img::ImageView::mouseMoved, this, [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, QPointF at) {
        imcMain_MouseMove(viewer::ButtonNumber(b), viewer::ShiftNumber(m), float(at.x()), float(at.y()));
    });
    connect(imcMain, &img::ImageView::mouseReleased, this, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPointF at) {
        imcMain_MouseUp(viewer::ButtonNumber(b), viewer::ShiftNumber(m), float(at.x()), float(at.y()));
    });
    connect(imcMain, &img::ImageView::selected, this, [this](QRectF r) {
        imcMain_Select(float(r.left()), float(r.top()), float(r.right()), float(r.bottom()));
    });

    // This has to come before Form_Load, which chooses the file and the name of the original copy
    // by m_annotation.
    if (!annotatePath.isEmpty()) {
        m_annotation = true;
        DocFile = annotatePath;
    }
    Form_Load();
}

frmView::~frmView() = default;

void frmView::buildMenus()
{
    mnuFile = Menu(this, "mnuFile", "&File");
    mnuPrint = Item(mnuFile, "mnuPrint", "&Print...", "Ctrl+P", [this] { mnuPrint_Click(); });
    mnuFile->addSeparator();
    mnuSave = Item(mnuFile, "mnuSave", "&Save Changes", "", [this] { mnuSave_Click(); });
    mnuAbort = Item(mnuFile, "mnuAbort", "&Abort Changes", "", [this] { mnuAbort_Click(); });
    mnuViewOrig = Item(mnuFile, "mnuViewOrig", "View &Original", "Ctrl+O", [this] { mnuViewOrig_Click(); });
    mnuRestOrig = Item(mnuFile, "mnuRestOrig", "&Restore Original", "", [this] { mnuRestOrig_Click(); });
    mnuFile->addSeparator();
    mnuSaveExit = Item(mnuFile, "mnuSaveExit", "Save and &Exit", "Ctrl+X", [this] { mnuSaveExit_Click(); });
    mnuSaveAs = Item(mnuFile, "mnuSaveAs", "Save As...", "", [this] { mnuSaveAs_Click(); });
    mnuEnd = Item(mnuFile, "mnuEnd", "E&xit", "Ctrl+E", [this] { mnuEnd_Click(); });
    // These five begin disabled, and the two for the original are hidden as well, since no page is
    // open yet.
    for (QAction* a : {mnuSave, mnuAbort, mnuViewOrig, mnuRestOrig, mnuSaveExit})
        a->setEnabled(false);
    mnuViewOrig->setVisible(false);
    mnuRestOrig->setVisible(false);

    mnuTurn = Menu(this, "mnuTurn", "&Rotate");
    const char* turns[] = {"90° &Clockwise", "90° Cou&nterclockwise", "&Flip", "Custo&m Rotation..."};
    const char* turnKeys[] = {"Ctrl+C", "Ctrl+N", "Ctrl+F", "Ctrl+M"};
    // Items are numbered from 1 and the text arrays from 0, hence i - 1. The number is captured by
    // value and is what mnuRotate_Click receives.
    for (int i = 1; i <= 4; ++i) {
        mnuRotate[i] = Item(mnuTurn, "mnuRotate", QString::fromUtf8(turns[i - 1]), turnKeys[i - 1], [this, i] { mnuRotate_Click(i); });
        mnuRotate[i]->setProperty("Index", i);
    }

    mnuPage = Menu(this, "mnuPage", "&Page");
    mnuNext = Item(mnuPage, "mnuNext", "Next", "F3", [this] { mnuNext_Click(); });
    mnuPrevious = Item(mnuPage, "mnuPrevious", "Previous", "F2", [this] { mnuPrevious_Click(); });
    for (int i = 1; i <= 20; ++i) {
        // The last digit is the access key: 7 gives "&7", 12 gives "1&2" and 20 gives "2&0".
        const QString caption = i < 10 ? QString("&%1").arg(i) : QString("%1&%2").arg(i / 10).arg(i % 10);
        // Pages 1 to 9 get Ctrl+F1 to Ctrl+F9. From 10 on the key is an empty string, for which
        // Item sets no shortcut.
        const QByteArray key = i <= 9 ? QByteArray("Ctrl+F") + QByteArray::number(i) : QByteArray();
        mnuPageNum[i] = Item(mnuPage, "mnuPageNum", caption, key.constData(), [this, i] { mnuPageNum_Click(i); });
        mnuPageNum[i]->setProperty("Index", i);
        mnuPageNum[i]->setCheckable(true);
        mnuPageNum[i]->setVisible(i == 1);
    }

    mnuScanOpt = Menu(this, "mnuScanOpt", "&Add/Delete Pages");
    const char* scans[] = {"&Redo...", "&Insert...", "&Append..."};
    const char* scanKeys[] = {"Ctrl+R", "Ctrl+I", "Ctrl+A"};
    for (int i = 1; i <= 3; ++i) {
        mnuScan[i] = Item(mnuScanOpt, "mnuScan", QString::fromLatin1(scans[i - 1]), scanKeys[i - 1], [this, i] { mnuScan_Click(i); });
        mnuScan[i]->setProperty("Index", i);
    }
    mnuDelete = Item(mnuScanOpt, "mnuDelete", "&Delete...", "", [this] { mnuDelete_Click(); });
}

void frmView::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        FirstPaint = true;
        ViewRotation = mdlCommon::ToInt16(mdlCommon::GetIni(g.IniFile, "Info", "ViewRotation"));
        // The number is copied here because g.CurImageNum may name another document later. An
        // annotate viewer takes it from g too, though its file comes from the argument.
        DocId = g.CurImageNum;
        if (m_annotation) {
            ViewFile = DocFile;
            // An annotate viewer names its original copy with OT and an ordinary one with OR.
            // Form_Unload deletes the copy only in the annotate case.
            OrigFile = mdlCommon::GetNewName(ViewFile, "OT", true);
        } else {
            DocFile = g.CurImagePath;
            ViewFile = g.CurImagePath;
            OrigFile = mdlCommon::GetNewName(ViewFile, "OR", true);
            CheckOriginal();
        }
        setMagnifyTool();
        QString section;
        mdlCommon::GetFormSize(this, section);
        // Runs after the form size is fetched, so that the minimum applies to that size too. No
        // sub-window is watched yet, so the viewer measures itself.
        Resize();
        m_frame.ChildLoad(this);
        m_frame.SetChildMenus(this, {mnuFile, mnuTurn, mnuPage, mnuScanOpt});
        // Must follow ChildLoad: the viewer is built without a parent, so a sub-window can be
        // found only after the frame has taken it in.
        watchActivation();
    });
}

// The first paint opens the file once the window is on the screen; the work itself runs just
// after the paint, never inside it.
bool frmView::eventFilter(QObject* watched, QEvent* e)
{
    // m_paintPosted lets a single call through. FirstPaint stays true until Form_Paint is done, so
    // paints that arrive in between, for instance while a message box is open, would otherwise
    // queue it again.
    if (watched == imcMain && e->type() == QEvent::Paint && FirstPaint && !m_paintPosted) {
        m_paintPosted = true;
        QMetaObject::invokeMethod(this, &frmView::Form_Paint, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
}

void frmView::Form_Paint()
{
    if (!FirstPaint)
        return;
    mdlCommon::Procedure p("Form_Paint", {objectName()});
    p.run([&] {
        CurPage = 1;
        // a viewer opened on a document that is gone has nothing to show: it goes after the box
        if (!documentToOpen() || !FirstImage())
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        // A close queued above runs after both lines, so Form_Unload then finds FirstPaint false
        // and does not reset the pointer a second time.
        ui::ResetPointer();
        FirstPaint = false;
    });
}

// A child window is active while its window in the workspace is; a viewer on its own is active
// with its top-level window.
void frmView::watchActivation()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // Without a sub-window there is nothing to watch. One already watched is not connected again,
    // which would run the handlers twice for each change.
    if (!sub || sub == m_watched)
        return;
    m_watched = sub;
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        // The signal also comes for minimizing and maximizing, so only a change of the active flag
        // counts: from active to active and maximized, neither handler runs.
        const bool was = before.testFlag(Qt::WindowActive), is = now.testFlag(Qt::WindowActive);
        if (is && !was)
            Form_Activate();
        else if (was && !is)
            Form_Deactivate();
    });
    // A sub-window that was active before the connection sends no signal for it, so the handler is
    // called directly.
    if (sub->windowState().testFlag(Qt::WindowActive))
        Form_Activate();
}

void frmView::Form_Activate()
{
    if (!m_unloaded)
        ToolBarSet(true);
}

void frmView::Form_Deactivate()
{
    // Closing can deactivate the window after Form_Unload is through; by then the buttons may
    // belong to another viewer.
    if (!m_unloaded)
        ToolBarSet(false);
}

// The buttons are shared between viewers, so their enabled state is written anew from this
// viewer's pages at each handover: after a viewer with three pages, one with a single page turns
// Next off.
void frmView::ToolBarSet(bool bSetType)
{
    m_frame.ShowToolButtons(objectName(), bSetType);
    SetPageButtons();
}

void frmView::SetPageButtons()
{
    // with no page shown (a file that cannot be read) there is nothing to page through
    const bool previous = CurPage > 1 && PageCount > 0;
    mnuPrevious->setEnabled(previous);
    m_frame.EnableToolButton("Previous", previous);
    // Next needs no separate test for an empty document, as 1 < 0 is already false. On page 25 of
    // 25 Next is off and Previous on.
    mnuNext->setEnabled(CurPage < PageCount);
    m_frame.EnableToolButton("Next", CurPage < PageCount);
}

// Builds the title from the present state, so it has to be called again after a change of page,
// file or drawing mode. Page 2 of 3 in drawing mode, with an original on disk, reads "Image: path
// (Copy) - Drawing Mode - Page 2 out of 3".
void frmView::SetCaption()
{
    mdlCommon::Procedure p("SetCaption", {objectName()});
    p.run([&] {
        QString caption;
        if (m_annotation) {
            caption = "Annotate ";
        } else {
            caption = "Image: " + ViewFile;
            if (mdlCommon::FileExists(OrigFile))
                caption += ViewFile == OrigFile ? " (Original)" : " (Copy)";
        }
        if (!DrawMode.isEmpty())
            caption += " - Drawing Mode";
        if (PageCount > 1)
            caption += QString(" - Page %1 out of %2").arg(CurPage).arg(PageCount);
        setWindowTitle(caption);
    });
}

void frmView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Resize may set a new size and so bring a nested resize event; setting a size the widget
    // already has sends none.
    Resize();
}

// Sizes are worked out in twips as 32-bit numbers: wide screens pass 32767 twips (2184 pixels).
void frmView::Resize()
{
    mdlCommon::Procedure p("Resize", {objectName()});
    p.run([&] {
        // The minimum applies to the whole sub-window, borders included, or to the viewer itself
        // when it stands alone. Minimized and maximized windows keep their size.
        QWidget* window = m_watched ? static_cast<QWidget*>(m_watched) : this;
        if (!(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
            const qint32 minWidth = 5850;
            const qint32 minHeight = qint32(g.FrameHeightAllowance) + 6420;
            const QSize inner = size();
            const QSize outer = window->size();
            const qint32 width = outer.width() * kTwips, height = outer.height() * kTwips;
            if (width < minWidth || height < minHeight) {
                // The borders are what the sub-window has beyond the viewer. At 15 twips per
                // pixel, an outer width of 300 is 4500 twips, below 5850, so it becomes 390; with
                // borders of 10 the viewer gets 380.
                const QSize decoration = outer - (window == this ? QSize() : inner);
                const int w = std::max(width, minWidth) / kTwips, h = std::max(height, minHeight) / kTwips;
                window->resize(w, h);
                if (window != this)
                    resize(w - decoration.width(), h - decoration.height());
            }
        }
        // Read only now, since the block above may have changed the size. Inside that block, width
        // and height are locals that hide the widget's methods.
        const qint32 innerWidth = width() * kTwips, innerHeight = height() * kTwips;
        imcMain->setGeometry(0, 0, width(), height());
        lnDraw->setGeometry(imcMain->rect());
        lblPrintMsg->move((innerWidth - 3015) / 2 / kTwips, (innerHeight - 750) / 2 / kTwips);
    });
}

void frmView::LoadImageInfo()
{
    mdlDataAccess::ReadImage(DocId, false);
}

// Ignoring the event keeps the window open and also prevents its deletion on close.
void frmView::closeEvent(QCloseEvent* e)
{
    if (Form_Unload())
        e->accept();
    else
        e->ignore();
}

void frmView::mnuEnd_Click() { close(); }

// Returns true when the window may close. Once it has succeeded, a further call returns true at
// once and repeats none of the steps.
bool frmView::Form_Unload()
{
    if (m_unloaded)
        return true;
    bool stays = false;
    mdlCommon::Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        // The question comes first, so a refusal leaves file, status and toolbar as they were. The
        // return below leaves only the lambda; stays carries the answer out to the method.
        stays = !askSaveChanges();
        if (stays)
            return;
        if (m_annotation && mdlCommon::FileExists(OrigFile))
            mdlCommon::KillFile(OrigFile);
        if (!g.StatusMessage.isEmpty() && !m_annotation)
            g.StatusMessage = "OK";
        // Cleared only after the two tests above have used it: they delete the annotate viewer's
        // original copy and leave the caller's status text alone.
        m_annotation = false;
        // Another viewer that stays active keeps its buttons.
        if (!m_watched || !m_watched->mdiArea() || m_watched->mdiArea()->currentSubWindow() == m_watched)
            ToolBarSet(false);
        QString section;
        mdlCommon::SaveFormSize(this, section);
    });
    if (stays)
        return false;
    // Set before the frame is told, so that activation changes caused by the removal do not reach
    // the toolbar.
    m_unloaded = true;
    if (FirstPaint)
        ui::ResetPointer();   // closed before its page was shown: the load's hourglass goes
    // Dialogs that were to open over this window open over the frame now.
    if (g.CallingForm == this)
        g.CallingForm = m_frame.ModalOwner();
    m_frame.SetChildMenus(this, {});
    m_frame.ChildUnload(this);
    return true;
}

// Returns without waiting for the viewer to close; the caller waits on the handle, for instance
// with ModalCheck. The handle stays 0 if the viewer could not be made.
qint32 frmView::Annotate(mdlCommon::ChildFrame& frame, const QString& ImgPath)
{
    qint32 handle = 0;
    mdlCommon::Procedure p("Annotate", {"frmView"});
    p.run([&] {
        // No owner is kept here: the viewer deletes itself when it closes. Its page is not open
        // yet on return, as that waits for the first paint.
        auto* form = new frmView(frame, ImgPath);
        form->show();
        handle = mdlCommon::WindowHandle(form);
        form->ToolBarSet(true);
    });
    return handle;
}

namespace viewer {

void RegisterForms(mdlCommon::ChildFrame& frame)
{
    // The factory holds a reference to the frame, which must outlive the registration. It passes
    // no path, so the viewer made is an ordinary one that reads its document from g.
    mdlCommon::RegisterForm("frmView", [&frame] { return new frmView(frame); });
    RegisterToolForms(frame);
}

// The key must match exactly, case included; any other key opens nothing.
void ShowToolDialog(const QString& key)
{
    if (key == "Rectangle")
        mdlCommon::ShowModalByName("frmVTRec");
    else if (key == "Stamp")
        mdlCommon::ShowModalByName("frmVTStm");
    else if (key == "Line")
        mdlCommon::ShowModalByName("frmVTLin");
}

} // namespace viewer
