// Rorizu's frame: its toolbar and the routines its children call.
#include "interface/ui/mdi_frame.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "viewer/frm_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace iface {
namespace {

// Sets up the frame window and its toolbar, takes child windows into the workspace and shuts them
// down in order. A toolbar press goes through tlbMain_ButtonClick to the viewer that Viewer finds
// at that moment, while a press on a drop-down arrow is caught in eventFilter and opens a dialog
// instead. Children call ChildLoad and SetChildMenus, whose connections tidy up when a child is
// destroyed. Closing runs MDIForm_Unload once: the children close first, then the start-up
// callback runs.
constexpr int kTwips = mdlCommon::kTwipsPerPixel;
// 480 twips are 32 pixels at 15 twips per pixel. ChildLoad and WindowExpand both add this to
// g.FrameHeightAllowance, so growing and expanding reckon with the same room.
constexpr qint32 kRoomBelowChild = 480;   // beyond the caption and menu allowance, at the least
constexpr qint32 kExpandWidthLess = 180;

// The key ties a button to its command in tlbMain_ButtonClick and its picture in ToolBarImages, so
// a renamed key must change in all three places.
struct ButtonLine {
    const char* key;
    const char* toolTip;
    bool dropDown;
};
constexpr ButtonLine kButtons[] = {
    {"Rectangle", "Draw rectange. Click down arrow to select properties.", true},
    {"Stamp", "Stamp image or text. Click down arrow to select image or set text.", true},
    {"Line", "Draw line. Click down arrow to select properties.", true},
    {"View", "Magnify picture.", false},
    {"Previous", "Display Previous Page", false},
    {"Next", "Display Next Page", false},
};

} // namespace

// mnuWindowExpand is made from mnuWindow in the initialiser list, so mnuWindow must stay declared
// before it in the class.
mdiMain::mdiMain(QWidget* parent)
    : WorkspaceFrame(parent), mnuWindow(new QMenu("&Window", this)), mnuWindowExpand(mnuWindow->addAction("&Expand"))
{
    setObjectName("mdiMain");
    setWindowTitle("Quorva");
    mnuWindow->setObjectName("mnuWindow");
    mnuWindowExpand->setObjectName("mnuWindowExpand");
    connect(mnuWindowExpand, &QAction::triggered, this, [this] {
        mdlCommon::Procedure p("mnuWindowExpand_Click", {objectName()});
        p.run([&] { WindowExpand(); });
    });
    m_area->setObjectName("mdiWorkspace");
    m_area->setBackground(QApplication::palette().brush(QPalette::Dark));   // the application workspace colour
    // Filled before the frame is first shown, because MDIForm_Activate looks the pictures up here
    // by key.
    ilsToolBar = ToolBarImages();
    buildToolBar();
    // 3180 by 1425 twips come to 212 by 95 pixels; ChildLoad grows the frame from there.
    resize(3180 / kTwips, 1425 / kTwips);
}

mdiMain::~mdiMain()
{
    // The children go while the frame is whole: a viewer that goes takes its menus out of the bar.
    delete m_area;
}

void mdiMain::buildToolBar()
{
    tlbMain->setFixedHeight(420 / kTwips);
    for (const ButtonLine& line : kButtons) {
        QAction* b = mdlCommon::AddToolButton(tlbMain, QString::fromLatin1(line.key), "frmView", QString::fromLatin1(line.toolTip));
        connect(b, &QAction::triggered, this, [this, b] { tlbMain_ButtonClick(b); });
        if (line.dropDown)
            mdlCommon::MakeDropDown(tlbMain, b, this);
    }
}

qint32 mdiMain::ScaleWidth() const { return width() * kTwips; }
// Width() is the outer width and ScaleWidth() the inner one: with 8 pixels of border on either
// side this gives 240 + 55 = 295 twips.
qint16 mdiMain::WidthAllowance() const { return mdlCommon::ToInt16(double(Width() - ScaleWidth() + 55)); }

void mdiMain::MDIForm_Activate()
{
    mdlCommon::Procedure p("MDIForm_Activate", {objectName()});
    p.run([&] { mdlCommon::SetToolButtonImages(tlbMain, [this](const QString& key) { return ilsToolBar.value(key); }); });
}

void mdiMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // ActivationChange also arrives when the window loses activation; isActiveWindow lets only the
    // gain through.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        MDIForm_Activate();
}

void mdiMain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Sets the pictures even when the frame is shown without becoming the active window.
    MDIForm_Activate();
}

void mdiMain::closeEvent(QCloseEvent* e)
{
    MDIForm_Unload();
    e->accept();
}

void mdiMain::MDIForm_Unload()
{
    if (m_unloaded)
        return;
    // Set before the children close, so a close that comes back here during the unload does
    // nothing.
    m_unloaded = true;
    mdlCommon::Procedure p("MDIForm_Unload", {objectName()});
    p.run([&] {
        // The children unload with the frame (a viewer asks about unsaved marks first).
        const auto children = m_area->subWindowList();
        // The loop runs over a copy of the list, since closing a child can change the workspace's
        // own list.
        for (QMdiSubWindow* sub : children)
            if (sub->widget())
                sub->widget()->close();
        // Comes after the children, so a viewer's question about unsaved marks is put before the
        // run ends. The callback is moved out and cleared before the call, so it can't run twice.
        if (m_unloadStartup) {
            const auto unload = std::move(m_unloadStartup);
            m_unloadStartup = nullptr;
            unload();
        }
    });
}

QWidget* mdiMain::ActiveWindow() const
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return const_cast<mdiMain*>(this);
}

frmView* mdiMain::Viewer() const
{
    // The first pass prefers a viewer that is not hidden; the second accepts a hidden one, which
    // lets RunViewJob show it again instead of making another. isHidden looks at the viewer's own
    // state, so a viewer merely inside a hidden frame can still match the first pass.
    const auto children = m_area->subWindowList();
    for (QMdiSubWindow* sub : children)
        if (auto* view = qobject_cast<frmView*>(sub->widget()); view && !view->isHidden())
            return view;
    for (QMdiSubWindow* sub : children)
        if (auto* view = qobject_cast<frmView*>(sub->widget()))
            return view;
    return nullptr;
}

void mdiMain::tlbMain_ButtonClick(QAction* Button)
{
    mdlCommon::RunToolCommand("tlbMain_ButtonClick", this, Button, [this] { return ActiveWindow(); }, [this](const QString& key) {
        frmView* view = Viewer();
        // Raises the error only when a known key needs a viewer; an unknown key falls through the
        // chain and does nothing, viewer or not.
        const auto need = [&]() -> frmView& {
            if (!view)
                throw RunError(91);
            return *view;
        };
        if (key == "Rectangle")
            need().RectangleCommand();
        else if (key == "Stamp")
            need().StampCommand();
        else if (key == "Line")
            need().LineCommand();
        else if (key == "View")
            need().ViewCommand();
        else if (key == "Next")
            need().mnuNext_Click();
        else if (key == "Previous")
            need().mnuPrevious_Click();
    });
}

void mdiMain::tlbMain_ButtonDropDown(QAction* Button)
{
    mdlCommon::RunToolCommand("tlbMain_ButtonDropDown", this, Button, [this] { return ActiveWindow(); }, viewer::ShowToolDialog);
}


// A press on the arrow of "Rectangle", "Stamp" or "Line" opens that tool's dialog; the rest of
// the button runs the command.
bool mdiMain::eventFilter(QObject* watched, QEvent* e)
{
    if (QToolButton* tool = mdlCommon::DropDownPressed(watched, e)) {
        // the dialog opens once the press is done
        if (QAction* button = Button(tool->property("Key").toString()))
            QTimer::singleShot(0, this, [this, button = QPointer<QAction>(button)] {
                // The action is held by a QPointer because it may be destroyed before the timer
                // fires.
                if (button)
                    tlbMain_ButtonDropDown(button);
            });
        // Swallows the press, so the arrow does not also run the button's command.
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void mdiMain::ChildLoad(QWidget* frmChild)
{
    mdlCommon::Procedure p("ChildLoad", {objectName()});
    p.run([&] {
        // Queued, because destroyed is emitted from inside the child's destructor; with sub as the
        // context, the call is dropped if the subwindow goes first.
        if (QMdiSubWindow* sub = mdlCommon::TakeIntoWorkspace(m_area, frmChild))
            connect(frmChild, &QObject::destroyed, sub, [sub] { sub->close(); }, Qt::QueuedConnection);
        if (mdlCommon::FormState(this) != 0)
            return;
        // Hidden before the frame is measured and grown, as the toolbar takes height from the
        // workspace.
        if (!mdlCommon::TagOf(frmChild).contains("Toolbar=True", Qt::CaseInsensitive))
            tlbMain->hide();
        mdlCommon::GrowFrameForChild(this, m_area, frmChild, g.FrameHeightAllowance + kRoomBelowChild, g.FrameWidthAllowance,
                                     [this](qint32 width, qint32 height) { mdlCommon::SetFrameTwips(this, width, height); });
        // Maximising comes last: the growth step needs the child's own size, not the size it has
        // when it fills the workspace.
        mdlCommon::OuterWindow(frmChild)->setWindowState(Qt::WindowMaximized);
    });
}

void mdiMain::ChildUnload(QWidget*)
{
    mdlCommon::Procedure p("ChildUnload", {objectName()});
    p.run([] {});
}

void mdiMain::WindowExpand()
{
    mdlCommon::ExpandWindows(this, m_area, g.FrameHeightAllowance + kRoomBelowChild, kExpandWidthLess);
}

void mdiMain::SetChildMenus(QWidget* frmChild, const QList<QMenu*>& menus)
{
    // An empty list withdraws the child's menus. When destroyed fires, the derived part of
    // frmChild is already gone, so the pointer must not be used as a viewer there.
    if (m_childMenus.set(frmChild, menus))
        connect(frmChild, &QObject::destroyed, this, [this, frmChild] { SetChildMenus(frmChild, {}); });
    // The frame has one child that shows menus: the viewer. Its menus stand while it is open.
    QList<QMenu*> bar = m_childMenus.first();
    // The Window menu is added only beside a child's menus; with none, the bar stays empty.
    if (!bar.isEmpty())
        bar << mnuWindow;
    mdlCommon::ShowMenus(menuBar(), bar);
}

} // namespace iface
