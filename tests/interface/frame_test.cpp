// The interface program's frame: the VIEW job's viewer in it, the toolbar, the sizing of its
// children, and the RESCN job.
#include "capture/frm_rescn.h"
#include "common/process_state.h"
#include "tests/interface/ui_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "platform/image/image_document.h"
#include "viewer/frm_view.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

QStringList buttonKeys(const iface::mdiMain* f, bool visibleOnly)
{
    QStringList keys;
    for (QAction* a : f->tlbMain->actions())
        if (!visibleOnly || (a->isVisible() && a->isEnabled()))
            keys << a->property("Key").toString();
    return keys;
}

// Closes the tool dialog `name` once it is up (closing it applies what it shows).
void closeDialogSoon(const QString& name)
{
    QTimer::singleShot(200, [name] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                w->close();
    });
}

} // namespace

TEST_F(InterfaceUiTest, ViewShowsTheViewerMaximisedWithItsSixButtonsAndClosingTheFrameEndsWithOK)
{
    const QString path = storeDocument(3);
    const qint32 number = g.CurImageNum;
    iface::mdiMain* f = frame();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->windowTitle(), "Quorva");
    EXPECT_EQ(f->WidthAllowance(), f->Width() - f->ScaleWidth() + 55);

    g.CurImageNum = 0;
    ASSERT_TRUE(iface::RunViewJob(*f, 1, [&] {
        g.CurImageNum = number;
        g.CurImagePath = path;
    }));
    EXPECT_EQ(g.StatusMessage, "OK");
    EXPECT_TRUE(f->isVisible());
    frmView* v = f->Viewer();
    ASSERT_TRUE(v);
    ASSERT_TRUE(QTest::qWaitFor([v] { return !v->FirstPaint; }, 20000));
    EXPECT_TRUE(v->parentWidget()->isMaximized());
    EXPECT_TRUE(f->tlbMain->isVisibleTo(f));
    EXPECT_EQ(buttonKeys(f, false), (QStringList{"Rectangle", "Stamp", "Line", "View", "Previous", "Next"}));
    for (QAction* a : f->tlbMain->actions())
        EXPECT_FALSE(a->icon().isNull()) << a->property("Key").toString().toStdString();
    EXPECT_EQ(f->Button("Rectangle")->toolTip(), "Draw rectange. Click down arrow to select properties.");
    EXPECT_EQ(v->PageCount, 3);

    // the buttons run on the one viewer; Previous on the first page changes nothing
    f->tlbMain_ButtonClick(f->Button("Previous"));
    EXPECT_EQ(v->CurPage, 1);
    f->tlbMain_ButtonClick(f->Button("Next"));
    f->tlbMain_ButtonClick(f->Button("Next"));
    f->tlbMain_ButtonClick(f->Button("Next"));
    EXPECT_EQ(v->CurPage, 3);
    closeDialogSoon("frmVTRec");   // no rectangle settings yet: they are asked for first
    f->tlbMain_ButtonClick(f->Button("Rectangle"));
    EXPECT_EQ(v->DrawMode, "Rect");
    f->tlbMain_ButtonClick(f->Button("View"));
    EXPECT_EQ(v->DrawMode, "");

    // a drop-down arrow opens the tool's settings dialog modally; closing it ends the wait
    closeDialogSoon("frmVTLin");
    f->tlbMain_ButtonDropDown(f->Button("Line"));
    EXPECT_EQ(g.CallingForm.data(), f->ActiveWindow());

    // closing the viewer leaves the frame as it is; closing the frame ends the run
    const QSize before = f->size();
    v->close();
    settle();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->size(), before);
    EXPECT_FALSE(startup.unloaded);
    f->close();
    settle();
    EXPECT_TRUE(startup.unloaded);
    EXPECT_EQ(job(), "OK");
}

// The VIEW job's viewer follows its stored file when another workstation changes it: a page
// appended in place is reached with the toolbar's Next, and a shorter file that another process
// moved into its place shows at the next Previous, with the buttons and caption of its one page.
TEST_F(InterfaceUiTest, TheViewersButtonsFollowTheStoredFileAnotherWorkstationChanges)
{
    const QString path = storeDocument(2);
    const qint32 number = g.CurImageNum;
    iface::mdiMain* f = frame();
    ASSERT_TRUE(iface::RunViewJob(*f, 1, [&] {
        g.CurImageNum = number;
        g.CurImagePath = path;
    }));
    frmView* v = f->Viewer();
    ASSERT_TRUE(v);
    ASSERT_TRUE(QTest::qWaitFor([v] { return !v->FirstPaint; }, 20000));
    const auto click = [f](const char* key) {
        QTest::mouseClick(f->tlbMain->widgetForAction(f->Button(key)), Qt::LeftButton, {}, QPoint(4, 8));
        settle();
    };
    // one page `height` rows high, written into `file` (appended, or as the whole file)
    const auto writePage = [](const QString& file, int height, bool append) {
        QImage page(1000, height, QImage::Format_Grayscale8);
        page.fill(Qt::white);
        img::ImageDocument doc;
        doc.setImage(page, 200, 200);
        doc.setAppendImage(append);
        return doc.saveAs(file).ok();
    };

    ASSERT_TRUE(writePage(path, 1300, true));
    click("Next");
    click("Next");
    EXPECT_EQ(v->PageCount, 3);
    EXPECT_EQ(v->CurPage, 3);
    EXPECT_EQ(v->imcMain->image().height(), 1300);
    EXPECT_FALSE(f->Button("Next")->isEnabled());
    EXPECT_TRUE(f->Button("Previous")->isEnabled());

    const QString rescanned = m_inst.path("rescanned.TIF");
    ASSERT_TRUE(writePage(rescanned, 1400, false));
    ASSERT_EQ(QProcess::execute("mv", {rescanned, path}), 0);
    click("Previous");
    EXPECT_EQ(v->PageCount, 1);
    EXPECT_EQ(v->CurPage, 1);
    EXPECT_EQ(v->imcMain->image().height(), 1400);
    EXPECT_FALSE(f->Button("Next")->isEnabled());
    EXPECT_FALSE(f->Button("Previous")->isEnabled());
    EXPECT_EQ(v->windowTitle(), "Image: " + path);
    v->close();
    f->close();
    settle();
}

TEST_F(InterfaceUiTest, ViewOfSeveralMatchesWarnsWithTheCountAndNoDocumentEndsTheRun)
{
    const QString path = storeDocument(1);
    const qint32 number = g.CurImageNum;
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_TRUE(iface::RunViewJob(*frame(), 3, [&] {
            g.CurImageNum = number;
            g.CurImagePath = path;
        }));
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, "There were 3 MTR's that fit this criteria.\rOnly the first one will be displayed");
        EXPECT_EQ(boxes.seen()[0].title, "Multiple MTR's found");
        EXPECT_EQ(boxes.seen()[0].style & 0xF0, ui::vbCritical);
    }
    frame()->Viewer()->close();
    settle();

    iface::mdiMain other;
    g.CurImageNum = 0;
    EXPECT_FALSE(iface::RunViewJob(other, 1, [] { g.CurImageNum = -1; }));
    EXPECT_EQ(g.StatusMessage, "No MTR's found!");
    EXPECT_FALSE(other.isVisible());
}

TEST_F(InterfaceUiTest, TheFrameGrowsForAChildMaximisesItAndNeverShrinks)
{
    iface::mdiMain* f = frame();
    f->show();
    settle();
    const qint32 width = f->Width(), height = f->Height();

    // a child placed at a negative top and left, larger than the frame, without the toolbar tag
    auto* child = new QWidget;
    child->setObjectName("frmOther");
    child->setGeometry(-20, -10, 400, 300);
    f->ChildLoad(child);
    child->show();
    settle();
    auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_FALSE(f->tlbMain->isVisibleTo(f));
    EXPECT_NEAR(f->Height(), std::max(height, 300 * 15 + g.FrameHeightAllowance + 480), 15);
    EXPECT_NEAR(f->Width(), std::max(width, 400 * 15 + g.FrameWidthAllowance), 15);   // whole pixels

    // the toolbar stays hidden; Expand lays a normal sizable window over the frame
    sub->showNormal();
    f->WindowExpand();
    EXPECT_EQ(sub->geometry(), QRect(0, 0, (f->Width() - 180) / 15, (f->Height() - g.FrameHeightAllowance - 480) / 15));
    const QSize size = f->size();
    f->ChildUnload(child);
    EXPECT_EQ(f->size(), size);

    // a maximised frame takes a child in without sizing anything
    f->showMaximized();
    settle();
    auto* second = new QWidget;
    second->setGeometry(10, 10, 100, 80);
    f->ChildLoad(second);
    EXPECT_FALSE(second->parentWidget()->isMaximized());
}

TEST_F(InterfaceUiTest, RescanOpensTheRescanWindowAndItsCloseEndsTheRun)
{
    const QString path = storeDocument(2);
    const qint32 number = g.CurImageNum;
    EXPECT_FALSE(iface::RunRescanJob(*frame(), [this] { startup.close(); }, [] { g.CurImageNum = 0; }));
    EXPECT_EQ(g.StatusMessage, "Must have valid image number to rescan");
    EXPECT_FALSE(frmRescn::instance());

    g.StatusMessage = "Error";
    ASSERT_TRUE(iface::RunRescanJob(*frame(), [this] { startup.close(); }, [&] {
        g.CurImageNum = number;
        g.CurImagePath = path;
    }));
    frmRescn* w = frmRescn::instance();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->document().imageNumber, number);
    EXPECT_FALSE(frame()->isVisible()) << "the rescan window is a window of its own";
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);
        w->cmdCancel->click();
        settle();
        EXPECT_EQ(boxes.onlyText(), "Do you want to end without updateing?");
    }
    EXPECT_FALSE(frmRescn::instance());
    EXPECT_TRUE(startup.unloaded);
    EXPECT_EQ(job(), "Operation canceled by operator");
}
