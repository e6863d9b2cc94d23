#pragma once
// What each of the three programs does first, once its application object exists.

#include <QString>
#include <functional>
#include <memory>

class QApplication;

namespace mdlCommon {

// Names the program (its file name for the error box, its title for message boxes), settles the
// process's time zone, registers the document file tags and installs the prompter it runs with
// (`unattended`: nobody watches, boxes go to stderr and the trace log and take their default).
// Also gives the program its font (UseProgramFont), keeps its windows on the screen
// (KeepWindowsOnScreen) and gives them their keys (UseProgramKeys).
void StartProgram(const QString& exeName, const QString& title, bool unattended);

// For a run that may well end without showing anything (rorizu answering from a command file):
// the same start without the GUI application, whose making (its display, platform plug-in and
// fonts) is most of a short run's time. `startWindows` makes it and installs the prompter the
// program runs with (StartProgramWindows, or the dialogs of a module); it is called the first
// time a box is asked for or StartWindows() is called. This part needs no GUI library.
void StartProgramWithoutWindows(const QString& exeName, const QString& title, std::function<void()> startWindows);

// Makes the GUI application and finishes the start when the run began without it; nothing
// otherwise. Whatever makes a window in such a run calls it first.
void StartWindows();

// The windowed half of StartProgram, once the GUI application exists: the prompter, the
// program's font, windows kept on the screen, the program's keys.
void StartProgramWindows(bool unattended);

// Installs the prompter the program runs with (see ui::installProgramPrompter); boxes that are
// not shown on screen are also written to the trace log while tracing is on.
void InstallProgramPrompter(bool unattended);

// The GUI application on the display the environment names, loading Qt's plug-ins from Qt's
// installation alone (never from the program's own folder). Where no display can be reached
// (DISPLAY naming no server) and no platform was chosen, the application is made without a
// screen instead of the program ending at once without a word; `noDisplay` then becomes true.
std::unique_ptr<QApplication> MakeGuiApplication(int& argc, char** argv, bool* noDisplay);

// The windows are laid out in twips for an 8-point sans-serif font of the metrics of the
// system's own dialogs (Liberation Sans, metric-compatible with Arial); the application font
// becomes that, whatever the desktop's font, so that every caption fits its control.
void UseProgramFont();

} // namespace mdlCommon
