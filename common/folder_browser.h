#pragma once
// The folder browser behind the folder buttons of the settings, export, import and maintenance
// windows: a folder dialog opened on a start folder, shown through the prompter.

#include <QString>

class QLineEdit;
class QWidget;

namespace mdlBrowse {

// Shows the folder dialog titled `title`, opened on `startFolder` (which may be empty or missing;
// BrowseStartFolder holds it meanwhile). Returns the chosen folder without a trailing separator
// ("/" for the root), or "" when the user cancels or picks no existing folder. The widget that had
// the focus has it again afterwards. `owner` is the window the dialog belongs to.
QString BrowseDirectoryPath(QWidget* owner, const QString& startFolder, const QString& title);

// Opens the dialog on the folder the text box holds and puts the chosen folder into it; a cancel
// leaves the box as it was.
void GetDirectory(QWidget* owner, QLineEdit* textBox, const QString& title);

} // namespace mdlBrowse
