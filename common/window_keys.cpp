#include "common/window_keys.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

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

} // namespace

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

bool IsReturnKey(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

bool IsEntryReturn(const QKeyEvent& key)
{
    return IsReturnKey(key) && (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
}

} // namespace mdlCommon
