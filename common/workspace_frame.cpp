// The frame both programs build their main window on.
#include "common/workspace_frame.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QToolBar>

namespace mdlCommon {

WorkspaceFrame::WorkspaceFrame(QWidget* parent)
    : QMainWindow(parent), tlbMain(new QToolBar("tlbMain", this)), m_area(new QMdiArea(this))
{
    tlbMain->setObjectName("tlbMain");
    tlbMain->setMovable(false);
    tlbMain->setFloatable(false);
    tlbMain->setIconSize(QSize(16, 16));
    tlbMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, tlbMain);
    setContextMenuPolicy(Qt::NoContextMenu);
    setCentralWidget(m_area);
}

void WorkspaceFrame::keyPressEvent(QKeyEvent* e)
{
    // Ctrl+F4 closes the active child window by its own closing (which may ask), as in desktop
    // programs with a workspace, where the desktop's keys do not give a child window's Close that key.
    if (e->key() == Qt::Key_F4 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && m_area->activeSubWindow()) {
        m_area->closeActiveSubWindow();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

QAction* WorkspaceFrame::Button(const QString& key) const { return ToolButton(tlbMain, key); }

qint32 WorkspaceFrame::Width() const { return frameGeometry().width() * kTwipsPerPixel; }
qint32 WorkspaceFrame::Height() const { return frameGeometry().height() * kTwipsPerPixel; }
qint32 WorkspaceFrame::Left() const { return pos().x() * kTwipsPerPixel; }
qint32 WorkspaceFrame::Top() const { return pos().y() * kTwipsPerPixel; }

void WorkspaceFrame::CenterMe(QWidget* frmChild) { CenterOverCaller(this, frmChild); }

void WorkspaceFrame::ShowToolButtons(const QString& tag, bool bShow) { mdlCommon::ShowToolButtons(tlbMain, tag, bShow); }

void WorkspaceFrame::EnableToolButton(const QString& key, bool bEnable) { mdlCommon::EnableToolButton(tlbMain, key, bEnable); }

} // namespace mdlCommon
