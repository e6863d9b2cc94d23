#include "common/program_start.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "platform/image/image_document.h"
#include "platform/sys/host.h"

#include <QApplication>
#include <QFont>

namespace mdlCommon {

void StartProgram(const QString& exeName, const QString& title, bool unattended)
{
    sys::settleTimeZone();
    img::registerTiffTags();
    g.App.EXEName = exeName;
    g.App.Title = title;
    InstallProgramPrompter(unattended);
    UseProgramFont();
    KeepWindowsOnScreen();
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
