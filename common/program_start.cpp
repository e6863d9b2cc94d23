#include "common/program_start.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "platform/image/image_document.h"
#include "platform/sys/host.h"
#include "platform/sys/modules.h"
#include "platform/sys/paths.h"
#include "platform/ui/prompter.h"

#include <QApplication>
#include <QFont>
#include <QThread>
#include <utility>

namespace mdlCommon {

namespace {

// A layer module that cannot be loaded is said once, in a box naming it and what cannot be
// done. The box waits for a moment when the program's event loop is free: the layer asking for
// the module may be in the middle of a paint, or on a worker thread (a scanned page's work).
void tellModuleFailure(const QString& error)
{
    const auto show = [error] { MsgBox(error, ui::vbCritical | ui::vbOKOnly); };
    QCoreApplication* app = QCoreApplication::instance();
    if (app && (QThread::currentThread() != app->thread() || QThread::currentThread()->loopLevel() > 0))
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
    else
        show();
}

void startWithoutWindows(const QString& exeName, const QString& title)
{
    sys::setModuleFailureHandler(tellModuleFailure);
    sys::settleTimeZone();
    img::registerTiffTags();
    g.App.EXEName = exeName;
    g.App.Title = title;
}

void startWindows(bool unattended)
{
    InstallProgramPrompter(unattended);
    UseProgramFont();
    KeepWindowsOnScreen();
}

// Stands in for the prompter until the GUI application is made: the first box makes it, and
// goes to the prompter the program then runs with.
class WindowsOnDemand : public ui::Prompter {
public:
    std::function<void()> make;
    bool unattended = false;

    void start()
    {
        if (!make)
            return;
        const std::function<void()> making = std::exchange(make, {});
        making();
        startWindows(unattended);   // replaces this prompter
    }
    int message(const ui::Box& box) override
    {
        start();
        return ui::prompter().message(box);
    }
    std::optional<QString> text(const ui::Box& box) override
    {
        start();
        return ui::prompter().text(box);
    }
    std::optional<QFont> font(const ui::Box& box, const QFont& initial) override
    {
        start();
        return ui::prompter().font(box, initial);
    }
    std::optional<ui::PrinterChoice> printer(const ui::Box& box, const ui::PrinterChoice& initial) override
    {
        start();
        return ui::prompter().printer(box, initial);
    }
};

WindowsOnDemand& windowsOnDemand()
{
    static WindowsOnDemand prompter;
    return prompter;
}

} // namespace

void StartProgram(const QString& exeName, const QString& title, bool unattended)
{
    sys::setProgramArgument(QCoreApplication::arguments().value(0));
    startWithoutWindows(exeName, title);
    startWindows(unattended);
}

void StartProgramWithoutWindows(const QString& exeName, const QString& title, bool unattended,
                                std::function<void()> makeApplication)
{
    startWithoutWindows(exeName, title);
    WindowsOnDemand& onDemand = windowsOnDemand();
    onDemand.make = std::move(makeApplication);
    onDemand.unattended = unattended;
    ui::setPrompter(&onDemand);
}

void StartWindows() { windowsOnDemand().start(); }

void UseProgramFont()
{
    QFont font = QApplication::font();
    font.setFamilies({"Liberation Sans", "Arial", "Helvetica"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    QApplication::setFont(font);
}

} // namespace mdlCommon
