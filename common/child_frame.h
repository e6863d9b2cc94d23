#pragma once
// The frame a child window lives in. The main program's mdiMain and the interface program's
// viewer frame both implement it; the scanning windows, the rescan window and the viewer reach
// their frame only through this, never through a particular main window. A window gets its frame
// when it is created: the program registers each window's factory (mdlCommon::RegisterForm) with
// a lambda that passes its own frame in.

#include "common/form_routines.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QEvent;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;
class QWidget;

namespace mdlCommon {

class ChildFrame {
public:
    virtual ~ChildFrame() = default;

    // The last step of a child's load, after it has set its own bounds: puts the child into the
    // frame and sizes the frame around it (each frame has its own rule).
    virtual void ChildLoad(QWidget* frmChild) = 0;
    // Called when a child (or a top-level window that the frame sizes for) unloads.
    virtual void ChildUnload(QWidget* frmChild) = 0;
    // Every sizable window in the normal state is moved to 0,0 and sized to the frame.
    virtual void WindowExpand() = 0;
    // Places a dialog over CallingForm; throws RunError 91 when CallingForm is not set.
    virtual void CenterMe(QWidget* frmChild) = 0;
    // The owner of the modal windows a child shows (the rescan window, the rotation dialog).
    virtual QWidget* ModalOwner() = 0;
    // Shows and enables (or hides and disables) every toolbar button whose Tag is `tag`.
    virtual void ShowToolButtons(const QString& tag, bool bShow) = 0;
    // Enables or disables the toolbar button with that Key; nothing when there is none.
    virtual void EnableToolButton(const QString& key, bool bEnable) = 0;
    // The menus that the frame's menu bar shows in place of the frame's own while frmChild is the
    // active child window, followed by the frame's Window menu (its arrangements and its list of
    // child windows). Menus that are not in the bar have no working shortcuts. An empty list
    // gives the frame its own menus back for that child, as does the child's destruction. A
    // frame without a menu bar of its own leaves this as it is.
    virtual void SetChildMenus(QWidget* frmChild, const QList<QMenu*>& menus) {}
};

// What both frames do alike. Sizes are twips; a form's bounds are those of its window in the
// workspace, or for a top-level window its outer bounds (the desktop's frame included).

TwipRect FormBounds(const QWidget* form);
// Sets them as the nearest whole pixels; a top-level window keeps its desktop frame outside.
void SetFormBounds(QWidget* form, const TwipRect& bounds);
// The state of a form's window: 0 normal, 1 minimised, 2 maximised (or full screen).
int FormState(const QWidget* form);
// A window whose size the user can change; fixed-size windows are left alone.
bool FormSizable(const QWidget* form);
// A frame's outer size, set as the nearest whole pixels.
void SetFrameTwips(QMainWindow* frame, qint32 width, qint32 height);

// A form not yet inside the workspace goes into it with the bounds it gave itself and in the
// normal state; its window there is deleted when closed. Returns that window, or nullptr when the
// form was already inside.
QMdiSubWindow* TakeIntoWorkspace(QMdiArea* workspace, QWidget* form);
// The growth step of ChildLoad: a child at a negative Top or Left is moved to 0, then the frame
// grows (never shrinks) until the child fits with `below` and `beside` twips of room, and a frame
// grown beyond the screen's edge moves back onto it. `setSize` sets the frame's outer size.
void GrowFrameForChild(QMainWindow* frame, QMdiArea* workspace, QWidget* child, qint32 below, qint32 beside,
                       const std::function<void(qint32 width, qint32 height)>& setSize);
// WindowExpand: every sizable window in the normal state other than the frame (children and
// top-level windows alike, hidden ones too) moves to 0,0 and takes the frame's size less the
// room its parts take, at the least `below` and `beside` twips.
void ExpandWindows(QMainWindow* frame, QMdiArea* workspace, qint32 below, qint32 beside);
// CenterMe: places a dialog over CallingForm, centred where it is the smaller of the two, and
// keeps it on the screen. Throws RunError 91 when CallingForm is not set.
void CenterOverCaller(const QWidget* frame, QWidget* dialog);

// A frame's toolbar: each button is an action with the properties "Key" and "Tag". A button is
// added with its key (a separator for ""), tag and tooltip.
QAction* AddToolButton(QToolBar* bar, const QString& key, const QString& tag, const QString& toolTip);
QAction* ToolButton(const QToolBar* bar, const QString& key);   // nullptr for "" or none
void ShowToolButtons(QToolBar* bar, const QString& tag, bool bShow);
void EnableToolButton(QToolBar* bar, const QString& key, bool bEnable);
// Every button with a key gets its picture; RunError 35601 when `image` has none for a key.
void SetToolButtonImages(QToolBar* bar, const std::function<QIcon(const QString& key)>& image);
// A toolbar handler of either frame, under its own name: the error box's Extra Info is
// "Button = " + the button's key; CallingForm becomes the window `active` gives, then `command`
// runs with the key.
void RunToolCommand(const QString& procedure, const QWidget* frame, QAction* button, const std::function<QWidget*()>& active,
                    const std::function<void(const QString& key)>& command);
// A drop-down button of the toolbar: its arrow is drawn, and `watcher` sees its presses.
void MakeDropDown(QToolBar* bar, QAction* button, QObject* watcher);
// The toolbar button whose drop-down arrow this event presses with the left mouse button;
// nullptr for any other event.
QToolButton* DropDownPressed(QObject* watched, QEvent* e);

// The menus that the children have given their frame, by child, and the frame's menu bar.
class ChildMenus {
public:
    // Records (or, with none, forgets) a child's menus; true when the child was not known before,
    // so that the frame can forget it when it is destroyed.
    bool set(const QObject* child, const QList<QMenu*>& menus);
    void forget(const QObject* child) { m_menus.remove(child); }
    // The child's menus that still exist; the first child's with any when child is nullptr.
    QList<QMenu*> of(const QObject* child) const;
    QList<QMenu*> first() const;

private:
    QHash<const QObject*, QList<QPointer<QMenu>>> m_menus;
};
// Puts these menus, in order, into the bar in place of what it showed.
void ShowMenus(QMenuBar* bar, const QList<QMenu*>& menus);

} // namespace mdlCommon
