// The viewer window: paging, the page menu, captions, the shared toolbar buttons and menus, the
// display rotation, a missing file, closing and the annotate viewer.

#include "tests/database/held_delete.h"
#include "tests/support/hostile_files.h"
#include "tests/support/scripted_prompter.h"
#include "tests/viewer/viewer_fixture.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/images.h"
#include "platform/image/image_view.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

int visiblePageItems(const frmView* v)
{
    int n = 0;
    for (int i = 1; i <= 20; ++i)
        n += v->mnuPageNum[i]->isVisible() ? 1 : 0;
    return n;
}

int checkedPageItem(const frmView* v)
{
    for (int i = 1; i <= 20; ++i)
        if (v->mnuPageNum[i]->isChecked())
            return i;
    return 0;
}

} // namespace

TEST_F(ViewerTest, PagesItemsAndCaptionsFollowThePageShown)
{
    struct Case {
        int pages;
        int items;
        QString caption;
    };
    const Case cases[] = {
        {1, 1, "Image: %1"},
        {25, 20, "Image: %1 - Page 1 out of 25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        const QString path = makeDocument(QString("TR%1.TIF").arg(c.pages, 6, 10, QChar('0')), c.pages);
        frmView* v = openViewer(path);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->PageCount, c.pages);
        EXPECT_EQ(v->windowTitle(), c.caption.arg(path));
        EXPECT_EQ(visiblePageItems(v), c.items);
        EXPECT_EQ(v->mnuPage->isEnabled(), c.pages > 1);
        EXPECT_EQ(v->mnuDelete->isEnabled(), c.pages > 1);
        EXPECT_TRUE(v->mnuPrint->isEnabled());
        EXPECT_FALSE(v->mnuPrevious->isEnabled());
        EXPECT_EQ(v->mnuNext->isEnabled(), c.pages > 1);
        EXPECT_EQ(pageNumberIn(v->imcMain->image()), 1);
        v->close();
        settle();
    }

    const QString path = m_inst.path("data/TR000025.TIF");
    frmView* v = openViewer(path);
    for (int n = 2; n <= 21; ++n)
        v->mnuNext_Click();
    EXPECT_EQ(v->CurPage, 21);
    EXPECT_EQ(checkedPageItem(v), 0);
    EXPECT_EQ(pageNumberIn(v->imcMain->image()), 21);
    EXPECT_EQ(v->windowTitle(), "Image: " + path + " - Page 21 out of 25");
    v->mnuPageNum_Click(20);
    EXPECT_EQ(checkedPageItem(v), 20);
    v->SetPage(25);
    EXPECT_FALSE(v->mnuNext->isEnabled());
    EXPECT_FALSE(frame()->Button("Next")->isEnabled());
    // beyond the last page nothing but the buttons and the caption change
    v->SetPage(26);
    EXPECT_EQ(v->CurPage, 25);
    v->mnuPrevious_Click();
    EXPECT_EQ(pageNumberIn(v->imcMain->image()), 24);
    EXPECT_TRUE(frame()->Button("Next")->isEnabled());
}

TEST_F(ViewerTest, TheActiveViewerOwnsTheToolbarButtonsAndTheMenuBar)
{
    frmView* many = openViewer(makeDocument("TR000001.TIF", 3));
    frmView* one = openViewer(makeDocument("TR000002.PDF", 1), 2);
    QMdiArea* area = frame()->workspace();
    const auto windowOf = [](frmView* v) { return qobject_cast<QMdiSubWindow*>(v->parentWidget()); };

    area->setActiveSubWindow(windowOf(many));
    settle();
    QAction* next = frame()->Button("Next");
    EXPECT_TRUE(next->isVisible());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(frame()->menuBar()->actions(),
              (QList<QAction*>{many->mnuFile->menuAction(), many->mnuTurn->menuAction(), many->mnuPage->menuAction(),
                               many->mnuScanOpt->menuAction(), frame()->mnuWindow->menuAction()}));
    // the toolbar's Next runs on the active viewer
    next->trigger();
    EXPECT_EQ(many->CurPage, 2);
    EXPECT_TRUE(frame()->Button("Previous")->isEnabled());

    area->setActiveSubWindow(windowOf(one));
    settle();
    EXPECT_TRUE(next->isVisible());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(frame()->Button("Previous")->isEnabled());
    EXPECT_EQ(frame()->menuBar()->actions().first(), one->mnuFile->menuAction());
    frame()->Button("View")->trigger();
    EXPECT_EQ(one->DrawMode, "");

    // the shortcuts are those of the menus in the bar: F3 pages the active viewer, and the
    // frame's Ctrl+F (Find) is not reachable while its File menu is out of the bar
    area->setActiveSubWindow(windowOf(many));
    settle();
    QSignalSpy find(frame()->mnuFind, &QAction::triggered);
    QTest::keyClick(frame(), Qt::Key_F3);
    QTest::keyClick(frame(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(many->CurPage, 3);
    EXPECT_EQ(find.count(), 0);

    one->close();
    many->close();
    settle();
    EXPECT_FALSE(next->isVisible());
    EXPECT_EQ(frame()->menuBar()->actions().first(), frame()->mnuFile->menuAction());
}

TEST_F(ViewerTest, ADisplayRotationTurnsEveryPageShown)
{
    mdlCommon::PutIni(g.IniFile, "Info", "ViewRotation", "90");
    frmView* v = openViewer(makeDocument("TR000001.TIF", 3));
    EXPECT_EQ(v->ViewRotation, 90);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        if (n > 1)
            v->mnuNext_Click();
        const QImage shown = v->imcMain->image();
        EXPECT_EQ(shown.size(), QSize(1100, 850));
        // turned counter-clockwise: the block's top-left corner is now at its bottom-left
        EXPECT_EQ(pageNumberIn(shown), n == 1 ? 1 : -n);   // a tall block: turned
        EXPECT_EQ(qGray(shown.pixel(100 + 5, 850 - 100 - 5)), 0);
    }
}

TEST_F(ViewerTest, ADisplayRotationBeyond16BitsShowsThePageUnturned)
{
    mdlCommon::PutIni(g.IniFile, "Info", "ViewRotation", "400");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    frmView* v = openViewer(makeDocument("TR000001.TIF", 1));
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("Procedure: RotateImage"));
    EXPECT_EQ(v->imcMain->image().size(), QSize(850, 1100));
    EXPECT_EQ(v->windowTitle(), "Image: " + v->DocFile);
}

// A viewer opened on a document that another workstation deleted after the window that opened it
// read its row (the file alone, or the rows and the file), or is deleting, or on a file that is
// not there at all: the window's own words, never the error box, and the viewer goes.
TEST_F(ViewerTest, AViewerOnADocumentGoneSaysSoAndCloses)
{
    struct Case {
        const char* what;
        const char* name;
        enum { File, RowsAndFile, Held } gone;
    };
    const Case cases[] = {
        {"file deleted", "TR000011.TIF", Case::File},
        {"rows and file deleted", "TR000012.PDF", Case::RowsAndFile},
        {"being deleted", "TR000013.TIF", Case::Held},
        {"a file never stored", "loose.TIF", Case::File},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makeDocument(c.name, 2);
        const qint32 n = QString(c.name).mid(2, 6).toInt();   // 0 for the file never stored
        if (n > 0)
            storeRow(n, path);
        g.CurImagePath = path;
        g.CurImageNum = n;
        g.CurImageName = c.name;
        std::unique_ptr<HeldDelete> deletion;
        if (c.gone == Case::Held) {
            deletion = std::make_unique<HeldDelete>(n);
            ASSERT_TRUE(deletion->held());
        } else {
            if (c.gone == Case::RowsAndFile)
                ASSERT_TRUE(mdlDataAccess::DeleteImageAll(n, false));
            ASSERT_TRUE(QFile::remove(path));
        }
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        QPointer<frmView> v = qobject_cast<frmView*>(mdlQuorva::ShowInstance("frmView"));
        ASSERT_TRUE(v);
        EXPECT_TRUE(waitFor([&] { return v.isNull() || !v->FirstPaint; }));
        EXPECT_TRUE(waitFor([&] { return v.isNull(); }));
        ASSERT_EQ(boxes.seen().size(), 1);
        const ui::Box& box = boxes.seen()[0];
        if (c.gone == Case::Held) {
            EXPECT_EQ(box.text, QString("image %1 is being deleted by another job; try again.").arg(n));
            EXPECT_EQ(box.style, ui::vbExclamation | ui::vbOKOnly);
            EXPECT_TRUE(deletion->commit());
        } else {
            EXPECT_EQ(box.text, "This image file no longer exists!\rIt was looked for in the folder " + m_inst.path("data"));
            EXPECT_EQ(box.style, ui::vbCritical | ui::vbOKOnly);
            EXPECT_EQ(box.title, "Error");
        }
        settle();
    }
}

// A page that would cost minutes to draw (one large image drawn 2000 times) is refused at once,
// as too large, in a box naming the document; the viewer stays open without a page.
TEST_F(ViewerTest, APageTooCostlyToDrawIsRefusedNamingTheDocument)
{
    const QByteArray image = QByteArray(1000, '\x80');
    const QByteArray content = QByteArray("q 612 0 0 792 0 0 cm /Im1 Do Q\n").repeated(2000);
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>stream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 4000 /Height 4000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length " + QByteArray::number(image.size()) + " >>stream\n" + image + "\nendstream"};
    const QByteArray pdf = hostile::pdfFile(objects);
    const QString path = m_inst.path("data/TR000009.PDF");
    m_inst.writeFile("data/TR000009.PDF", pdf);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    frmView* v = openViewer(path, 9);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("Document " + path + " (image number 9) cannot be read whole: "))
        << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(boxes.seen()[0].text.contains("too large")) << boxes.seen()[0].text.toStdString();
    EXPECT_FALSE(v->mnuPrint->isEnabled());
    v->close();
    settle();
}

// A page refused for what it takes to draw costs the pages after it nothing: the next page of the
// same document is shown, with no box.
TEST_F(ViewerTest, ThePageAfterOneRefusedForItsTimeIsShown)
{
    const QString path = m_inst.path("data/TR000009.PDF");
    m_inst.writeFile("data/TR000009.PDF", hostile::pagesDrawingAt(hostile::tilingPattern("0.01"), {2}, 3));
    ScriptedPrompter boxes;
    frmView* v = openViewer(path, 9);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->PageCount, 3);
    EXPECT_EQ(pageNumberIn(v->imcMain->image()), 1);
    boxes.queue(ui::vbOK);
    v->SetPage(2);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("Document " + path + " (image number 9) cannot be read whole: "))
        << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(boxes.seen()[0].text.contains("than a page may")) << boxes.seen()[0].text.toStdString();
    EXPECT_EQ(v->CurPage, 1);   // the page shown stays, and so does its number
    v->SetPage(3);
    EXPECT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(v->CurPage, 3);
    EXPECT_EQ(pageNumberIn(v->imcMain->image()), 3);
    v->close();
    settle();
}

TEST_F(ViewerTest, ClosingTurnsAStatusIntoOK)
{
    const QString path = makeDocument("TR000001.TIF", 1);
    for (const auto& [before, after] : {std::pair<QString, QString>{"", ""}, {"Viewing", "OK"}}) {
        frmView* v = openViewer(path);
        g.StatusMessage = before;
        g.CallingForm = v;
        v->close();
        settle();
        EXPECT_EQ(g.StatusMessage, after);
        EXPECT_EQ(g.CallingForm.data(), frame());   // dialogs open over the frame now
    }
}

TEST_F(ViewerTest, AnnotateWaitsUntilTheViewerClosesAndDeletesItsOriginalCopy)
{
    const QString copy = makeDocument("TM000001.TIF", 2);
    g.StatusMessage = "Printing";
    qint32 handle = frmView::Annotate(*frame(), copy);
    ASSERT_NE(handle, 0);
    frmView* v = nullptr;
    for (QMdiSubWindow* sub : frame()->workspace()->subWindowList())
        if (auto* w = qobject_cast<frmView*>(sub->widget()); w && w->Annotation())
            v = w;
    ASSERT_TRUE(v);
    ASSERT_TRUE(waitFor([v] { return !v->FirstPaint; }));
    EXPECT_EQ(v->windowTitle(), "Annotate  - Page 1 out of 2");
    EXPECT_TRUE(frame()->Button("View")->isVisible());

    mark(v);
    v->mnuSave_Click();
    const QString original = mdlCommon::GetNewName(copy, "OT", true);
    EXPECT_TRUE(QFile::exists(original));

    bool closedFirst = false;
    QTimer::singleShot(50, v, [v] { v->close(); });
    QPointer<frmView> watch = v;
    EXPECT_FALSE(mdlCommon::ModalCheck(handle));
    closedFirst = !watch || !watch->isVisible();
    EXPECT_TRUE(closedFirst);
    EXPECT_EQ(handle, 0);
    EXPECT_FALSE(QFile::exists(original));
    EXPECT_EQ(g.StatusMessage, "Printing");
}
