#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/program_start.h"
#include "common/trace.h"
#include "common/window_keys.h"
#include "platform/image/image_document.h"
#include "platform/sys/paths.h"
#include "platform/ui/prompter.h"

#include <QApplication>
#include <QFont>

// The windowed half of a program's start: what needs the GUI application.

namespace mdlCommon {

void StartProgram(const QString& exeName, const QString& title, bool unattended)
{
    sys::setProgramArgument(QCoreApplication::arguments().value(0));
    StartProgramWithoutWindows(exeName, title, {});
    StartProgramWindows(unattended);
}

std::unique_ptr<QApplication> MakeGuiApplication(int& argc, char** argv, bool* noDisplay)
{
    *noDisplay = false;
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return std::make_unique<QApplication>(argc, argv);
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb;offscreen" : "wayland;xcb;offscreen");
    auto app = std::make_unique<QApplication>(argc, argv);
    qunsetenv("QT_QPA_PLATFORM");   // the programs this one starts choose their own
    *noDisplay = QGuiApplication::platformName() == "offscreen";
    return app;
}

void StartProgramWindows(bool unattended)
{
    img::registerTiffTags();
    InstallProgramPrompter(unattended);
    UseProgramFont();
    KeepWindowsOnScreen();
    UseProgramKeys();
}

void InstallProgramPrompter(bool unattended)
{
    ui::installProgramPrompter(unattended, [](const QString& line) {
        if (g.TraceOn && TraceOpen())
            WriteTraceText(line);
    });
}

void UseProgramFont()
{
    QFont font = QApplication::font();
    font.setFamilies({"Liberation Sans", "Arial", "Helvetica"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    QApplication::setFont(font);
}

} // namespace mdlCommon
