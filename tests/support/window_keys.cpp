/*
 * Inspects a window's widgets for keyboard faults and returns them as lines of text, an empty list
 * meaning none were found. The letter check gathers captions and compares them in pairs, controls
 * and menu titles together, then each menu apart. Both Tab checks start from the same list of
 * stops, taken from the focus chain. The order check only compares positions, while the grid check
 * sends key presses and so moves the real focus.
 */
#include "tests/support/window_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMdiArea>
#include <QMenuBar>
#include <QStackedWidget>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// One caption that may claim a letter. A null control marks a menu title or menu item, which has
// no page and so counts as shown together with everything it is compared with.
struct Letter {
    const QWidget* control;
    QString name, caption;
};

// The page of each stack (tab controls hold one) that `w` stands on.
QHash<const QStackedWidget*, int> PagesOf(const QWidget* w, const QWidget* window)
{
    QHash<const QStackedWidget*, int> pages;
    // Only a direct child of a stack is a page, so each step up looks at the parent. Nested stacks
    // give one entry each.
    for (const QWidget* child = w; child && child != window; child = child->parentWidget())
        if (const auto* stack = qobject_cast<const QStackedWidget*>(child->parentWidget()))
            pages.insert(stack, stack->indexOf(const_cast<QWidget*>(child)));
    return pages;
}

bool ShownTogether(const QWidget* a, const QWidget* b, const QWidget* window)
{
    const auto pa = PagesOf(a, window), pb = PagesOf(b, window);
    // Only a stack that holds both controls can keep them apart: pages 0 and 1 of it give false. A
    // control outside the stack meets all its pages.
    for (auto it = pa.begin(); it != pa.end(); ++it)
        if (pb.contains(it.key()) && pb.value(it.key()) != it.value())
            return false;
    return true;
}

void Clashes(const QList<Letter>& letters, const QWidget* window, const QString& where, QStringList& out)
{
    for (qsizetype i = 0; i < letters.size(); ++i) {
        // A caption without a marked letter gives an empty key; left in, two such captions would
        // match each other.
        const QKeySequence key = QKeySequence::mnemonic(letters[i].caption);
        if (key.isEmpty())
            continue;
        // The name exemption holds only for entries without a control: two buttons of one name are
        // still compared, and so are unnamed menu items.
        for (qsizetype j = i + 1; j < letters.size(); ++j)
            if (QKeySequence::mnemonic(letters[j].caption) == key &&
                // the items of a numbered list ("&1" .. "1&1") take their last digit in turn
                (letters[i].control || letters[i].name.isEmpty() || letters[i].name != letters[j].name) &&
                (!letters[i].control || !letters[j].control || ShownTogether(letters[i].control, letters[j].control, window)))
                out << QString("%1.%2 \"%3\" and %1.%4 \"%5\" take %6%7")
                           .arg(window->objectName(), letters[i].name, letters[i].caption, letters[j].name,
                                letters[j].caption, key.toString(), where);
    }
}

bool InMenu(const QWidget* w, const QWidget* window)
{
    for (; w && w != window; w = w->parentWidget())
        if (qobject_cast<const QMenu*>(w) || qobject_cast<const QMenuBar*>(w))
            return true;
    return false;
}

// A window in the window's workspace has its own keys.
bool InWorkspace(const QWidget* w, const QWidget* window)
{
    // Unlike InMenu, this starts at the parent: the workspace itself still belongs to the window,
    // only what lies inside it is left out.
    for (w = w->parentWidget(); w && w != window; w = w->parentWidget())
        if (qobject_cast<const QMdiArea*>(w))
            return true;
    return false;
}

} // namespace

QStringList LetterClashes(const QWidget* window)
{
    QList<Letter> letters;
    const auto controls = window->findChildren<QWidget*>();
    for (const QWidget* c : controls) {
        if (c->isWindow() || InMenu(c, window) || InWorkspace(c, window))
            continue;
        // A tab control's captions are entered with the tab control itself, which stands outside
        // its own pages, so a tab's letter is compared with the controls on every page.
        if (const auto* b = qobject_cast<const QAbstractButton*>(c))
            letters.append({c, c->objectName(), b->text()});
        else if (const auto* l = qobject_cast<const QLabel*>(c); l && l->buddy())
            letters.append({c, c->objectName(), l->text()});
        else if (const auto* box = qobject_cast<const QGroupBox*>(c))
            letters.append({c, c->objectName(), box->title()});
        else if (const auto* tabs = qobject_cast<const QTabWidget*>(c))
            for (int i = 0; i < tabs->count(); ++i)
                letters.append({c, c->objectName(), tabs->tabText(i)});
    }
    const auto bars = window->findChildren<QMenuBar*>();
    // Menu titles go into the same list as the controls, since both answer to Alt+letter. A title
    // whose action has no name is listed under its menu's name.
    for (const QMenuBar* bar : bars)
        if (bar->window() == window)
            for (const QAction* a : bar->actions())
                letters.append({nullptr, a->objectName().isEmpty() && a->menu() ? a->menu()->objectName() : a->objectName(), a->text()});
    QStringList clashes;
    Clashes(letters, window, "", clashes);
    // the items of each menu, as it shows them open
    const auto menus = window->findChildren<QMenu*>();
    for (const QMenu* menu : menus) {
        if (InWorkspace(menu, window))
            continue;
        QList<Letter> items;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                items.append({nullptr, a->objectName(), a->text()});
        Clashes(items, window, " in the menu \"" + menu->title() + "\"", clashes);
    }
    return clashes;
}

namespace {

// The controls Tab stops at, in its order, as the window shows now: a control that hands its focus
// to another (a spin box's or a combo box's editor) is that other's part.
QList<const QWidget*> Stops(const QWidget* window)
{
    QList<const QWidget*> stops;
    for (const QWidget* c = window->nextInFocusChain(); c && c != window; c = c->nextInFocusChain()) {
        if (!(c->focusPolicy() & Qt::TabFocus) || !c->isVisibleTo(window) || c->focusProxy() ||
            qobject_cast<const QTabBar*>(c) || InWorkspace(c, window))
            continue;
        bool part = false;
        // Looks through all parents below the window, so a focusable widget at any depth inside a
        // spin box or combo box is left out.
        for (const QWidget* p = c->parentWidget(); p && p != window; p = p->parentWidget())
            part = part || qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p);
        if (!part)
            stops << c;
    }
    return stops;
}

} // namespace

namespace {

// The backward steps of Tab along `stops` from the first to the last.
QStringList BackwardSteps(const QWidget* window, const QList<const QWidget*>& stops)
{
    constexpr int kPlay = 3;   // pixels two controls of one row or column may be out of line
    QStringList faults;
    for (qsizetype i = 0; i + 1 < stops.size(); ++i) {
        const QWidget *a = stops[i], *b = stops[i + 1];
        const QRect ra(a->mapTo(window, QPoint(0, 0)), a->size()), rb(b->mapTo(window, QPoint(0, 0)), b->size());
        // QRect's bottom() is top + height - 1. A control at top 10 with height 20 ends at 29, so
        // the next one counts as below it from top 26 on.
        const bool above = rb.bottom() <= ra.top() + kPlay, below = rb.top() >= ra.bottom() - kPlay;
        const bool left = rb.right() <= ra.left() + kPlay, right = rb.left() >= ra.right() - kPlay;
        // Going up is accepted only towards the right, going left only towards a row below. With
        // controls of 80 x 20, (300,10) to (10,40) is left and below and passes; (250,300) to
        // (10,40) is above and left, a fault.
        if ((above && !right) || (left && !below))
            faults << QString("%1: Tab goes from %2 (%3,%4) back to %5 (%6,%7)")
                          .arg(window->objectName(), a->objectName())
                          .arg(ra.left())
                          .arg(ra.top())
                          .arg(b->objectName())
                          .arg(rb.left())
                          .arg(rb.top());
    }
    return faults;
}

} // namespace

QStringList TabOrderFaults(const QWidget* window)
{
    // Tab goes round: the walk may begin at any control; the one with the fewest steps back counts
    const QList<const QWidget*> stops = Stops(window);
    QStringList fewest = BackwardSteps(window, stops);
    // Each round rotates the list by one more: A B C becomes B C A, then C A B. A tie keeps the
    // earlier start, and a walk without faults ends the search.
    for (qsizetype first = 1; first < stops.size() && !fewest.isEmpty(); ++first) {
        const QStringList faults = BackwardSteps(window, stops.mid(first) + stops.mid(0, first));
        if (faults.size() < fewest.size())
            fewest = faults;
    }
    // a group of option buttons is reached on its checked choice
    for (const QWidget* c : stops)
        if (const auto* option = qobject_cast<const QRadioButton*>(c); option && !option->isChecked() && option->autoExclusive())
            for (const QRadioButton* sibling : option->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                if (sibling->isChecked())
                    fewest << QString("%1: Tab reaches %2 while %3 is the checked choice")
                                  .arg(window->objectName(), option->objectName(), sibling->objectName());
    // The option button lines were added after the start was chosen, so they have no weight in
    // that choice.
    return fewest;
}

QStringList GridTabFaults(QWidget* window)
{
    struct Press {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    // The plain keys come before the Ctrl ones because each Ctrl press is compared with where its
    // plain key went. Shift+Tab is sent as Key_Backtab, the key Qt itself uses for it.
    const Press presses[] = {{"Tab", Qt::Key_Tab, Qt::NoModifier},
                             {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
                             {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
                             {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier}};
    QStringList faults;
    const QList<const QWidget*> stops = Stops(window);
    for (const QWidget* stop : stops) {
        auto* grid = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(stop));
        if (!grid || !grid->isEnabled() || stops.size() < 2)
            continue;
        QHash<bool, QWidget*> reached;   // forward or back, by Tab or Shift+Tab
        for (const Press& p : presses) {
            grid->setFocus(Qt::TabFocusReason);
            if (!grid->hasFocus()) {
                faults << QString("%1: %2 cannot take the focus").arg(window->objectName(), grid->objectName());
                break;
            }
            QTest::keyClick(grid, p.key, p.mods);
            QWidget* focus = QApplication::focusWidget();
            // When the plain key did not leave the grid, nothing is stored for its direction and
            // value() returns null, so a Ctrl press that does leave is reported as well.
            const bool forward = p.key == Qt::Key_Tab;
            if (!focus || focus == grid || grid->isAncestorOf(focus))
                faults << QString("%1: %2 %3 in %4")
                              .arg(window->objectName(), p.name, focus ? "stays" : "loses the focus", grid->objectName());
            else if (!(p.mods & Qt::ControlModifier))
                reached.insert(forward, focus);
            else if (reached.value(forward) != focus)
                faults << QString("%1: %2 goes from %3 to %4, not where %5 goes")
                              .arg(window->objectName(), p.name, grid->objectName(), focus->objectName(),
                                   forward ? "Tab" : "Shift+Tab");
        }
    }
    return faults;
}
