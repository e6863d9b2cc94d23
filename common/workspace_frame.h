#pragma once

#include "common/child_frame.h"

#include <QMainWindow>

namespace mdlCommon {

// The main window of either program as a frame: the workspace in which its child windows open
// (its central widget), the toolbar tlbMain and the menus its children have given it, with what
// both frames do alike around them. Each frame fills the toolbar, names the workspace, and keeps
// its own rules for ChildLoad, ChildUnload, WindowExpand and its menus.
class WorkspaceFrame : public QMainWindow, public ChildFrame {
    Q_OBJECT
public:
    // The toolbar at the top, fixed in its place, pictures only (16 x 16); the frame has no
    // context menu. Each button is an action with the properties "Key" (the command name, "" for
    // a spacer) and "Tag" ("frmView" for the viewer's buttons).
    QToolBar* const tlbMain;
    // The button with that key; nullptr when there is none.
    QAction* Button(const QString& key) const;

    // The workspace in which the child windows open.
    QMdiArea* workspace() const { return m_area; }

    // The frame's outer bounds in twips.
    qint32 Width() const;
    qint32 Height() const;
    qint32 Left() const;
    qint32 Top() const;

    // Places a dialog over CallingForm, centred where it is the smaller of the two. Throws
    // RunError 91 when CallingForm is not set; the dialog then stays where it was.
    void CenterMe(QWidget* frmChild) override;
    // The frame itself owns the modal windows its children show.
    QWidget* ModalOwner() override { return this; }
    void ShowToolButtons(const QString& tag, bool bShow) override;
    void EnableToolButton(const QString& key, bool bEnable) override;

protected:
    explicit WorkspaceFrame(QWidget* parent);
    void keyPressEvent(QKeyEvent* e) override;

    QMdiArea* const m_area;
    ChildMenus m_childMenus;
};

} // namespace mdlCommon
