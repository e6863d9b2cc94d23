#pragma once
// Helpers that the parts of the main window share (not for other windows).

#include <QIcon>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace mdiMainParts {

constexpr int kTwips = 15;   // twips per pixel

// The bounds of a window in twips: a child window's are those of its window in the workspace,
// a top-level window's its outer bounds.
struct Bounds {
    qint32 left = 0, top = 0, width = 0, height = 0;
};
Bounds BoundsOf(const QWidget* form);
void SetBounds(QWidget* form, const Bounds& b);

// The window that carries a form's frame: its window in the workspace, or the form itself.
QWidget* WindowOf(QWidget* form);
// 0 normal, 1 minimised, 2 maximised.
int StateOf(const QWidget* form);

// The first open window of that name (a child in the workspace or a top-level window); nullptr
// when none is open. A window that was closed (hidden) does not count.
QWidget* OpenForm(const QString& name, const QMdiArea* area);

// A child's window in the workspace whose child has closed (or is gone), and removing such a
// window once its child has closed.
bool ChildClosed(const QMdiSubWindow* sub);
void RemoveIfClosed(QMdiSubWindow* sub);

// The toolbar image of a button key (16 x 16), and the program's icon.
QIcon ToolbarImage(const QString& key);
QIcon ProgramIcon();

// The pixel count nearest to a number of twips.
int TwipsToPixels(qint32 twips);

} // namespace mdiMainParts
