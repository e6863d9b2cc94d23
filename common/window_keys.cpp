#include "common/window_keys.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>

namespace mdlCommon {
namespace {

bool Pressable(const QPushButton* b, const QWidget* window)
{
    return b && b->isEnabled() && b->isVisibleTo(window);
}

// Sees the keys that reach the window itself: those its controls left alone.
class DialogKeys : public QObject {
public:
    DialogKeys(QWidget* window, QPushButton* cancel, bool escapeCloses)
        : QObject(window), m_window(window), m_cancel(cancel), m_escapeCloses(escapeCloses), m_dialog(qobject_cast<QDialog*>(window))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_window || e->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier)
            return false;
        if (!m_dialog && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            QPushButton* button = qobject_cast<QPushButton*>(m_window->focusWidget());
            if (!Pressable(button, m_window))
                button = defaultButton();
            if (!button)
                return false;
            button->click();
            return true;
        }
        if (key->key() != Qt::Key_Escape)
            return false;
        if (Pressable(m_cancel, m_window)) {
            m_cancel->click();
            return true;
        }
        if (m_escapeCloses && !m_cancel) {
            m_window->close();
            return true;
        }
        return false;
    }

private:
    QPushButton* defaultButton() const
    {
        const auto buttons = m_window->findChildren<QPushButton*>();
        for (QPushButton* b : buttons)
            if (b->isDefault() && Pressable(b, m_window))
                return b;
        return nullptr;
    }

    QWidget* m_window;
    QPointer<QPushButton> m_cancel;
    bool m_escapeCloses;
    bool m_dialog;
};

// A control that takes typed letters: each of them acts on an Alt letter as on the letter alone
// (types it, or looks for the row or item that begins with it).
bool TakesLetters(const QObject* o)
{
    return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QTextEdit*>(o) || qobject_cast<const QPlainTextEdit*>(o) ||
           qobject_cast<const QAbstractSpinBox*>(o) || qobject_cast<const QComboBox*>(o) ||
           qobject_cast<const QAbstractItemView*>(o);
}

// An Alt letter that reaches a control as a key press is one that no shortcut took.
bool UntakenAltLetter(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods = key.modifiers();
    // Ctrl+Alt is AltGr on some desktops: it types the third letter of a key
    return (mods & Qt::AltModifier) && !(mods & (Qt::ControlModifier | Qt::MetaModifier)) && !key.text().isEmpty() &&
           key.text().at(0).isPrint();
}

bool IsTab(const QKeyEvent& key) { return key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab; }

// The grid that `w` is, or whose cell it edits (`editing`); none for the list of an open popup
// (a combo box's), which keeps its keys.
QAbstractItemView* GridOf(QObject* o, bool* editing)
{
    auto* w = qobject_cast<QWidget*>(o);
    for (QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (auto* grid = qobject_cast<QAbstractItemView*>(p)) {
            if (grid->window()->windowType() == Qt::Popup)
                return nullptr;
            *editing = p != w;
            return grid;
        }
    return nullptr;
}

class ProgramKeys : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Polish) {
            if (auto* grid = qobject_cast<QAbstractItemView*>(watched))
                grid->setTabKeyNavigation(false);   // Tab leaves the grid; the arrows move within it
            return false;
        }
        if (e->type() == QEvent::Show && qobject_cast<QMdiArea*>(watched)) {
            // A workspace takes Ctrl+Tab in every window for itself (to go to its next window)
            // through a filter of the application's: the program's keys come first again.
            QTimer::singleShot(0, this, [this] {
                qApp->removeEventFilter(this);
                qApp->installEventFilter(this);
            });
            return false;
        }
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        if (UntakenAltLetter(*key) && TakesLetters(watched))
            return true;
        if (!IsTab(*key))
            return false;
        bool editing = false;
        QAbstractItemView* grid = GridOf(watched, &editing);
        if (!grid || (!editing && !(key->modifiers() & Qt::ControlModifier)))
            return false;
        // From a cell being edited (the edit is kept as the focus leaves it), or with Ctrl: the
        // grid passes on the focus as plain Tab does.
        grid->setFocus(Qt::TabFocusReason);
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &tab);
        return true;
    }
};

} // namespace

void UseProgramKeys()
{
    static QPointer<ProgramKeys> keys;
    if (keys)
        return;
    keys = new ProgramKeys;
    keys->setParent(qApp);
    qApp->installEventFilter(keys);
    const auto widgets = QApplication::allWidgets();
    for (QWidget* w : widgets)
        if (auto* grid = qobject_cast<QAbstractItemView*>(w))
            grid->setTabKeyNavigation(false);
}

void TabToCheckedOption(QWidget* group)
{
    const QList<QRadioButton*> options = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    const auto fix = [options] {
        bool any = false;
        for (const QRadioButton* o : options)
            any = any || o->isChecked();
        for (QRadioButton* o : options)
            o->setFocusPolicy(!any || o->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    for (QRadioButton* o : options)
        QObject::connect(o, &QRadioButton::toggled, group, fix);
    fix();
}

void SetTabOrder(std::initializer_list<QWidget*> controls)
{
    QWidget* previous = nullptr;
    for (QWidget* c : controls) {
        if (previous)
            QWidget::setTabOrder(previous, c);
        previous = c;
    }
}

void UseDialogKeys(QWidget* window, QPushButton* cancelButton, bool escapeCloses)
{
    if (qobject_cast<QDialog*>(window) && !cancelButton)
        return;
    window->installEventFilter(new DialogKeys(window, cancelButton, escapeCloses));
}

bool LeftForAnotherControl(const QWidget* box, const QEvent* e)
{
    if (!box || e->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(e)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    if (box->isVisible())
        return true;
    // Out of sight: a window (or the part of one that holds the box) being hidden is marked so
    // before it hands the focus on, and is going; a page of a tab switched away stays in its window.
    for (const QWidget* w = box; w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden())   // hidden itself, not through one that holds it
            return qobject_cast<const QStackedWidget*>(w->parentWidget()) && w->parentWidget()->isVisible();
    return false;
}

bool LeftForACheck(const QWidget* box, const QEvent* e, const QWidget* end)
{
    if (!LeftForAnotherControl(box, e))
        return false;
    // The focus widget is already the one that takes the focus.
    const QWidget* next = QApplication::focusWidget();
    return !next || (next != end && next->window() == box->window());
}

bool IsReturnKey(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

bool IsEntryReturn(const QKeyEvent& key)
{
    return IsReturnKey(key) && (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
}

} // namespace mdlCommon
