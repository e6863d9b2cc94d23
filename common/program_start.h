#pragma once
// What each of the three programs does first, once its application object exists.

#include <QString>

namespace mdlCommon {

// Names the program (its file name for the error box, its title for message boxes), settles the
// process's time zone, registers the document file tags and installs the prompter it runs with
// (`unattended`: nobody watches, boxes go to stderr and the trace log and take their default).
void StartProgram(const QString& exeName, const QString& title, bool unattended);

} // namespace mdlCommon
