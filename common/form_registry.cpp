#include "common/form_registry.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/run_error.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace mdlCommon {
namespace {

QHash<QString, FormFactory>& registry()
{
    static QHash<QString, FormFactory> forms;
    return forms;
}

// Where the focus was when a window opened: the control, and the window it lives in (a child's
// sub-window in a workspace, else the top-level window).
struct Place {
    QPointer<QWidget> control;
    QPointer<QWidget> window;
    const QObject* windowId;   // names the window when it is gone
};

QWidget* WindowOf(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(p) || p->isWindow())
            return p;
    return nullptr;
}

bool Showing(const QWidget* window)
{
    return window && window->isVisible() && !(window->windowState() & Qt::WindowMinimized);
}

// The first control of `window` that Tab stops at.
QWidget* FirstStop(QWidget* window)
{
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (window->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
            !w->focusProxy() && WindowOf(w) == window)
            return w;
    return nullptr;
}

// Brings a window forward and gives the focus back to the control that had it.
bool Reactivate(const Place& place)
{
    QWidget* window = place.window;
    if (!Showing(window) || !window->isEnabled())
        return false;
    window->window()->activateWindow();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        window->raise();
    QWidget* control = place.control;
    if (control && control->isVisible() && control->isEnabled() && WindowOf(control) == window)
        control->setFocus(Qt::ActiveWindowFocusReason);
    else if (QWidget* first = FirstStop(window))
        // the control is gone or off (the window it opened changed what this one shows): the
        // window begins again where Tab begins it, not wherever its focus slid meanwhile
        first->setFocus(Qt::ActiveWindowFocusReason);
    return true;
}

// Remembers, for a window made through the registry, the places that opened it: the control
// that had the focus when it was made, then the places that had opened that control's window.
// When the window goes away while it has the focus, the first of them still showing gets the
// focus back, not whichever window the workspace or the desktop would bring forward.
class ReturnFocus : public QObject {
public:
    // Starts (or, for a window that exists once and is shown again, renews) the record of a
    // window made while `control` has the focus.
    static void Track(QWidget* form, QWidget* control)
    {
        if (control && (control == form || form->isAncestorOf(control)))
            return;   // made again from inside itself: it keeps its openers
        QList<Place> openers;
        if (control) {
            openers.append(Place{control, WindowOf(control), WindowOf(control)});
            if (const ReturnFocus* r = of(control, true))
                openers += r->m_openers;
        }
        if (ReturnFocus* r = of(form, false))
            r->m_openers = std::move(openers);
        else
            new ReturnFocus(form, std::move(openers));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_form && e->type() == QEvent::Hide && HasFocus(m_form)) {
            // the workspace and the desktop pick their successor first; the opener comes after
            QTimer::singleShot(0, qApp, [form = m_form, closing = WindowOf(m_form), openers = m_openers] {
                if ((form && form->isVisible()) || OpensAnother(closing))
                    return;   // shown again, or handed over to a window it opened
                for (const Place& place : openers)
                    if (Reactivate(place))
                        return;
            });
        }
        return false;
    }

private:
    ReturnFocus(QWidget* form, QList<Place> openers) : QObject(form), m_form(form), m_openers(std::move(openers))
    {
        form->installEventFilter(this);
        all().append(this);
    }
    ~ReturnFocus() override { all().removeAll(this); }

    static QList<ReturnFocus*>& all()
    {
        static QList<ReturnFocus*> records;
        return records;
    }
    // The record of the window `w` is (or, with `inside`, lies in).
    static ReturnFocus* of(const QWidget* w, bool inside)
    {
        for (ReturnFocus* r : all())
            if (r->m_form == w || (inside && r->m_form && r->m_form->isAncestorOf(w)))
                return r;
        return nullptr;
    }
    static bool HasFocus(QWidget* form)
    {
        const QWidget* focus = QApplication::focusWidget();
        const QWidget* outer = OuterWindow(form);
        // A window of its own may have lost the focus to nothing by the time it is hidden (the
        // desktop deactivates it first): the focus then was still its own.
        return focus ? (focus == outer || outer->isAncestorOf(focus)) : (outer->isActiveWindow() || !QApplication::activeWindow());
    }
    // Whether a window opened from the window `closing` (which may be gone) still shows.
    static bool OpensAnother(const QObject* closing)
    {
        for (const ReturnFocus* r : all())
            if (r->m_form && !r->m_openers.isEmpty() && r->m_openers.first().windowId == closing &&
                Showing(WindowOf(r->m_form)))
                return true;
        return false;
    }

    QPointer<QWidget> m_form;
    QList<Place> m_openers;
};

} // namespace

void RegisterForm(const QString& name, FormFactory factory) { registry().insert(name, std::move(factory)); }

bool IsFormRegistered(const QString& name) { return registry().contains(name); }

void UnregisterForm(const QString& name) { registry().remove(name); }

QStringList RegisteredFormNames()
{
    QStringList names = registry().keys();
    names.sort();
    return names;
}

QWidget* CreateForm(const QString& name)
{
    const auto it = registry().constFind(name);
    if (it == registry().constEnd())
        return nullptr;
    QPointer<QWidget> focus = QApplication::focusWidget();
    QWidget* form = (*it)();
    if (form)
        ReturnFocus::Track(form, focus);
    return form;
}

void ShowModalByName(const QString& name, QWidget* owner)
{
    QPointer<QWidget> form = CreateForm(name);
    if (!form && registry().contains(name))
        return;   // the window refused to open and has said why
    if (!form)
        throw RunError(rt::NoSuchMember, "No window named " + name);
    if (owner && !form->parentWidget())
        form->setParent(owner, form->windowFlags() | Qt::Window);
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* dialog = qobject_cast<QDialog*>(form.data())) {
        dialog->exec();
        return;
    }
    if (form->isWindow())
        form->setWindowModality(Qt::ApplicationModal);
    form->show();
    qint32 handle = WindowHandle(form);
    ModalCheck(handle);
}

} // namespace mdlCommon

namespace mdlQuorva {

QWidget* ShowInstance(const QString& formName)
{
    QWidget* form = nullptr;
    mdlCommon::Procedure p("ShowInstance", {formName});
    p.run([&] {
        form = mdlCommon::CreateForm(formName);
        if (!form && mdlCommon::RegisteredFormNames().contains(formName))
            return;   // the window refused to open and has said why
        if (!form)
            throw RunError(rt::NoSuchMember, "No window named " + formName);
        form->show();
    });
    return form;
}

} // namespace mdlQuorva
