#pragma once
// The pages box of the output windows (print, fax, e-mail, Select All): "All" or page numbers
// separated by commas; and the queue lines the fax and e-mail dialogs share.

#include <Qt>

class QLineEdit;
class QString;
class QWidget;

namespace output {

// Checks a pages box: "" and "All" (in any case with `allCase` Qt::CaseInsensitive) become "All";
// a text of anything but digits and commas is warned about, replaced by "All" and refused (false).
// Where the focus goes after a refusal is the window's own choice.
bool CheckPagesBox(QLineEdit* box, Qt::CaseSensitivity allCase = Qt::CaseSensitive);

// The pages box of a dialog for the current document as it loads: DefaultPages, or "All" when
// none is set. Without a current document the box is emptied and off, and so is `cmdQueue`.
void LoadPagesBox(QLineEdit* txtPages, QWidget* cmdQueue);

// Puts the number of files of a queue (path;pages;path;pages...) into the status line,
// "There is 1 file queued to <how>" or "There are n files queued to <how>"; an empty queue leaves
// the line alone.
void ShowQueuedCount(QLineEdit* txtStatus, const QString& files, const QString& how);

} // namespace output
