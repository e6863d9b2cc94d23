#pragma once
// Rorizu's frame "Quorva": a multiple-document frame whose one child is the viewer of the VIEW
// job. Its toolbar holds the viewer's six buttons (Rectangle, Stamp and Line with drop-down
// arrows for their settings dialogs, View, Previous, Next), which run on the program's one viewer,
// not on whichever window is active. A child that loads is put into the frame, the frame grows
// until it fits and the child is maximised; a child that unloads leaves the frame as it is.
// Closing the frame unloads the start-up window, which ends the program.
//
// The frame is made (hidden) when the start-up window reads its sizes, and shows itself when the
// viewer is shown. Sizes are twips (15 per pixel): the frame's Width and Height are its outer
// size, a child's bounds those of its window inside the frame's workspace.

#include "common/workspace_frame.h"

#include <QHash>
#include <QIcon>
#include <functional>

class QAction;
class QMenu;
class frmView;

namespace iface {

// The toolbar, its buttons by key, the workspace, the outer bounds, CenterMe and the toolbar
// routines are the frame's as a mdlCommon::WorkspaceFrame.
class mdiMain : public mdlCommon::WorkspaceFrame {
    Q_OBJECT
public:
    explicit mdiMain(QWidget* parent = nullptr);
    ~mdiMain() override;

    // What unloading the frame does besides closing it: the program unloads its start-up window
    // here (which writes the job status and ends the run). Called once.
    void setUnloadStartup(std::function<void()> unload) { m_unloadStartup = std::move(unload); }

    // One picture per toolbar button (each tagged "frmView"), by key. MDIForm_Activate gives every
    // button its picture.
    QHash<QString, QIcon> ilsToolBar;

    // The width of the inner area, in twips.
    qint32 ScaleWidth() const;
    // The frame's border allowance measured on the window: Width - ScaleWidth + 55. The start-up
    // window sets FrameWidthAllowance from the style's frame metric before the frame is shown.
    qint16 WidthAllowance() const;

    // Puts the child into the workspace; in the normal state hides the toolbar for a child whose
    // Tag lacks "Toolbar=True", moves a child at a negative Top or Left to 0, grows the frame
    // until the child fits and maximises the child. A minimised or maximised frame only takes
    // the child in.
    void ChildLoad(QWidget* frmChild) override;
    // Writes its trace line; the frame keeps its size and state.
    void ChildUnload(QWidget* frmChild) override;
    // Every sizable window in the normal state other than the frame: 0,0 and the frame's size
    // less the allowances (the width less 180).
    void WindowExpand() override;
    // The child's menus stand in the menu bar, followed by the Window menu (Expand).
    void SetChildMenus(QWidget* frmChild, const QList<QMenu*>& menus) override;

    // The program's active window; the frame itself while none is active.
    QWidget* ActiveWindow() const;
    // The program's viewer (the first open one), or nullptr.
    frmView* Viewer() const;

    QMenu* const mnuWindow;
    QAction* const mnuWindowExpand;

public Q_SLOTS:
    void tlbMain_ButtonClick(QAction* Button);
    void tlbMain_ButtonDropDown(QAction* Button);

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildToolBar();
    void MDIForm_Activate();
    void MDIForm_Unload();

    std::function<void()> m_unloadStartup;
    bool m_unloaded = false;
};

// The toolbar pictures of the frame's buttons, keyed by button key.
QHash<QString, QIcon> ToolBarImages();

} // namespace iface
