// quorva: the main program.

#include "common/program_start.h"
#include "common/trace_switch.h"
#include "main/mdl_quorva.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    bool noDisplay = false;
    const std::unique_ptr<QApplication> app = mdlCommon::MakeGuiApplication(argc, argv, &noDisplay);
    if (noDisplay) {
        // The main program is nothing but its windows.
        const QByteArray display = qgetenv("WAYLAND_DISPLAY").isEmpty() ? qgetenv("DISPLAY") : qgetenv("WAYLAND_DISPLAY");
        std::fprintf(stderr, "Quorva: no display can be reached%s.\n",
                     display.isEmpty() ? " (DISPLAY is not set)" : (" (" + display + ")").constData());
        return 1;
    }
    mdlCommon::StartProgram("quorva", "Quorva", false);
    // A start that ended before the main window (a failure told, or the user's Cancel) is no run.
    if (!mdlQuorva::Main(mdlCommon::CommandLineText(app->arguments())))
        return 1;
    return app->exec();
}
