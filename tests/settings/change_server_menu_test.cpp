// The main window's "Change Server Information" opens the dialog modally, and a dialog whose
// loading fails closes without being shown.

#include "tests/settings/secure_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "main/mdi_main.h"
#include "settings/settings_forms.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

// Triggering the menu action blocks in the modal dialog's own event loop, so a timer started
// beforehand has to inspect and cancel the dialog from inside that loop. What it sees is kept in
// locals and checked once the trigger returns.
TEST_F(SecureTest, ChangeServerInformationShowsTheDialogModallyAndItsCancelClosesIt)
{
    g.FrameHeightAllowance = 600;
    g.FrameWidthAllowance = 55;
    int reloads = 0;
    settings::RegisterForms([] { return static_cast<mdlCommon::ChildFrame*>(mdiMain::instance()); },
                            [&reloads] { ++reloads; });
    QPointer<mdiMain> frame = mdiMain::instance();
    frame->show();
    ASSERT_TRUE(frame->mnuChangeServer->isEnabled());

    QPointer<frmSecure> shown;
    // Start values no passing run can leave behind: if the dialog fails to appear, tab stays -1
    // and modal false, and the checks below fail.
    int tab = -1;
    bool modal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<frmSecure*>(QApplication::activeModalWidget());
        // A tick that comes too early just returns, and the next one, 10 ms later, looks again.
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        shown = dialog;
        tab = dialog->tabMain->currentIndex();
        modal = dialog->isModal();
        dialog->cmdCancel->click();
    });
    poll.start(10);
    frame->mnuChangeServer->trigger();
    poll.stop();

    EXPECT_TRUE(modal);
    EXPECT_EQ(tab, 1);
    // No event loop runs here, so the dialog's deferred deletion is delivered by hand; without it
    // the pointer would still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());   // each opening starts afresh
    EXPECT_EQ(reloads, 0);
    mdlCommon::UnregisterForm("frmSecure");
    delete frame.data();
}

TEST_F(SecureTest, ADialogThatCannotLoadClosesWithoutBeingShown)
{
    ASSERT_TRUE(QFile::remove(g.DatabasePath));
    mdlDataAccess::EndConnection();   // the connection kept open still reaches the removed file
    QPointer<frmSecure> f = new frmSecure(&m_frame, [] {});
    f->setAttribute(Qt::WA_DeleteOnClose);
    ScriptedPrompter boxes;
    boxes.allowDefaults();   // the database's own error boxes
    // The failed load must end exec() by itself, as nothing here presses a button.
    EXPECT_EQ(f->exec(), QDialog::Rejected);
    EXPECT_FALSE(boxes.seen().isEmpty());
    // The frame is told of the unload exactly once, even though the dialog was not shown.
    EXPECT_EQ(m_frame.unloads, QStringList{"frmSecure"});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
}
