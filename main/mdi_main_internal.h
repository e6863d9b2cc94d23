#pragma once
// Helpers that the parts of the main window share (not for other windows).

#include <QIcon>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace mdiMainParts {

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

} // namespace mdiMainParts
