// The fax control window in the main window: the toolbar's Fax button opens it inside the frame,
// with its File and View menus in the frame's menu bar.

#include "common/form_registry.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "output/fax_layer.h"
#include "output/frm_faxct.h"
#include "tests/main/main_window_fixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

TEST_F(MainWindowTest, TheFaxButtonOpensTheFaxControlWindowInTheFrame)
{
    mdiMain* f = frame();
    output::RegisterFaxForms(*f);
    ASSERT_TRUE(g.FaxDeviceFound);
    f->Button("Fax")->trigger();
    settle();
    ASSERT_EQ(f->workspace()->subWindowList().size(), 1);
    auto* faxct = qobject_cast<output::frmFaxct*>(f->workspace()->subWindowList()[0]->widget());
    ASSERT_TRUE(faxct);
    EXPECT_EQ(faxct->windowTitle(), "Quorva Fax Control for Pending Faxes");
    QStringList titles;
    for (QAction* a : f->menuBar()->actions())
        titles << a->text();
    EXPECT_TRUE(titles.contains("&File"));
    EXPECT_TRUE(titles.contains("&View"));

    // a second press brings the same window forward
    f->Button("Fax")->trigger();
    settle();
    EXPECT_EQ(f->workspace()->subWindowList().size(), 1);
    faxct->TickCount = 3;
    faxct->mnuExit->trigger();
    settle();
    EXPECT_TRUE(f->workspace()->subWindowList().isEmpty());
    EXPECT_FALSE(mdlCommon::GetIni(g.IniFile, "Fax", "ControlColumns").isEmpty());
    mdlCommon::UnregisterForm("frmFax");
}
