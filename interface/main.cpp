// rorizu: the interface program that the record system starts with one command.
//
// This part answers the jobs that show nothing (PATH, ADD, REMOVE and DELETE from a command file)
// and links Qt Core and the database alone: the record system starts it once per record, and a
// process that maps no GUI, image, mail or scanner library starts in a fraction of the time.
// Every other run goes to the windowed part (see windows_module.h).

#include "common/process_state.h"
#include "common/program_start.h"
#include "common/trace.h"
#include "common/trace_switch.h"
#include "database/config_loading.h"
#include "interface/command.h"
#include "interface/frm_main.h"
#include "interface/windows_module.h"
#include "platform/sys/modules.h"
#include "platform/sys/paths.h"
#include "platform/ui/answering_prompter.h"
#include "platform/ui/prompter.h"

#include <cstdio>

namespace {

int g_argc = 0;
char** g_argv = nullptr;

const iface::RorizuWindows* LoadWindows()
{
    const sys::LoadedModule module = sys::loadModule(iface::kRorizuWindowsModule);
    return static_cast<const iface::RorizuWindows*>(module.entries);
}

// The windowed part could not be loaded: said on standard error (there is nothing to show a box
// with) and in the job status the order system reads.
int WindowsMissing()
{
    const QStringList failures = sys::moduleFailures();
    std::fprintf(stderr, "%s\n", qPrintable(failures.value(0)));
    mdlCommon::LocateSettingsFile();
    g.StatusMessage = "Error - " + failures.value(0);
    mdlInterface::WriteJobStatus();   // only into a settings file that is there
    return 1;
}

void LogBox(const QString& line)
{
    if (g.TraceOn && mdlCommon::TraceOpen())
        mdlCommon::WriteTraceText(line);
}

// A box without the windowed part: on standard error and, while tracing, in the trace log.
void UnattendedBox(const QString& line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
    LogBox(line);
}

} // namespace

// The error boundary puts the mouse pointer back after a failure. A run that only answers has
// no pointer: this empty reset stands in for the GUI library's one (platform/ui/pointer.cpp).
// The program's own definition is linked first, so that file, and the GUI library with it, stay
// out of the process (a test checks which libraries an answering run loads).
void ui::ResetPointer() {}

int main(int argc, char* argv[])
{
    g_argc = argc;
    g_argv = argv;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    sys::setProgramArgument(arguments.value(0));
    const QString commandLine = mdlCommon::CommandLineText(arguments);
    const QString job = mdlInterface::JobOfCommandFile(commandLine);
    if (job.isEmpty() || mdlInterface::JobOpensWindows(job)) {
        sys::setModuleFailureHandler([](const QString&) {});   // WindowsMissing says it
        const iface::RorizuWindows* windows = LoadWindows();
        return windows ? windows->run(argc, argv) : WindowsMissing();
    }
    // A box, should one be needed, is the windowed part's; without it (and for the box that
    // says so), boxes go to standard error and take their default answer.
    const iface::RorizuWindows* dialogs = nullptr;
    ui::AnsweringPrompter unattended(UnattendedBox, ui::AnsweringPrompter::KeepSeen::No);
    mdlCommon::StartProgramWithoutWindows("rorizu", "Rorizu", [&dialogs, &unattended] {
        ui::setPrompter(&unattended);
        dialogs = LoadWindows();
        if (dialogs)
            ui::setPrompter(dialogs->startDialogs(g_argc, g_argv, g.App.Title, LogBox));
    });
    mdlInterface::SetCommandLine(commandLine);
    {
        iface::frmMain start;
        start.Form_Load();
        if (!start.unloaded())
            start.Unload();   // nothing stays open in a run that only answers
    }
    ui::setPrompter(nullptr);
    if (dialogs)
        dialogs->endDialogs();
    // A job that did not end OK, a status not written, a module not loaded: the caller sees it in
    // the exit status too.
    return mdlInterface::ExitStatus();
}
