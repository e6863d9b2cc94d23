#pragma once
// The frame a child window lives in. The main program's mdiMain and the interface program's
// viewer frame both implement it; the scanning windows, the rescan window and the viewer reach
// their frame only through this, never through a particular main window. A window gets its frame
// when it is created: the program registers each window's factory (mdlCommon::RegisterForm) with
// a lambda that passes its own frame in.

#include <QList>
#include <QString>

class QMenu;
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

} // namespace mdlCommon
