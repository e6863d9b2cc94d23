// The find windows as a user meets them: inside the main window, on a fresh installation, a
// stored document found and chosen. With QUORVA_SCREENSHOT naming a file, the screen is saved
// there at the end (run under a display, QT_QPA_PLATFORM=xcb, to look at it).

#include "tests/find/find_fixture.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"
#include "find/frm_find.h"
#include "find/frm_select.h"
#include "main/mdi_main.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/info_entries.h"
#include "database/records.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace mdlDataAccess;

TEST(FindOnScreen, AStoredDocumentIsFoundAndChosenInTheMainWindow)
{
    Installation inst;
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // the settings of the first run
        ASSERT_TRUE(mdlCommon::GetIniInfo(true));
    }
    // Stored as the scan-entry window stores a document: its file, its Images row, its entries.
    MakeTiff(g.DataDir + "/TR000001.TIF", 2);
    dtvImage = ImageRec{1, g.DataDir, "", QDateTime(QDate(2026, 12, 14), QTime(9, 30)), " ", "4"};
    ASSERT_TRUE(AddImage(false, false));
    for (const char* heat : {"HT4471", "HT4472"}) {
        dtvInfo = InfoRec{heat, "FL-2200", "PO-88012", "Northern Steel", "Ruhr Mill",
                          QDateTime(QDate(2026, 12, 14), QTime(9, 30)), 1};
        ASSERT_TRUE(AddInfo(false, false));
    }
    CloseConnection();
    g.FrameHeightAllowance = 600;

    QPointer<mdiMain> frame = mdiMain::instance();
    find::RegisterForms(*frame);
    frame->show();
    QApplication::setActiveWindow(frame);
    frame->mnuFind->trigger();
    QCoreApplication::processEvents();
    auto* f = frame->workspace()->findChild<frmFind*>("frmFind");
    ASSERT_TRUE(f);
    ASSERT_TRUE(qobject_cast<QMdiSubWindow*>(f->parentWidget()));
    QTest::keyClicks(f->txtHeat, "ht447*");
    QTest::keyClick(f->txtHeat, Qt::Key_Return);   // Find is the default button
    EXPECT_EQ(f->lblResults->text(), "2 found 2 shown");
    EXPECT_EQ(f->txtCurPath->text(), g.DataDir) << f->txtCurHeat->text().toStdString() << "/" << f->txtCurImgNum->text().toStdString() << "/" << f->LastRow();
    QTest::mouseClick(f->cmdSelect, Qt::LeftButton);
    frmSelect* s = frmSelect::loaded();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->txtPages->text(), "2");
    EXPECT_EQ(g.CurImagePath, g.DataDir + "/TR000001.TIF");
    s->move(frame->frameGeometry().right() + 20, frame->geometry().top() + 120);
    QCoreApplication::processEvents();

    const QString shot = qEnvironmentVariable("QUORVA_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTest::qWait(500);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(shot));
    }
    delete s;
    // End closes the window and its place in the frame; the frame shrinks back to its bar.
    QTest::mouseClick(f->cmdEnd, Qt::LeftButton);
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame->workspace()->subWindowList().isEmpty());
    EXPECT_LT(frame->Width(), 4000);
    delete frame.data();
    QCoreApplication::processEvents();
    mdlCommon::UnregisterForm("frmFind");
    mdlCommon::UnregisterForm("frmSelect");
    ResetDataAccess();
    QLocale::setDefault(locale);
}
