// The toolbar's commands on the active window, the tool dialogs behind the drop-down arrows,
// files dropped on the bar, and closing the frame.

#include "tests/main/main_window_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/form_registry.h"
#include "common/process_state.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDragMoveEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace {

// The workspace wraps each child in a QMdiSubWindow that becomes the child's parent, and
// activation works on that wrapper, not on the child. A widget whose direct parent is something
// else gives null here.
QMdiSubWindow* windowOf(QWidget* child) { return qobject_cast<QMdiSubWindow*>(child->parentWidget()); }

// Shows the viewer's buttons, as a viewer does while it is the active window.
void ShowViewerButtons(mdiMain* f)
{
    // The viewer's buttons are told from the others by their Tag property alone. Tests that click
    // call this first, since the widget of a hidden action has no laid-out area for the mouse to
    // hit.
    for (QAction* b : f->tlbMain->actions())
        if (b->property("Tag").toString() == "frmView")
            b->setVisible(true);
}

} // namespace

// Runs each of the six commands with each of two viewers active, twelve clicks in all. Two viewers
// are needed: with one, a command sent to the first viewer found would pass as well as one sent to
// the active viewer.
TEST_F(MainWindowTest, ViewerCommandsReachTheActiveViewer)
{
    mdiMain* f = frame();
    QWidget* one = mdlQuorva::ShowInstance("frmView");
    QWidget* two = mdlQuorva::ShowInstance("frmView");
    ASSERT_TRUE(one && two);
    one->setWindowTitle("one");
    two->setWindowTitle("two");
    ShowViewerButtons(f);

    // The button's key beside the name the viewer records when the command reaches it; the two
    // differ in form, as Previous arrives as mnuPrevious_Click.
    const struct {
        const char* key;
        const char* command;
    } cases[] = {
        {"Rectangle", "RectangleCommand"}, {"Stamp", "StampCommand"}, {"Line", "LineCommand"},
        {"View", "ViewCommand"}, {"Previous", "mnuPrevious_Click"}, {"Next", "mnuNext_Click"},
    };
    for (QWidget* active : {one, two}) {
        f->workspace()->setActiveSubWindow(windowOf(active));
        for (const auto& c : cases) {
            // Both viewers record into this one list, so it is emptied before each click. The
            // comparison below then also shows that the other viewer got nothing: with "one"
            // active, Rectangle must leave exactly "one:RectangleCommand".
            TestViewer::allCalls.clear();
            // The point lies near the button's left edge, away from the drop-down arrow at the
            // right, which opens a dialog and runs no command.
            QTest::mouseClick(f->tlbMain->widgetForAction(f->Button(c.key)), Qt::LeftButton, {}, QPoint(4, 8));
            EXPECT_EQ(TestViewer::allCalls, QStringList{active->windowTitle() + ":" + c.command});
            EXPECT_EQ(g.CallingForm, active);
        }
    }
}

TEST_F(MainWindowTest, AViewerCommandWithoutAViewerShowsTheErrorBox)
{
    mdiMain* f = frame();
    openChild("frmFind", QRect(0, 0, 200, 100));   // active, but no viewer
    // The answer is queued before the command is triggered, because the error box comes up inside
    // trigger() and must find its reply waiting.
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f->Button("Rectangle")->trigger();
    const QString text = boxes.onlyText();
    EXPECT_TRUE(text.contains("\tProcedure: tlbMain_ButtonClick\r\n\tExtra Info: Button = Rectangle\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\tError Number: 438\r\n")) << text.toStdString();
}

TEST_F(MainWindowTest, WindowButtonsSetTheCallingFormAndOpenOneWindowEach)
{
    mdiMain* f = frame();
    QWidget* viewer = mdlQuorva::ShowInstance("frmView");
    f->Button("Find")->trigger();
    // Checked before the next command, as the following triggers run with the Find window open and
    // may set the calling form anew.
    EXPECT_EQ(g.CallingForm, viewer);
    f->Button("List")->trigger();
    f->Button("List")->trigger();
    f->Button("Batch")->trigger();
    // The list window is looked for among the top-level widgets because it is not a child of the
    // workspace. Each match adds 1, so a second window from the second List command would make the
    // sum 2.
    int lists = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        lists += w->objectName() == "frmList" && w->isVisible();
    EXPECT_EQ(lists, 1);
    QStringList children;
    for (QMdiSubWindow* sub : f->workspace()->subWindowList())
        children << sub->widget()->objectName();
    // subWindowList() gives creation order by default, so the viewer opened first leads and the
    // rest follow in the order of the commands. frmList is absent because it stands outside the
    // workspace.
    EXPECT_EQ(children, (QStringList{"frmView", "frmFind", "frmBatch"}));
}

TEST_F(MainWindowTest, TheDropDownArrowOpensTheToolDialogOverTheViewer)
{
    mdiMain* f = frame();
    QWidget* viewer = mdlQuorva::ShowInstance("frmView");
    ShowViewerButtons(f);
    QStringList opened;
    for (const char* dialog : {"frmVTRec", "frmVTStm", "frmVTLin"}) {
        // Replaces the three tool dialogs with plain widgets that note how they were opened and
        // then close themselves. The name is captured by value, as the loop variable changes
        // before the form is created; the list is captured by reference so that all three write to
        // the same one.
        mdlCommon::RegisterForm(dialog, [dialog, &opened] {
            auto* w = new QWidget;
            w->setObjectName(dialog);
            // Fires only when an event loop next runs, by which time the opener has finished
            // showing the window, so modality and calling form are read as set. It also closes the
            // window, so that an opener waiting for its dialog returns.
            QTimer::singleShot(0, w, [w, &opened] {
                opened << w->objectName() + (w->isModal() ? " modal over " : " over ")
                              + (g.CallingForm ? g.CallingForm->windowTitle() : "nothing");
                w->close();
            });
            return w;
        });
    }
    viewer->setWindowTitle("viewer");
    for (const char* key : {"Rectangle", "Stamp", "Line"}) {
        QWidget* tool = f->tlbMain->widgetForAction(f->Button(key));
        // Three pixels in from the right edge at mid height, which falls on the arrow and not on
        // the button's face.
        const QPoint arrow(tool->width() - 3, tool->height() / 2);
        QTest::mousePress(tool, Qt::LeftButton, {}, arrow);
        QTest::mouseRelease(tool, Qt::LeftButton, {}, arrow);
    }
    EXPECT_EQ(opened, (QStringList{"frmVTRec modal over viewer", "frmVTStm modal over viewer", "frmVTLin modal over viewer"}));
    EXPECT_TRUE(qobject_cast<TestViewer*>(viewer)->calls.isEmpty());   // the arrow runs no command
}

TEST_F(MainWindowTest, FilesDroppedOnTheBarGoToTheBatchWindow)
{
    mdiMain* f = frame();
    QMimeData data;
    const QPoint onToolbar = f->tlbMain->geometry().center();
    // As the window system delivers a drag: an entry, the move that always follows it (which says
    // whether a drop is possible there), and the drop when it was.
    const auto drop = [&](const QPoint& at) {
        // Events go to the native window, not to a widget, so that Qt itself picks the widget
        // under the point as in a real drag.
        QWindow* window = f->windowHandle();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        // A refused move ends in a leave, which clears Qt's record of the drag before the next one
        // starts. The result says only whether a drop was delivered: text that the reader turns
        // down still gives true.
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(window, &leave);
            return false;
        }
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &dropped);
        settle();
        return true;
    };

    // no reader of dropped data yet: the frame takes no drops
    data.setText("/tmp/a.tif\t");
    EXPECT_FALSE(drop(onToolbar));

    QStringList read;
    // The reader returns the text to hand on, or an empty string to refuse, and reports through
    // fromMail whether the files came from mail. Here a leading slash decides the first and the
    // word "mail" the second.
    mdiMain::SetDropReader([&](const QMimeData* d, QWidget* target, bool& fromMail) {
        read << d->text();
        EXPECT_EQ(target, f);
        fromMail = d->text().contains("mail");
        return d->text().startsWith("/") ? d->text() : QString();
    });
    data.setText("a Word document");   // refused by the reader: nothing opens
    EXPECT_TRUE(drop(onToolbar));
    EXPECT_TRUE(f->workspace()->subWindowList().isEmpty());

    data.setText("/tmp/a.tif\t/tmp/b.pdf\t");
    EXPECT_TRUE(drop(onToolbar));
    data.setText("/tmp/mail/c.tif\t");
    EXPECT_TRUE(drop(onToolbar));
    // Each entry is the dropped text, a bar and the mail flag, so "/tmp/mail/c.tif" with its
    // closing tab ends in True.
    EXPECT_EQ(TestBatch::received, (QStringList{"/tmp/a.tif\t/tmp/b.pdf\t|False", "/tmp/mail/c.tif\t|True"}));
    ASSERT_EQ(f->workspace()->subWindowList().size(), 1);   // the one batch window took both
    EXPECT_EQ(TestChild::created, 1);

    // a drop on a child window is that window's own
    read.clear();
    QWidget* batch = f->workspace()->subWindowList().value(0);
    // The centre is mapped to frame coordinates, which drop() expects. The empty list below shows
    // that the frame's reader was not even asked.
    EXPECT_FALSE(drop(batch->mapTo(f, batch->rect().center())));
    EXPECT_TRUE(read.isEmpty());
}

// A drag that comes into the frame over a child window that takes no drops (the Find window)
// and goes on to the empty workspace can be dropped there, as one that comes in over the workspace.
TEST_F(MainWindowTest, ADragThatCameInOverAChildWindowDropsOnTheEmptyWorkspace)
{
    mdiMain* f = frame();
    mdiMain::SetDropReader([](const QMimeData* d, QWidget*, bool&) { return d->text(); });
    TestChild* find = openChild("frmFind", QRect(0, 0, 200, 100));
    settle();
    QMdiArea* area = f->workspace();
    // Makes sure there is free workspace beyond the 200 by 100 Find window. The points below are
    // taken after settle(), since the resize moves the layout they are measured from.
    f->resize(std::max(f->width(), 700), std::max(f->height(), 500));
    settle();
    const QPoint overFind = find->mapTo(f, find->rect().center());
    const QPoint overWorkspace = area->viewport()->mapTo(f, QPoint(area->viewport()->width() - 5, area->viewport()->height() - 5));
    // Guards the test's own premise: a sub-window's geometry is in viewport coordinates, so the
    // point is mapped back before the comparison.
    ASSERT_FALSE(find->parentWidget()->geometry().contains(area->viewport()->mapFrom(f, overWorkspace)));
    QMimeData data;
    data.setText("/tmp/a.tif\t");
    QWindow* window = f->windowHandle();
    TestBatch::received.clear();

    QDragEnterEvent enter(overFind, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent overChild(overFind, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &overChild);
    EXPECT_FALSE(overChild.isAccepted()) << "no drop on the Find window";
    // The same drag goes on without a second entry event, so the refusal over the Find window must
    // not stick.
    QDragMoveEvent overEmpty(overWorkspace, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &overEmpty);
    EXPECT_TRUE(overEmpty.isAccepted()) << "a drop on the empty workspace";
    QDropEvent dropped(overWorkspace, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &dropped);
    settle();
    EXPECT_TRUE(dropped.isAccepted());
    EXPECT_EQ(TestBatch::received, QStringList{"/tmp/a.tif\t|False"});
}

TEST_F(MainWindowTest, ClosingTheFrameClosesItsChildrenAndTheOutputWindow)
{
    mdiMain* f = frame();
    openChild("frmFind", QRect(0, 0, 200, 100));
    openChild("frmScan", QRect(0, 0, 200, 100));
    QWidget output;                 // the hidden output window
    output.setObjectName("frmCommon");
    bool outputClosed = false;
    struct Watch : QObject {
        bool* closed;
        // Returns false so that the close event still reaches the window; the filter only notes
        // it. The output window is never shown, so its visibility could not tell whether it was
        // closed.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Close)
                *closed = true;
            return false;
        }
    } watch;
    watch.closed = &outputClosed;
    output.installEventFilter(&watch);
    QWidget list;                   // a top-level window stays until it is closed
    list.setObjectName("frmList");
    list.show();

    f->mnuExit->trigger();
    settle();
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(f->workspace()->subWindowList().isEmpty());
    EXPECT_TRUE(outputClosed);
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(f->frameGeometry().width(), 233);   // the last child shrank it to the bar
}

// The drop as the window system delivers it: to the frame's window at a point, where the widget
// under the pointer (a toolbar button, the menu bar) decides whether it takes drops.
TEST_F(MainWindowTest, FilesDroppedAnywhereOnTheBarWindowAreTaken)
{
    mdiMain* f = frame();
    mdiMain::SetDropReader([](const QMimeData* d, QWidget*, bool&) { return d->text(); });
    QMimeData data;
    data.setText("/tmp/a.tif\t");
    // Turns a point within a widget into frame coordinates, the ones the events below carry.
    const auto windowPoint = [f](QWidget* w, QPoint at) { return w->mapTo(f, at); };
    struct Case {
        const char* what;
        QPoint at;   // in the frame
    };
    QWidget* scan = f->tlbMain->widgetForAction(f->Button("Scan"));
    const Case cases[] = {
        {"a toolbar button", windowPoint(scan, scan->rect().center())},
        {"the toolbar beside its buttons", windowPoint(f->tlbMain, QPoint(f->tlbMain->width() - 3, f->tlbMain->height() / 2))},
        {"the menu bar", windowPoint(f->menuWidget(), QPoint(f->menuWidget()->width() - 3, f->menuWidget()->height() / 2))},
    };
    QWindow* window = f->windowHandle();
    ASSERT_TRUE(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestBatch::received.clear();
        QDragEnterEvent enter(c.at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        // The entry itself must be accepted for each place, since no move is sent before the drop
        // here.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(c.at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &dropped);
        settle();
        EXPECT_EQ(TestBatch::received, QStringList{"/tmp/a.tif\t|False"});
    }
}
