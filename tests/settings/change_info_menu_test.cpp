// The main window's "Change System Information" shows the settings dialog modeless, in front of
// the main window; choosing it again brings the open dialog forward. Leaving a field validates it.

#include "tests/settings/info_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "main/mdi_main.h"
#include "settings/settings_forms.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

TEST_F(InfoTest, ChangeSystemInformationShowsOneModelessDialog)
{
    g.FrameHeightAllowance = 600;
    g.FrameWidthAllowance = 55;
    int reloads = 0;
    settings::RegisterForms([] { return static_cast<mdlCommon::ChildFrame*>(mdiMain::instance()); },
                            [&reloads] { ++reloads; });
    QPointer<mdiMain> frame = mdiMain::instance();
    frame->show();
    ASSERT_TRUE(frame->mnuChange->isEnabled());
    frame->mnuChange->trigger();
    QPointer<frmInfo> shown = frame->findChild<frmInfo*>("frmInfo");
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(shown->isModal());
    EXPECT_TRUE(shown->isWindow());
    EXPECT_EQ(shown->windowTitle(), "Change System Information");
    EXPECT_EQ(shown->sstMain->currentIndex(), 0);
    QStringList tabs;
    for (int i = 0; i < shown->sstMain->count(); ++i)
        tabs << shown->sstMain->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Scanning", "Output", "Faxing", "Email", "Custom", "Vexo", "Message"}));

    frame->mnuChange->trigger();
    EXPECT_EQ(frame->findChildren<frmInfo*>("frmInfo").size(), 1);

    shown->cmdCancel->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());   // each opening starts afresh
    EXPECT_EQ(reloads, 1);
    mdlCommon::UnregisterForm("frmSecure");
    mdlCommon::UnregisterForm("frmInfo");
    delete frame.data();
}

// The focus leaving an empty temporary-folder box comes back to it, and OK does not close.
TEST_F(InfoTest, AnEmptyTemporaryFolderKeepsTheFocus)
{
    frmInfo* f = openInfo();
    f->sstMain->setCurrentIndex(4);
    f->activateWindow();
    QApplication::setActiveWindow(f);
    f->txtTmpDir->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), f->txtTmpDir);
    f->txtTmpDir->clear();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    f->txtFindRecs->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), f->txtTmpDir);
    // OK from the keyboard validates the box that has the focus
    f->cmdOK->click();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[1].text, "The Temporary Directory must not be left blank");
}

// A picture of every tab, for a look by eye: written to the folder QUORVA_SCREENSHOTS names
// (run under Xvfb with QT_QPA_PLATFORM=xcb for the desktop's own look).
TEST_F(InfoTest, PicturesOfEveryTab)
{
    const QString folder = qEnvironmentVariable("QUORVA_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set QUORVA_SCREENSHOTS to a folder to take the pictures";
    setIni("Info", "DrvMap", "F=GH=K");
    reload();
    frmInfo* f = openInfo();
    for (int i = 0; i < f->sstMain->count(); ++i) {
        f->sstMain->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_TRUE(f->grab().save(folder + QString("/frmInfo-%1-%2.png").arg(i).arg(f->sstMain->tabText(i))));
    }
}
