// The sizing, toolbar and menu routines that the main program's frame and the interface
// program's viewer frame share; each frame keeps its own rules around them.
#include "common/child_frame.h"
#include "common/error_frame.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/run_error.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QToolButton>

namespace mdlCommon {
namespace {

// Divides as a double so that twips between two pixels go to the nearer one instead of being cut
// off.
int pixels(qint32 twips) { return int(RoundHalfEven(twips / double(kTwipsPerPixel))); }

} // namespace

// Measures the outer window around the form. A top-level window counts with its frame, in screen
// coordinates; an embedded one by its place in its parent. The result is always a whole number of
// pixels, expressed in twips.
TwipRect FormBounds(const QWidget* form)
{
    const QWidget* w = OuterWindow(const_cast<QWidget*>(form));
    const QRect r = w->isWindow() ? w->frameGeometry() : w->geometry();
    return {r.x() * kTwipsPerPixel, r.y() * kTwipsPerPixel, r.width() * kTwipsPerPixel, r.height() * kTwipsPerPixel};
}

void SetFormBounds(QWidget* form, const TwipRect& bounds)
{
    QWidget* w = OuterWindow(form);
    const QRect px(pixels(bounds.left), pixels(bounds.top), pixels(bounds.width), pixels(bounds.height));
    if (!w->isWindow()) {
        w->setGeometry(px);
        return;
    }
    // move places the frame's corner, but resize sets the size inside the frame, so the frame's
    // share comes off first. If the frame adds 16 by 39 pixels, bounds of 400 by 300 give an inner
    // size of 384 by 261.
    const QSize decoration = w->frameGeometry().size() - w->size();
    w->move(px.topLeft());
    w->resize(std::max(0, px.width() - decoration.width()), std::max(0, px.height() - decoration.height()));
}

// Returns 1 for minimized, 2 for maximized or full screen and 0 for normal. Minimized is tested
// first because a window can carry both flags at once.
int FormState(const QWidget* form)
{
    const QWidget* w = OuterWindow(const_cast<QWidget*>(form));
    if (w->windowState() & Qt::WindowMinimized)
        return 1;
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return 2;
    return 0;
}

bool FormSizable(const QWidget* form)
{
    const QWidget* w = OuterWindow(const_cast<QWidget*>(form));
    // A fixed size on either the form or its outer window is enough to make it not sizable.
    return form->minimumSize() != form->maximumSize() && w->minimumSize() != w->maximumSize();
}

void SetFrameTwips(QMainWindow* frame, qint32 width, qint32 height)
{
    const QSize decoration = frame->frameGeometry().size() - frame->size();
    frame->resize(pixels(width) - decoration.width(), pixels(height) - decoration.height());
}

// Returns null, changing nothing, when the form already sits in a subwindow.
QMdiSubWindow* TakeIntoWorkspace(QMdiArea* workspace, QWidget* form)
{
    if (qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        return nullptr;
    // Read before the state change and the move into the workspace, both of which can alter the
    // geometry; the subwindow then gets these bounds.
    const QRect bounds = form->geometry();
    form->setWindowState(Qt::WindowNoState);
    QMdiSubWindow* sub = workspace->addSubWindow(form);
    // Closing the subwindow deletes it together with the form inside, so plain pointers to the
    // form do not outlive the close.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setGeometry(bounds);
    return sub;
}

void GrowFrameForChild(QMainWindow* frame, QMdiArea* workspace, QWidget* child, qint32 below, qint32 beside,
                       const std::function<void(qint32, qint32)>& setSize)
{
    TwipRect bounds = FormBounds(child);
    // A child beyond the top or left edge is moved to it first, and the corrected bounds then go
    // into the size calculation.
    if (bounds.top < 0) {
        bounds.top = 0;
        SetFormBounds(child, bounds);
    }
    if (bounds.left < 0) {
        bounds.left = 0;
        SetFormBounds(child, bounds);
    }
    const TwipSize needed = FrameSizeForChild(frame, workspace, bounds, below, beside);
    const QSize outer = frame->frameGeometry().size() * kTwipsPerPixel;
    // Takes the larger value in each direction separately: a frame of 9000 by 6000 that needs 7000
    // by 8000 becomes 9000 by 8000, before the screen limit is applied.
    QSize wanted = outer.expandedTo(QSize(needed.width, needed.height));
    // Never past the screen's available area: a child larger than what is left is scrolled to
    // in the workspace.
    const QRect area = AvailableArea(frame);
    if (!area.isEmpty())
        wanted = wanted.boundedTo(area.size() * kTwipsPerPixel);
    if (wanted != outer)
        setSize(wanted.width(), wanted.height());
    if (!frame->isVisible()) {
        KeepOnScreen(frame);
        return;
    }
    // A minimized or maximized frame is not moved, nor is one whose screen area is unknown.
    if (area.isEmpty() || FormState(frame) != 0)
        return;
    // Placed by the size it was given, which the desktop may not have applied yet: a frame grown
    // beyond the screen's edge moves back onto it.
    const QSize pixelsWanted(pixels(wanted.width()), pixels(wanted.height()));
    if (const QPoint at = PlaceWithin(area, frame->pos(), pixelsWanted); at != frame->pos())
        frame->move(at);
}

void ExpandWindows(QMainWindow* frame, QMdiArea* workspace, qint32 below, qint32 beside)
{
    // Asked for a child of no size, so the answer stands for what the frame takes up around its
    // children. An outer width of 12000 with 600 needed leaves 11400 for each window.
    const TwipSize room = FrameSizeForChild(frame, workspace, {}, below, beside);
    const QSize outer = frame->frameGeometry().size() * kTwipsPerPixel;
    const TwipRect expanded{0, 0, outer.width() - room.width, outer.height() - room.height};
    QList<QWidget*> windows;
    const auto children = workspace->subWindowList();
    for (QMdiSubWindow* sub : children)
        if (sub->widget())
            windows << sub->widget();
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        const Qt::WindowType type = w->windowType();
        // Tool windows and popups have other window types and are left out. Visibility is not
        // tested, so hidden top-level windows are resized too.
        if (w != frame && (type == Qt::Window || type == Qt::Dialog) && !qobject_cast<QMenu*>(w))
            windows << w;
    }
    for (QWidget* w : windows)
        if (FormState(w) == 0 && FormSizable(w))
            SetFormBounds(w, expanded);
}

void CenterOverCaller(const QWidget* frame, QWidget* dialog)
{
    // RunToolCommand sets this before it runs a command; without a caller there is nothing to
    // centre over.
    QWidget* caller = g.CallingForm;
    if (!caller)
        throw RunError(91);
    const TwipRect over = FormBounds(caller);
    TwipRect placed = FormBounds(dialog);
    // Starts from the caller's left edge plus the frame's position; a dialog at least as wide as
    // the caller stays there. With the frame at 0, a caller at 300 and 6000 wide, and a dialog
    // 4000 wide, left becomes 1000 + 300 = 1300. The top is found the same way.
    qint32 left = std::max(over.left, 0) + frame->pos().x() * kTwipsPerPixel;
    if (placed.width < over.width)
        left = ToInt32((over.width - placed.width) / 2.0 + left);
    qint32 top = std::max(over.top, 0) + frame->pos().y() * kTwipsPerPixel;
    if (placed.height < over.height)
        top = ToInt32((over.height - placed.height) / 2.0 + top);
    placed.left = left;
    placed.top = top;
    SetFormBounds(dialog, placed);
    // Comes last, since centring takes no account of the screen's edges.
    KeepOnScreen(OuterWindow(dialog));
}

QAction* AddToolButton(QToolBar* bar, const QString& key, const QString& tag, const QString& toolTip)
{
    // An empty key makes a separator. It still gets its tag, so ShowToolButtons hides and shows it
    // with the buttons of its group.
    QAction* b = key.isEmpty() ? bar->addSeparator() : bar->addAction(QString());
    b->setProperty("Key", key);
    b->setProperty("Tag", tag);
    if (!key.isEmpty()) {
        b->setObjectName(bar->objectName() + "_" + key);
        b->setToolTip(toolTip);
    }
    return b;
}

QAction* ToolButton(const QToolBar* bar, const QString& key)
{
    // Separators carry an empty key, so without this test the first of them would be returned as a
    // match.
    if (key.isEmpty())
        return nullptr;
    const auto buttons = bar->actions();
    for (QAction* b : buttons)
        if (b->property("Key").toString() == key)
            return b;
    return nullptr;
}

void ShowToolButtons(QToolBar* bar, const QString& tag, bool bShow)
{
    const auto buttons = bar->actions();
    for (QAction* b : buttons)
        if (b->property("Tag").toString() == tag) {
            b->setEnabled(bShow);
            b->setVisible(bShow);
        }
}

void EnableToolButton(QToolBar* bar, const QString& key, bool bEnable)
{
    if (QAction* b = ToolButton(bar, key))
        b->setEnabled(bEnable);
}

void SetToolButtonImages(QToolBar* bar, const std::function<QIcon(const QString&)>& image)
{
    const auto buttons = bar->actions();
    for (QAction* b : buttons) {
        const QString key = b->property("Key").toString();
        if (key.isEmpty())
            continue;
        const QIcon picture = image(key);
        // The throw ends the loop: buttons before this one already have their new picture, those
        // after it keep the old.
        if (picture.isNull())
            throw RunError(35601, "Element not found");
        b->setIcon(picture);
    }
}

void RunToolCommand(const QString& procedure, const QWidget* frame, QAction* button, const std::function<QWidget*()>& active,
                    const std::function<void(const QString&)>& command)
{
    Procedure p(procedure, {frame->objectName()});
    p.run([&] {
        const QString key = button->property("Key").toString();
        p.step("Button = " + key);
        // Must be set before the command runs, because CenterOverCaller places dialogs over this
        // window.
        g.CallingForm = active();
        command(key);
    });
}

void MakeDropDown(QToolBar* bar, QAction* button, QObject* watcher)
{
    // The action must already be on this bar, as only then does it have a button widget.
    auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(button));
    // The arrow is drawn; its press is the watcher's to handle (see DropDownPressed).
    tool->setMenu(new QMenu(tool));
    tool->setPopupMode(QToolButton::MenuButtonPopup);
    // Copied from the action so that whoever gets the button from DropDownPressed can tell which
    // command it belongs to.
    tool->setProperty("Key", button->property("Key"));
    tool->installEventFilter(watcher);
}

QToolButton* DropDownPressed(QObject* watched, QEvent* e)
{
    auto* tool = qobject_cast<QToolButton*>(watched);
    if (!tool || e->type() != QEvent::MouseButtonPress || !tool->isEnabled())
        return nullptr;
    const auto* press = static_cast<QMouseEvent*>(e);
    // The style is asked where it draws the arrow. The option must name the same popup mode
    // MakeDropDown set, since the arrow's area depends on it.
    QStyleOptionToolButton opt;
    opt.initFrom(tool);
    opt.subControls = QStyle::SC_All;
    opt.features = QStyleOptionToolButton::MenuButtonPopup;
    const QRect arrow = tool->style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButtonMenu, tool);
    if (press->button() == Qt::LeftButton && arrow.contains(press->position().toPoint()))
        return tool;
    // Presses beside the arrow or with another button give null, so the caller can let them
    // through as ordinary clicks.
    return nullptr;
}

// True only when a child without an entry brings menus; replacing or removing them gives false. An
// empty list removes the entry, so menus set later count as new again.
bool ChildMenus::set(const QObject* child, const QList<QMenu*>& menus)
{
    const bool known = m_menus.contains(child);
    if (menus.isEmpty())
        m_menus.remove(child);
    else
        m_menus.insert(child, QList<QPointer<QMenu>>(menus.begin(), menus.end()));
    return !known && !menus.isEmpty();
}

QList<QMenu*> ChildMenus::of(const QObject* child) const
{
    QList<QMenu*> menus;
    const auto it = m_menus.constFind(child);
    // The entries are guarded pointers, so menus deleted since they were set are left out.
    if (it != m_menus.constEnd())
        for (const QPointer<QMenu>& m : *it)
            if (m)
                menus << m;
    return menus;
}

QList<QMenu*> ChildMenus::first() const
{
    // A child whose menus have all been deleted is passed over, and the search goes on to the
    // next.
    for (auto it = m_menus.constBegin(); it != m_menus.constEnd(); ++it)
        if (const QList<QMenu*> menus = of(it.key()); !menus.isEmpty())
            return menus;
    return {};
}

void ShowMenus(QMenuBar* bar, const QList<QMenu*>& menus)
{
    QList<QAction*> wanted;
    for (QMenu* m : menus)
        wanted << m->menuAction();
    // The same menus in the same order leave the bar untouched; a different order counts as a
    // change.
    if (bar->actions() == wanted)
        return;
    // Works on a copy, because each removal changes the bar's own list. The menus themselves are
    // not deleted and can be shown again later.
    const auto old = bar->actions();
    for (QAction* a : old)
        bar->removeAction(a);
    bar->addActions(wanted);
}

} // namespace mdlCommon
