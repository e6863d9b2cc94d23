#include "common/program_start.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "platform/door/no_foreign_links.h"
#include "platform/sys/host.h"
#include "platform/sys/modules.h"
#include "platform/ui/prompter.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

// The start that needs no GUI library; program_windows.cpp has the windowed half.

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

// Stands in for the prompter until the GUI application is made: the first box makes it, and
// goes to the prompter the program then runs with.
class WindowsOnDemand : public ui::Prompter {
public:
    std::function<void()> make;

    void start()
    {
        if (!make)
            return;
        const std::function<void()> making = std::exchange(make, {});
        making();   // replaces this prompter
    }
    // The prompter a box goes to. Should nothing have replaced this one (the making failed, or a
    // box is asked for while it is under way), boxes go unattended.
    ui::Prompter& target()
    {
        start();
        if (&ui::prompter() == this)
            ui::setPrompter(nullptr);
        return ui::prompter();
    }
    int message(const ui::Box& box) override { return target().message(box); }
    std::optional<QString> text(const ui::Box& box) override { return target().text(box); }
    std::optional<QString> font(const ui::Box& box, const QString& initial) override
    {
        return target().font(box, initial);
    }
    std::optional<ui::PrinterChoice> printer(const ui::Box& box, const ui::PrinterChoice& initial) override
    {
        return target().printer(box, initial);
    }
};

WindowsOnDemand& windowsOnDemand()
{
    static WindowsOnDemand prompter;
    return prompter;
}

} // namespace

void StartProgramWithoutWindows(const QString& exeName, const QString& title, std::function<void()> startWindows)
{
    sys::setModuleFailureHandler(tellModuleFailure);
    sys::processUmask();   // read before any other thread makes files
    sys::settleTimeZone();
    g.App.EXEName = exeName;
    g.App.Title = title;
    WindowsOnDemand& onDemand = windowsOnDemand();
    onDemand.make = std::move(startWindows);
    ui::setPrompter(&onDemand);
}

void StartWindows() { windowsOnDemand().start(); }

} // namespace mdlCommon
