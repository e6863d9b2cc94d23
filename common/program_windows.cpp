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
#include <QFile>
#include <QFileInfo>
#include <QFont>

// The windowed half of a program's start: what needs the GUI application.

namespace mdlCommon {

void StartProgram(const QString& exeName, const QString& title, bool unattended)
{
    sys::setProgramArgument(QCoreApplication::arguments().value(0));
    StartProgramWithoutWindows(exeName, title, {});
    StartProgramWindows(unattended);
}

namespace {

// Qt looks for its plug-ins in its installation and, as it comes, in the program's own folder as
// well, where a program installed on a share gets whatever another user of the share puts there
// (a folder "platformthemes" beside it is loaded at the start). The program's folder is taken out
// before the application object is made. Qt keeps, when the object comes, the folders a program
// set before, less only those it had itself computed by then: its plug-in variable names the
// program's folder for that moment, so that the folder is among them. (The program's qt.conf,
// which Qt would read there too, is a resource: see quorva_qt_paths.)
// Returns the program's folder as Qt takes it.
QString KeepQtPluginsInItsInstallation()
{
    const QString own = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).canonicalPath();
    if (own.isEmpty())
        return own;
    const bool set = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    const QByteArray had = qgetenv("QT_PLUGIN_PATH");
    qputenv("QT_PLUGIN_PATH", QFile::encodeName(own) + (had.isEmpty() ? QByteArray() : ":" + had));
    QStringList folders = QCoreApplication::libraryPaths();
    folders.removeAll(own);
    QCoreApplication::setLibraryPaths(folders);
    if (set)
        qputenv("QT_PLUGIN_PATH", had);
    else
        qunsetenv("QT_PLUGIN_PATH");
    return own;
}

// The application object, and the program's folder out of Qt's plug-in folders once it exists too
// (where Qt had computed its folders before this start, the folder came back with the object).
std::unique_ptr<QApplication> applicationWithQtPlugins(int& argc, char** argv)
{
    const QString own = KeepQtPluginsInItsInstallation();
    auto app = std::make_unique<QApplication>(argc, argv);
    if (!own.isEmpty())
        QCoreApplication::removeLibraryPath(own);
    return app;
}

} // namespace

std::unique_ptr<QApplication> MakeGuiApplication(int& argc, char** argv, bool* noDisplay)
{
    *noDisplay = false;
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return applicationWithQtPlugins(argc, argv);
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb;offscreen" : "wayland;xcb;offscreen");
    auto app = applicationWithQtPlugins(argc, argv);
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
