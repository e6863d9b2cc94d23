// The Window menu's arrangements of the child windows, and how the main window measures and
// finds windows.

#include "main/mdi_main.h"
#include "main/mdi_main_internal.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace mdiMainParts {

QWidget* OpenForm(const QString& name, const QMdiArea* area)
{
    const auto children = area->subWindowList();
    for (QMdiSubWindow* sub : children)
        if (sub->widget() && sub->widget()->objectName() == name && !sub->isHidden())
            return sub->widget();
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (w->objectName() == name && !w->isHidden())
            return w;
    return nullptr;
}

} // namespace mdiMainParts

namespace {

// The child windows that tiling arranges: shown and not minimised, the active one first.
QList<QMdiSubWindow*> TiledChildren(QMdiArea* area)
{
    QList<QMdiSubWindow*> tiled;
    const auto stack = area->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (!(*it)->isHidden() && !(*it)->isMinimized())
            tiled << *it;
    return tiled;
}

// Lays the children out in bands: one above the other, or side by side.
void Tile(QMdiArea* area, bool oneAboveTheOther)
{
    const QList<QMdiSubWindow*> tiled = TiledChildren(area);
    if (tiled.isEmpty())
        return;
    const QRect room = area->viewport()->rect();
    const int n = int(tiled.size());
    const int extent = oneAboveTheOther ? room.height() : room.width();
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = tiled[i];
        if (sub->isMaximized())
            sub->showNormal();
        const int from = extent * i / n, to = extent * (i + 1) / n;
        sub->setGeometry(oneAboveTheOther ? QRect(0, from, room.width(), to - from)
                                          : QRect(from, 0, to - from, room.height()));
    }
}

} // namespace

void mdiMain::mnuWindowCascade_Click() { m_area->cascadeSubWindows(); }

void mdiMain::mnuWindowHorizontal_Click() { Tile(m_area, true); }

void mdiMain::mnuWindowVertical_Click() { Tile(m_area, false); }

// The minimised children in rows along the bottom of the workspace, left to right.
void mdiMain::mnuWindowArrange_Click()
{
    const QRect room = m_area->viewport()->rect();
    int x = 0, y = room.height();
    bool first = true;
    const auto children = m_area->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow* sub : children) {
        if (sub->isHidden() || !sub->isMinimized())
            continue;
        const QSize icon = sub->size();
        if (first || x + icon.width() > room.width()) {
            x = 0;
            y -= icon.height();
            first = false;
        }
        sub->move(x, y);
        x += icon.width();
    }
}

void mdiMain::mnuWindowExpand_Click() { WindowExpand(); }
