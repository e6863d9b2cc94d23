#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/program_start.h"
#include "common/trace.h"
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

void StartProgramWindows(bool unattended)
{
    img::registerTiffTags();
    InstallProgramPrompter(unattended);
    UseProgramFont();
    KeepWindowsOnScreen();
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
