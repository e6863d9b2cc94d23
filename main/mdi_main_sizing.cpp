// The frame sized around its child windows, and the public routines that other windows call:
// ChildLoad, ChildUnload, WindowExpand, EnableOption, ShowForm.

#include "main/mdi_main.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "main/mdi_main_internal.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShowEvent>
#include <QStatusBar>

using mdiMainParts::ChildClosed;
using mdiMainParts::RemoveIfClosed;
using mdlCommon::FormState;

namespace {

constexpr qint32 kBarWidth = 3500;
constexpr qint32 kBarExtraHeight = 420;     // below the caption and menu allowance
constexpr qint32 kRoomBelowChild = 480;     // beyond the caption and menu allowance, at the least

void SetState(QWidget* w, int state)
{
    const Qt::WindowStates keep = w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    w->setWindowState(keep | (state == 2 ? Qt::WindowMaximized : state == 1 ? Qt::WindowMinimized : Qt::WindowNoState));
}

} // namespace

namespace mdiMainParts {

bool ChildClosed(const QMdiSubWindow* sub)
{
    const auto hiddenOnPurpose = [](const QWidget* w) {
        return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
    };
    const QWidget* child = sub->widget();
    // a minimised window hides its child itself
    return hiddenOnPurpose(sub) || !child || (hiddenOnPurpose(child) && !sub->isMinimized());
}

void RemoveIfClosed(QMdiSubWindow* sub)
{
    if (ChildClosed(sub)) {
        sub->hide();
        sub->deleteLater();
    }
}

} // namespace mdiMainParts

// The outer size includes the frame a desktop draws around the window, which is known only
// once the window is on the screen: a size set before is set again when the window is shown.
void mdiMain::setFrameSize(qint32 width, qint32 height)
{
    m_pendingOuterSize = isVisible() ? QSize() : QSize(width, height);
    mdlCommon::SetFrameTwips(this, width, height);
}

// Showing the frame activates it: the activation step runs then as well, also where the desktop
// gives the window no activation of its own.
void mdiMain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (m_pendingOuterSize.isValid() && FormState(this) == 0)
        setFrameSize(m_pendingOuterSize.width(), m_pendingOuterSize.height());
    if (!e->spontaneous())
        MDIForm_Activate();
}

void mdiMain::ChildLoad(QWidget* frmChild)
{
    mdlCommon::Procedure p("ChildLoad", {objectName()});
    p.run([&] {
        // A child comes into the workspace with the bounds and state it gave itself.
        const Qt::WindowStates state = frmChild->windowState();
        if (QMdiSubWindow* sub = mdlCommon::TakeIntoWorkspace(m_area, frmChild)) {
            sub->setWindowState(state & ~Qt::WindowActive);
            // a child that closes or is destroyed takes its window in the workspace with it
            frmChild->installEventFilter(this);
            connect(frmChild, &QObject::destroyed, sub, [sub] { RemoveIfClosed(sub); }, Qt::QueuedConnection);
        }
        if (FormState(this) != 0)
            return;
        if (m_restorePending) {
            SetState(this, m_savedWindowState);
            if (FormState(this) != 0)
                return;
        }
        mdlCommon::GrowFrameForChild(this, m_area, frmChild, g.FrameHeightAllowance + kRoomBelowChild + statusTwips(), g.FrameWidthAllowance,
                                     [this](qint32 width, qint32 height) { setFrameSize(width, height); });
    });
}

void mdiMain::ChildUnload(QWidget* frmChild)
{
    mdlCommon::Procedure p("ChildUnload", {objectName()});
    p.run([&] {
        const auto children = m_area->subWindowList();
        for (QMdiSubWindow* sub : children) {
            if (sub == frmChild || sub->widget() == frmChild || ChildClosed(sub))
                continue;
            return;
        }
        // A frame minimised at this moment comes back as a normal bar: the next child must not
        // open inside a minimised frame.
        m_savedWindowState = FormState(this) == 2 ? 2 : 0;
        m_restorePending = true;
        SetState(this, 0);
        setFrameSize(kBarWidth, g.FrameHeightAllowance + kBarExtraHeight + statusTwips());
        if (pos().y() < 0 || pos().x() < 0)
            move(std::max(0, pos().x()), std::max(0, pos().y()));
    });
}

void mdiMain::WindowExpand()
{
    mdlCommon::Procedure p("WindowExpand", {objectName()});
    p.run([&] { mdlCommon::ExpandWindows(this, m_area, g.FrameHeightAllowance + kRoomBelowChild + statusTwips(), g.FrameWidthAllowance); });
}

qint32 mdiMain::statusTwips() const
{
    const QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    return bar && !bar->isHidden() ? bar->sizeHint().height() * 15 : 0;
}

void mdiMain::fitBar()
{
    if (FormState(this) != 0)
        return;
    const auto children = m_area->subWindowList();
    for (QMdiSubWindow* sub : children)
        if (!ChildClosed(sub))
            return;
    setFrameSize(kBarWidth, g.FrameHeightAllowance + kBarExtraHeight + statusTwips());
}

void mdiMain::EnableOption(QAction* mnu, bool bEnable)
{
    const QString key = mnu->objectName().mid(3);
    mnu->setEnabled(bEnable);
    QAction* button = Button(key);
    if (!button)
        throw RunError(35601, "Element not found");
    button->setEnabled(bEnable);
    button->setVisible(bEnable);
}

void mdiMain::bringToFront(QWidget* form, bool restore)
{
    QWidget* window = mdlCommon::OuterWindow(form);
    if (restore && FormState(form) == 1)
        SetState(window, 0);
    window->show();
    form->show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window); sub && sub->mdiArea() == m_area) {
        m_area->setActiveSubWindow(sub);
    } else {
        window->raise();
        window->activateWindow();
    }
}

void mdiMain::ShowForm(QWidget* frmForm)
{
    mdlCommon::Procedure p("ShowForm", {objectName()});
    p.run([&] {
        p.step("Form = " + frmForm->objectName());
        if (QWidget* open = mdiMainParts::OpenForm(frmForm->objectName(), m_area))
            bringToFront(open, true);
        else
            frmForm->show();
    });
}

void mdiMain::ShowForm(const QString& formName)
{
    mdlCommon::Procedure p("ShowForm", {objectName()});
    p.run([&] {
        p.step("Form = " + formName);
        showByName(formName, true);
    });
}
