// The frame as a bar, grown around its children and shrunk again; centring, expanding and
// bringing windows to the front.

#include "tests/main/main_window_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/run_error.h"
#include "database/records.h"
#include "database/users.h"

#include <QAction>
#include <QDate>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

namespace {

// Pixels of a number of twips, as the frame sets them (nearest whole pixel, a half to even).
int px(double twips) { return int(std::nearbyint(twips / 15.0)); }

QMdiSubWindow* windowOf(QWidget* child) { return qobject_cast<QMdiSubWindow*>(child->parentWidget()); }

} // namespace

TEST_F(MainWindowTest, StartsAsABarOfMenuAndToolbar)
{
    mdiMain* f = frame();
    EXPECT_EQ(f->frameGeometry().width(), px(3500));
    EXPECT_EQ(f->frameGeometry().height(), px(600 + 420));
    EXPECT_GE(f->Left(), 0);
    EXPECT_GE(f->Top(), 0);
    EXPECT_TRUE(f->RestorePending());
    EXPECT_EQ(f->SavedWindowState(), 0);
    EXPECT_TRUE(f->workspace()->subWindowList().isEmpty());
    // the fax layer's spool folder is this workstation's fax device; no scanner layer: no scanner
    EXPECT_TRUE(g.FaxDeviceFound);
    EXPECT_FALSE(mdlDataAccess::dtvUser.Scanner);
    EXPECT_EQ(mdlDataAccess::dtvUser.LastLogin, QDate::currentDate().startOfDay());
}

TEST_F(MainWindowTest, LoadRecordsTheLoginOfThisWorkstation)
{
    using mdlDataAccess::dtvUser;
    dtvUser.UserName = "Dana";
    dtvUser.Scanner = true;
    ASSERT_TRUE(mdlDataAccess::AddUser(false, false));
    // a row from an earlier day with a scanner that is gone now
    dtvUser.LastLogin = QDate(2020, 2, 3).startOfDay();
    ASSERT_TRUE(mdlDataAccess::UpdateUser(false));

    frame();
    dtvUser = {};
    ASSERT_TRUE(mdlDataAccess::ReadUser("", false));
    EXPECT_EQ(dtvUser.LastLogin, QDate::currentDate().startOfDay());
    EXPECT_FALSE(dtvUser.Scanner);
    EXPECT_EQ(dtvUser.UserName, "Dana");
}

TEST_F(MainWindowTest, FirstChildGrowsTheFrameUntilItFits)
{
    struct Case {
        const char* what;
        QRect child;          // pixels in the workspace
        QSize frameTwips;     // the frame's outer size afterwards
    };
    const Case cases[] = {
        // a scan window 9435 twips wide at Left 1485
        {"wide", QRect(99, 0, 629, 200), QSize(1485 + 9435 + 55, 3000 + 600 + 480)},
        {"low", QRect(0, 150, 200, 300), QSize(3500, 2250 + 4500 + 600 + 480)},
        {"negative Top and Left are moved to 0", QRect(-30, -45, 300, 200), QSize(4500 + 55, 3000 + 600 + 480)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mdiMain* f = frame();
        TestChild* child = openChild("frmFind", c.child);
        const QRect placed = windowOf(child)->geometry();
        EXPECT_EQ(placed.topLeft(), QPoint(std::max(0, c.child.x()), std::max(0, c.child.y())));
        EXPECT_EQ(placed.size(), c.child.size());
        EXPECT_EQ(f->frameGeometry().width(), px(c.frameTwips.width()));
        EXPECT_EQ(f->frameGeometry().height(), px(c.frameTwips.height()));
        closeChild(child);
        EXPECT_EQ(f->frameGeometry().size(), QSize(px(3500), px(1020)));
    }
}

// The allowances are what the desktop says a caption and a menu take; the toolbar, and a caption
// taller than the allowance, take room as well: the child still opens whole inside the workspace,
// and Expand lays a window over the workspace, not under the frame's edge.
TEST_F(MainWindowTest, TheFrameGrowsByWhatItsOwnPartsTakeWhereTheAllowancesAreShort)
{
    g.FrameHeightAllowance = 0;
    g.FrameWidthAllowance = 0;
    mdiMain* f = frame();
    TestChild* child = openChild("frmScan", QRect(0, 0, 400, 300));
    const QRect inside = f->workspace()->viewport()->rect();
    EXPECT_TRUE(inside.contains(windowOf(child)->geometry())) << "workspace " << inside.width() << " x " << inside.height();
    TestChild* other = openChild("frmFind", QRect(30, 30, 100, 100));
    windowOf(other)->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    f->WindowExpand();
    settle();
    EXPECT_TRUE(f->workspace()->viewport()->rect().contains(windowOf(child)->geometry()));
    EXPECT_EQ(windowOf(child)->geometry().bottom(), f->workspace()->viewport()->rect().bottom());
}

TEST_F(MainWindowTest, AChildThatFitsChangesNothingAndTheFrameNeverShrinksForIt)
{
    mdiMain* f = frame();
    TestChild* big = openChild("frmFind", QRect(0, 0, 600, 400));
    const QRect grown = f->frameGeometry();
    TestChild* small = openChild("frmScan", QRect(10, 10, 100, 100));
    EXPECT_EQ(f->frameGeometry(), grown);

    // two children: closing one keeps the size, closing the last shrinks to the bar
    closeChild(big);
    EXPECT_EQ(f->frameGeometry(), grown);
    closeChild(small);
    EXPECT_EQ(f->frameGeometry().size(), QSize(px(3500), px(1020)));
}

TEST_F(MainWindowTest, AnotherInstanceOfTheSameWindowCountsAsAnotherChild)
{
    mdiMain* f = frame();
    QWidget* one = mdlQuorva::ShowInstance("frmView");
    QWidget* two = mdlQuorva::ShowInstance("frmView");
    settle();
    ASSERT_TRUE(one && two);
    const QSize grown = f->frameGeometry().size();
    closeChild(one);
    EXPECT_EQ(f->frameGeometry().size(), grown);
    closeChild(two);
    EXPECT_EQ(f->frameGeometry().size(), QSize(px(3500), px(1020)));
}

TEST_F(MainWindowTest, TheFrameReturnsToTheStateItHadWhenItShrank)
{
    mdiMain* f = frame();
    TestChild* first = openChild("frmFind", QRect(0, 0, 300, 200));
    f->showMaximized();
    settle();
    closeChild(first);
    // the last child closed: the frame remembered "maximised" and became the bar
    EXPECT_EQ(f->SavedWindowState(), 2);
    EXPECT_FALSE(f->isMaximized());
    EXPECT_EQ(f->frameGeometry().size(), QSize(px(3500), px(1020)));

    TestChild* second = openChild("frmFind", QRect(0, 0, 300, 200));
    EXPECT_TRUE(f->isMaximized());
    // with a child open the user restores the frame; the next child maximises it again
    f->showNormal();
    settle();
    openChild("frmScan", QRect(0, 0, 100, 100));
    EXPECT_TRUE(f->isMaximized());
    closeChild(second);
}

TEST_F(MainWindowTest, AMinimisedFrameIsNotMinimisedAgainByTheNextChild)
{
    mdiMain* f = frame();
    TestChild* child = openChild("frmFind", QRect(0, 0, 300, 200));
    f->showMinimized();
    settle();
    closeChild(child);
    EXPECT_EQ(f->SavedWindowState(), 0);
    EXPECT_FALSE(f->isMinimized());
    openChild("frmFind", QRect(0, 0, 300, 200));
    EXPECT_FALSE(f->isMinimized());
    EXPECT_EQ(f->frameGeometry().width(), px(4500 + 55));
}

TEST_F(MainWindowTest, ATopLevelWindowClosingWhileNoChildIsOpenLeavesTheBar)
{
    mdiMain* f = frame();
    f->resize(500, 400);
    QWidget rescan;
    rescan.setObjectName("frmRescn");
    f->ChildUnload(&rescan);
    EXPECT_EQ(f->frameGeometry().size(), QSize(px(3500), px(1020)));
}

TEST_F(MainWindowTest, CenterMePlacesADialogOverItsCaller)
{
    mdiMain* f = frame();
    f->move(13, 20);   // Left 195, Top 300
    struct Case {
        const char* what;
        QRect caller;       // a child window, pixels in the workspace
        QSize dialog;       // pixels
        QPoint expected;    // pixels on the screen
    };
    const Case cases[] = {
        // (5730 - 2835) / 2 + 1050 + 195 = 2692.5, kept as 2692 twips
        {"smaller dialog", QRect(70, 30, 382, 300), QSize(189, 100), QPoint(px(2692), px(1500 + 750))},
        {"dialog as large as the caller", QRect(70, 30, 382, 300), QSize(382, 300), QPoint(px(1245), px(750))},
        {"caller beyond the left edge", QRect(-20, 30, 382, 300), QSize(182, 300), QPoint(px(1500 + 195), px(750))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestChild* caller = openChild("frmView", QRect(0, 0, 10, 10));
        windowOf(caller)->setGeometry(c.caller);
        g.CallingForm = caller;
        QWidget dialog;
        dialog.resize(c.dialog);
        f->CenterMe(&dialog);
        EXPECT_EQ(dialog.pos(), c.expected);
        closeChild(caller);
    }
}

// A bar in the bottom right corner of the screen: the frame that grows, a dialog centred over a
// child, a window opened without a place of its own and one placed above the screen all open
// wholly on the screen that holds the frame.
TEST_F(MainWindowTest, WindowsOpenWhollyOnTheScreenThatHoldsTheFrame)
{
    mdlCommon::KeepWindowsOnScreen();
    mdiMain* f = frame();
    const QRect area = f->screen()->availableGeometry();
    f->move(area.right() + 1 - f->frameGeometry().width(), area.bottom() + 1 - f->frameGeometry().height());
    settle();
    ASSERT_TRUE(area.contains(f->frameGeometry()));

    TestChild* child = openChild("frmFind", QRect(0, 0, 400, 300));
    EXPECT_TRUE(area.contains(f->frameGeometry()));
    EXPECT_TRUE(f->workspace()->viewport()->rect().contains(windowOf(child)->geometry()));

    g.CallingForm = child;
    QWidget dialog;
    dialog.resize(380, 280);
    f->CenterMe(&dialog);
    EXPECT_TRUE(area.contains(QRect(dialog.pos(), dialog.size())));

    QWidget unplaced;
    unplaced.resize(300, 200);
    unplaced.show();
    EXPECT_TRUE(area.contains(unplaced.frameGeometry()));
    EXPECT_TRUE(unplaced.frameGeometry().intersects(f->frameGeometry())) << "opens over the frame";
    QWidget above;
    above.setGeometry(100, -60, 300, 200);
    above.show();
    EXPECT_TRUE(area.contains(above.frameGeometry()));
    EXPECT_EQ(above.frameGeometry().top(), area.top());
}

// A child that needs more room than the screen has, opened with the frame anywhere on the screen:
// the frame grows only as far as the screen's available area and stands wholly on it, the status
// row included; a child that fits afterwards changes nothing.
TEST_F(MainWindowTest, TheFrameGrowsNoFurtherThanTheScreenAndStaysOnIt)
{
    mdlCommon::KeepWindowsOnScreen();
    mdiMain* f = frame();
    const QRect area = f->screen()->availableGeometry();
    struct Case {
        const char* what;
        QPoint frameAt;   // the bar's outer top left corner, from the area's
        QSize child;
    };
    const Case cases[] = {
        {"taller than the screen, the bar in the middle", {area.width() / 3, area.height() / 2}, {300, area.height() + 100}},
        {"wider than the screen, the bar at the right", {area.width() - f->frameGeometry().width(), 40}, {area.width() + 50, 200}},
        {"both, the bar in the bottom right corner",
         {area.width() - f->frameGeometry().width(), area.height() - f->frameGeometry().height()},
         {area.width() + 10, area.height() + 10}},
        {"fits the screen, not at the bar's place", {area.width() / 2, area.height() - 2 * f->frameGeometry().height()},
         {area.width() / 2, area.height() / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f->move(area.topLeft() + c.frameAt);
        settle();
        TestChild* child = openChild("frmFind", QRect(QPoint(0, 0), c.child));
        settle();
        EXPECT_TRUE(area.contains(f->frameGeometry())) << "frame " << f->frameGeometry().x() << "," << f->frameGeometry().y()
                                                      << " " << f->frameGeometry().width() << "x" << f->frameGeometry().height();
        const QStatusBar* status = f->statusBar();
        EXPECT_TRUE(area.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())));
        const QRect grown = f->frameGeometry();
        TestChild* small = openChild("frmScan", QRect(10, 10, 50, 50));
        EXPECT_EQ(f->frameGeometry(), grown);
        closeChild(small);
        closeChild(child);
    }
}

TEST_F(MainWindowTest, CenterMeWithoutACallerFailsAndLeavesTheDialog)
{
    mdiMain* f = frame();
    g.CallingForm = nullptr;
    QWidget dialog;
    dialog.setGeometry(40, 50, 100, 100);
    try {
        f->CenterMe(&dialog);
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number, 91);
    }
    EXPECT_EQ(dialog.pos(), QPoint(40, 50));
}

TEST_F(MainWindowTest, ExpandSizesEverySizableNormalWindowToTheFrame)
{
    mdiMain* f = frame();
    f->resize(800, 600);
    TestChild* sizable = openChild("frmFind", QRect(30, 40, 200, 100));
    TestChild* maximised = openChild("frmScan", QRect(30, 40, 200, 100));
    windowOf(maximised)->showMaximized();
    QWidget topLevel;                      // a sizable top-level window, hidden
    topLevel.setObjectName("frmList");
    topLevel.setGeometry(300, 300, 100, 100);
    QWidget fixed;                          // a fixed-border dialog
    fixed.setObjectName("frmSelect");
    fixed.setGeometry(300, 300, 100, 100);
    fixed.setFixedSize(100, 100);

    f->mnuWindowExpand->trigger();
    const QSize expanded(px(f->Width() - 55), px(f->Height() - 600 - 480));
    EXPECT_EQ(windowOf(sizable)->geometry(), QRect(QPoint(0, 0), expanded));
    EXPECT_EQ(topLevel.frameGeometry(), QRect(QPoint(0, 0), expanded));
    EXPECT_EQ(fixed.geometry(), QRect(300, 300, 100, 100));
    EXPECT_TRUE(windowOf(maximised)->isMaximized());
}

TEST_F(MainWindowTest, ShowFormRestoresTheOpenWindowInsteadOfMakingAnother)
{
    mdiMain* f = frame();
    f->Button("Find")->trigger();
    ASSERT_EQ(TestChild::created, 1);
    QWidget* find = f->workspace()->subWindowList().value(0)->widget();
    windowOf(find)->showMinimized();
    f->Button("Find")->trigger();
    EXPECT_EQ(TestChild::created, 1);
    EXPECT_FALSE(windowOf(find)->isMinimized());
    EXPECT_EQ(f->workspace()->currentSubWindow(), windowOf(find));

    // the menu's plain show brings it to the front as well, without restoring
    windowOf(find)->showMinimized();
    f->mnuFind->trigger();
    EXPECT_EQ(TestChild::created, 1);
    EXPECT_TRUE(windowOf(find)->isMinimized());
}

TEST_F(MainWindowTest, TilingAndTheListOfOpenWindows)
{
    mdiMain* f = frame();
    f->resize(900, 700);
    TestChild* a = openChild("frmFind", QRect(10, 10, 200, 100));
    TestChild* b = openChild("frmScan", QRect(20, 20, 200, 100));
    const QRect room = f->workspace()->viewport()->rect();

    f->mnuWindowHorizontal->trigger();   // one above the other
    EXPECT_EQ(windowOf(a)->width(), room.width());
    EXPECT_EQ(windowOf(b)->width(), room.width());
    EXPECT_EQ(windowOf(a)->height() + windowOf(b)->height(), room.height());
    EXPECT_NE(windowOf(a)->y(), windowOf(b)->y());

    f->mnuWindowVertical->trigger();     // side by side
    EXPECT_EQ(windowOf(a)->height(), room.height());
    EXPECT_EQ(windowOf(a)->width() + windowOf(b)->width(), room.width());
    EXPECT_NE(windowOf(a)->x(), windowOf(b)->x());

    windowOf(a)->showMinimized();
    windowOf(b)->showMinimized();
    f->mnuWindowArrange->trigger();
    EXPECT_EQ(windowOf(a)->geometry().bottom(), room.bottom());
    EXPECT_EQ(windowOf(b)->y(), windowOf(a)->y());
    EXPECT_EQ(windowOf(b)->x(), windowOf(a)->geometry().right() + 1);

    emit f->mnuWindow->aboutToShow();
    QStringList listed;
    for (QAction* item : f->mnuWindow->actions())
        if (item->property("WindowList").toBool() && !item->isSeparator())
            listed << item->text();
    EXPECT_EQ(listed, (QStringList{"&1 frmFind", "&2 frmScan"}));
}
