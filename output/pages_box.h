#pragma once
// The pages box of the output windows (print, fax, e-mail, Select All): "All" or page numbers
// separated by commas.

#include <Qt>

class QLineEdit;

namespace output {

// Checks a pages box: "" and "All" (in any case with `allCase` Qt::CaseInsensitive) become "All";
// a text of anything but digits and commas is warned about, replaced by "All" and refused (false).
// Where the focus goes after a refusal is the window's own choice.
bool CheckPagesBox(QLineEdit* box, Qt::CaseSensitivity allCase = Qt::CaseSensitive);

} // namespace output
