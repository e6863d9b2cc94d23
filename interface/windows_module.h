#pragma once
// Rorizu comes in two parts. The program itself answers the jobs that show nothing (PATH, ADD,
// REMOVE and DELETE from a command file) with Qt Core and the database alone, since the order
// system starts it once per record. Every other run, and the boxes of an answering run, belong
// to its windowed part: the module quorva-rorizu.so, which holds the whole program with its
// windows and is loaded only when needed. The answering part hands a run over before it has
// done anything, so that the two never share a run's state; for a box it takes only the
// module's prompter.

#include <QString>

namespace ui {
class Prompter;
}

namespace iface {

// What quorva_module() of quorva-rorizu.so returns.
struct RorizuWindows {
    // The whole program for a run that may show windows: its main.
    int (*run)(int argc, char** argv);
    // Makes the GUI application (on the display the environment names, else without a screen)
    // and returns the prompter the program runs with; `log` receives each box that is not shown
    // on a screen. `argc` and `argv` must outlive the application.
    ui::Prompter* (*startDialogs)(int& argc, char** argv, const QString& title, void (*log)(const QString&));
    // Ends what startDialogs made.
    void (*endDialogs)();
};

inline constexpr const char* kRorizuWindowsModule = "quorva-rorizu.so";

} // namespace iface
