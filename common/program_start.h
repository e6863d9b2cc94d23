#pragma once
// What each of the three programs does first, once its application object exists.

#include <QString>
#include <functional>

namespace mdlCommon {

// Names the program (its file name for the error box, its title for message boxes), settles the
// process's time zone, registers the document file tags and installs the prompter it runs with
// (`unattended`: nobody watches, boxes go to stderr and the trace log and take their default).
// Also gives the program its font (UseProgramFont) and keeps its windows on the screen
// (KeepWindowsOnScreen).
void StartProgram(const QString& exeName, const QString& title, bool unattended);

// For a run that may well end without showing anything (rorizu answering from a command file):
// the same start without the GUI application, whose making (its display, platform plug-in and
// fonts) is most of a short run's time. `makeApplication` makes it; it is called, and the rest
// of StartProgram done, the first time a box is asked for or StartWindows() is called.
void StartProgramWithoutWindows(const QString& exeName, const QString& title, bool unattended,
                                std::function<void()> makeApplication);

// Makes the GUI application and finishes the start when the run began without it; nothing
// otherwise. Whatever makes a window in such a run calls it first.
void StartWindows();

// The windows are laid out in twips for an 8-point sans-serif font of the metrics of the
// system's own dialogs (Liberation Sans, metric-compatible with Arial); the application font
// becomes that, whatever the desktop's font, so that every caption fits its control.
void UseProgramFont();

} // namespace mdlCommon
