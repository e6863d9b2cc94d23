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
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace iface {
namespace {

constexpr int kTwips = 15;
constexpr qint32 kRoomBelowChild = 480;   // beyond the caption and menu allowance, at the least
constexpr qint32 kExpandWidthLess = 180;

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

// The window that carries a form's bounds: its window in the workspace, or the form itself.
QWidget* windowOf(QWidget* form)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        return sub;
    return form;
}

int stateOf(const QWidget* w)
{
    if (w->windowState() & Qt::WindowMinimized)
        return 1;
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return 2;
    return 0;
}

mdlCommon::TwipRect boundsOf(QWidget* form)
{
    QWidget* w = windowOf(form);
    const QRect r = w->isWindow() ? w->frameGeometry() : w->geometry();
    return {r.x() * kTwips, r.y() * kTwips, r.width() * kTwips, r.height() * kTwips};
}

void setBounds(QWidget* form, const mdlCommon::TwipRect& b)
{
    QWidget* w = windowOf(form);
    const int left = mdlCommon::ToInt32(b.left / double(kTwips)), top = mdlCommon::ToInt32(b.top / double(kTwips));
    const int width = mdlCommon::ToInt32(b.width / double(kTwips)), height = mdlCommon::ToInt32(b.height / double(kTwips));
    if (w->isWindow()) {
        const QSize decoration = w->frameGeometry().size() - w->size();
        w->move(left, top);
        w->resize(width - decoration.width(), height - decoration.height());
    } else {
        w->setGeometry(left, top, width, height);
    }
}

bool sizable(QWidget* form)
{
    const QWidget* w = windowOf(form);
    return form->minimumSize() != form->maximumSize() && w->minimumSize() != w->maximumSize();
}

} // namespace

mdiMain::mdiMain(QWidget* parent)
    : QMainWindow(parent), tlbMain(new QToolBar("tlbMain", this)), mnuWindow(new QMenu("&Window", this)),
      mnuWindowExpand(mnuWindow->addAction("&Expand")), m_area(new QMdiArea(this))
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
    setCentralWidget(m_area);
    ilsToolBar = ToolBarImages();
    buildToolBar();
    resize(3180 / kTwips, 1425 / kTwips);
}

mdiMain::~mdiMain()
{
    // The children go while the frame is whole: a viewer that goes takes its menus out of the bar.
    delete m_area;
}

void mdiMain::buildToolBar()
{
    tlbMain->setObjectName("tlbMain");
    addToolBar(Qt::TopToolBarArea, tlbMain);
    tlbMain->setMovable(false);
    tlbMain->setFloatable(false);
    tlbMain->setIconSize(QSize(16, 16));
    tlbMain->setFixedHeight(420 / kTwips);
    tlbMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
    setContextMenuPolicy(Qt::NoContextMenu);
    for (const ButtonLine& line : kButtons) {
        const QString key = QString::fromLatin1(line.key);
        QAction* b = tlbMain->addAction(QString());
        b->setObjectName("tlbMain_" + key);
        b->setProperty("Key", key);
        b->setProperty("Tag", "frmView");
        b->setToolTip(QString::fromLatin1(line.toolTip));
        connect(b, &QAction::triggered, this, [this, b] { tlbMain_ButtonClick(b); });
        if (line.dropDown) {
            auto* tool = qobject_cast<QToolButton*>(tlbMain->widgetForAction(b));
            // The arrow is drawn; its press opens the settings dialog (see eventFilter).
            tool->setMenu(new QMenu(tool));
            tool->setPopupMode(QToolButton::MenuButtonPopup);
            tool->setProperty("Key", key);
            tool->installEventFilter(this);
        }
    }
}

QAction* mdiMain::Button(const QString& key) const
{
    const auto actions = tlbMain->actions();
    for (QAction* a : actions)
        if (a->property("Key").toString() == key)
            return a;
    return nullptr;
}

qint32 mdiMain::Width() const { return frameGeometry().width() * kTwips; }
qint32 mdiMain::Height() const { return frameGeometry().height() * kTwips; }
qint32 mdiMain::Left() const { return pos().x() * kTwips; }
qint32 mdiMain::Top() const { return pos().y() * kTwips; }
qint32 mdiMain::ScaleWidth() const { return width() * kTwips; }
qint16 mdiMain::WidthAllowance() const { return mdlCommon::ToInt16(double(Width() - ScaleWidth() + 55)); }

void mdiMain::setFrameSize(qint32 width, qint32 height)
{
    const QSize decoration = frameGeometry().size() - size();
    resize(mdlCommon::ToInt32(width / double(kTwips)) - decoration.width(),
           mdlCommon::ToInt32(height / double(kTwips)) - decoration.height());
}

void mdiMain::MDIForm_Activate()
{
    mdlCommon::Procedure p("MDIForm_Activate", {objectName()});
    p.run([&] {
        const auto actions = tlbMain->actions();
        for (QAction* b : actions) {
            const QString key = b->property("Key").toString();
            if (key.isEmpty())
                continue;
            const auto it = ilsToolBar.constFind(key);
            if (it == ilsToolBar.constEnd())
                throw RunError(35601, "Element not found");
            b->setIcon(*it);
        }
    });
}

void mdiMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        MDIForm_Activate();
}

void mdiMain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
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
    m_unloaded = true;
    mdlCommon::Procedure p("MDIForm_Unload", {objectName()});
    p.run([&] {
        // The children unload with the frame (a viewer asks about unsaved marks first).
        const auto children = m_area->subWindowList();
        for (QMdiSubWindow* sub : children)
            if (sub->widget())
                sub->widget()->close();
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
    mdlCommon::Procedure p("tlbMain_ButtonClick", {objectName()});
    p.run([&] {
        const QString key = Button->property("Key").toString();
        p.step("Button = " + key);
        g.CallingForm = ActiveWindow();
        frmView* view = Viewer();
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
    mdlCommon::Procedure p("tlbMain_ButtonDropDown", {objectName()});
    p.run([&] {
        const QString key = Button->property("Key").toString();
        p.step("Button = " + key);
        g.CallingForm = ActiveWindow();
        viewer::ShowToolDialog(key);
    });
}


// A press on the arrow of "Rectangle", "Stamp" or "Line" opens that tool's dialog; the rest of
// the button runs the command.
bool mdiMain::eventFilter(QObject* watched, QEvent* e)
{
    auto* tool = qobject_cast<QToolButton*>(watched);
    if (tool && e->type() == QEvent::MouseButtonPress && tool->isEnabled()) {
        const auto* press = static_cast<QMouseEvent*>(e);
        QStyleOptionToolButton opt;
        opt.initFrom(tool);
        opt.subControls = QStyle::SC_All;
        opt.features = QStyleOptionToolButton::MenuButtonPopup;
        const QRect arrow = tool->style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButtonMenu, tool);
        if (press->button() == Qt::LeftButton && arrow.contains(press->position().toPoint())) {
            if (QAction* button = Button(tool->property("Key").toString()))
                QTimer::singleShot(0, this, [this, button = QPointer<QAction>(button)] {
                    if (button)
                        tlbMain_ButtonDropDown(button);
                });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void mdiMain::ChildLoad(QWidget* frmChild)
{
    mdlCommon::Procedure p("ChildLoad", {objectName()});
    p.run([&] {
        if (!qobject_cast<QMdiSubWindow*>(frmChild->parentWidget())) {
            // The child comes into the workspace with the bounds it gave itself.
            const QRect bounds = frmChild->geometry();
            frmChild->setWindowState(Qt::WindowNoState);
            QMdiSubWindow* sub = m_area->addSubWindow(frmChild);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->setGeometry(bounds);
            connect(frmChild, &QObject::destroyed, sub, [sub] { sub->close(); }, Qt::QueuedConnection);
        }
        if (stateOf(this) != 0)
            return;
        if (!mdlCommon::TagOf(frmChild).contains("Toolbar=True", Qt::CaseInsensitive))
            tlbMain->hide();
        mdlCommon::TwipRect child = boundsOf(frmChild);
        if (child.top < 0) {
            child.top = 0;
            setBounds(frmChild, child);
        }
        if (child.left < 0) {
            child.left = 0;
            setBounds(frmChild, child);
        }
        const mdlCommon::TwipSize needed =
            mdlCommon::FrameSizeForChild(this, m_area, child, g.FrameHeightAllowance + kRoomBelowChild, g.FrameWidthAllowance);
        if (needed.height > Height())
            setFrameSize(Width(), needed.height);
        if (needed.width > Width())
            setFrameSize(needed.width, Height());
        // a frame grown beyond the screen's edge moves back onto it
        mdlCommon::KeepOnScreen(this);
        windowOf(frmChild)->setWindowState(Qt::WindowMaximized);
    });
}

void mdiMain::ChildUnload(QWidget*)
{
    mdlCommon::Procedure p("ChildUnload", {objectName()});
    p.run([] {});
}

void mdiMain::WindowExpand()
{
    const mdlCommon::TwipSize room =
        mdlCommon::FrameSizeForChild(this, m_area, {}, g.FrameHeightAllowance + kRoomBelowChild, kExpandWidthLess);
    const mdlCommon::TwipRect expanded{0, 0, Width() - room.width, Height() - room.height};
    QList<QWidget*> windows;
    const auto children = m_area->subWindowList();
    for (QMdiSubWindow* sub : children)
        if (sub->widget())
            windows << sub->widget();
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        const Qt::WindowType type = w->windowType();
        if (w != this && (type == Qt::Window || type == Qt::Dialog) && !qobject_cast<QMenu*>(w))
            windows << w;
    }
    for (QWidget* w : windows)
        if (stateOf(windowOf(w)) == 0 && sizable(w))
            setBounds(w, expanded);
}

void mdiMain::CenterMe(QWidget* frmChild)
{
    QWidget* caller = g.CallingForm;
    if (!caller)
        throw RunError(91);
    const mdlCommon::TwipRect over = boundsOf(caller);
    mdlCommon::TwipRect dialog = boundsOf(frmChild);
    qint32 left = std::max(over.left, 0) + Left();
    if (dialog.width < over.width)
        left = mdlCommon::ToInt32((over.width - dialog.width) / 2.0 + left);
    qint32 top = std::max(over.top, 0) + Top();
    if (dialog.height < over.height)
        top = mdlCommon::ToInt32((over.height - dialog.height) / 2.0 + top);
    dialog.left = left;
    dialog.top = top;
    setBounds(frmChild, dialog);
    mdlCommon::KeepOnScreen(windowOf(frmChild));
}

void mdiMain::ShowToolButtons(const QString& tag, bool bShow)
{
    const auto actions = tlbMain->actions();
    for (QAction* b : actions)
        if (b->property("Tag").toString() == tag) {
            b->setEnabled(bShow);
            b->setVisible(bShow);
        }
}

void mdiMain::EnableToolButton(const QString& key, bool bEnable)
{
    if (QAction* b = Button(key))
        b->setEnabled(bEnable);
}

void mdiMain::SetChildMenus(QWidget* frmChild, const QList<QMenu*>& menus)
{
    const bool known = m_childMenus.contains(frmChild);
    if (menus.isEmpty()) {
        m_childMenus.remove(frmChild);
    } else {
        m_childMenus.insert(frmChild, QList<QPointer<QMenu>>(menus.begin(), menus.end()));
        if (!known)
            connect(frmChild, &QObject::destroyed, this, [this, frmChild] { SetChildMenus(frmChild, {}); });
    }
    // The frame has one child that shows menus: the viewer. Its menus stand while it is open.
    QList<QAction*> bar;
    for (auto it = m_childMenus.constBegin(); it != m_childMenus.constEnd() && bar.isEmpty(); ++it)
        for (const QPointer<QMenu>& m : *it)
            if (m)
                bar << m->menuAction();
    if (!bar.isEmpty())
        bar << mnuWindow->menuAction();
    const auto old = menuBar()->actions();
    for (QAction* a : old)
        menuBar()->removeAction(a);
    menuBar()->addActions(bar);
}

} // namespace iface
