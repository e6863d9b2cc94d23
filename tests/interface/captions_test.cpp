// Every window of the interface program shows its captions whole in the font the program uses.
#include "common/form_registry.h"
#include "common/program_start.h"
#include "tests/interface/ui_fixture.h"
#include "tests/support/captions.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QPointer>

TEST_F(InterfaceUiTest, EveryWindowShowsItsCaptionsWhole)
{
    const QFont desktop = QApplication::font();
    mdlCommon::UseProgramFont();
    storeDocument(2);   // the viewer and the rescan window open on it
    iface::mdiMain* f = frame();
    f->show();
    ScriptedPrompter boxes;
    boxes.allowDefaults();   // what the windows ask on opening is not the point here
    QStringList clipped = ClippedCaptions(f);
    clipped << ClippedCaptions(openScan());
    const QStringList names = mdlCommon::RegisteredFormNames();
    EXPECT_TRUE(names.contains("frmView") && names.contains("frmRescn")) << names.join(' ').toStdString();
    for (const QString& name : names) {
        QPointer<QWidget> w = mdlCommon::CreateForm(name);
        ASSERT_TRUE(w) << name.toStdString();
        w->show();
        settle();
        if (w)
            clipped << ClippedCaptions(w);
        if (w)
            w->close();
        settle();
    }
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
    QApplication::setFont(desktop);
}
