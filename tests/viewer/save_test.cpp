// Saving marks into the document, the original copy, Restore Original, Save As, and the saves
// that must leave the document as it was.

#include "tests/support/scripted_prompter.h"
#include "tests/viewer/viewer_fixture.h"
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "platform/image/image_view.h"
#include "platform/image/page_canvas.h"
#include "platform/door/document_lock.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace {

// The marked area of mark(): dark pixels of page n of a file.
bool markedOn(const QString& path, int n)
{
    // Page n counts from 1 and setPageNumber from 0. The pixel tested is the middle of the mark,
    // which covers x 500..599, y 900..999. An unreadable file or a missing page also gives false.
    img::ImageDocument doc;
    if (!doc.open(path).ok() || !doc.setPageNumber(n - 1).ok())
        return false;
    const QImage page = doc.image().convertToFormat(QImage::Format_Grayscale8);
    return qGray(page.pixel(550, 950)) < 128;
}

int pagesOf(const QString& path)
{
    // -1 stands for a file that does not open and can never equal a real page count.
    img::ImageDocument doc;
    return doc.open(path).ok() ? doc.pageCount() : -1;
}

QStringList fieldsOf(const QString& path)
{
    img::ImageDocument doc;
    mdlCommon::SetPicture(doc, path, 1);
    QString h, p, po, v, m;
    mdlCommon::GetDataAttributes(doc, h, p, po, v, m);
    return {h, p, po, v, m};
}

} // namespace

TEST_F(ViewerTest, TheFirstSaveKeepsTheOriginalAndLaterSavesKeepIt)
{
    // Both stored formats go through the same steps, as each has to be rebuilt around the marked
    // page.
    for (const QString name : {"TR000001.TIF", "TR000002.PDF"}) {
        SCOPED_TRACE(qPrintable(name));
        const QString path = makeDocument(name, 3);
        const QByteArray before = Installation::readFile(path);
        const QString original = mdlCommon::GetNewName(path, "OR", true);
        frmView* v = openViewer(path);
        EXPECT_FALSE(v->mnuViewOrig->isVisible());

        // a mark on page 2: the fields of the rebuilt file are still those of page 1
        v->mnuNext_Click();
        mark(v);
        EXPECT_TRUE(v->mnuSave->isEnabled());
        EXPECT_FALSE(v->mnuPrint->isEnabled());
        EXPECT_FALSE(v->mnuPage->isEnabled());
        v->mnuSave_Click();
        EXPECT_FALSE(v->mnuSave->isEnabled());
        // The original copy must be the earlier file byte for byte, not a newly encoded version of
        // its pages.
        EXPECT_EQ(Installation::readFile(original), before);
        // The mark must be on page 2 and not on page 1, which shows that the save replaced the
        // page on display and not simply the first one.
        EXPECT_TRUE(markedOn(path, 2));
        EXPECT_FALSE(markedOn(path, 1));
        EXPECT_EQ(pagesOf(path), 3);
        EXPECT_EQ(fieldsOf(path), (QStringList{"H1", "P1", "PO1", "V1", "M1"}));
        EXPECT_TRUE(v->mnuViewOrig->isVisible());
        EXPECT_TRUE(v->mnuRestOrig->isEnabled());
        EXPECT_EQ(v->windowTitle(), "Image: " + path + " (Copy) - Page 2 out of 3");
        // A finished save leaves neither its rebuild file nor its lock file beside the document.
        EXPECT_FALSE(QFile::exists(mdlCommon::GetNewName(path, "TV", true)));
        EXPECT_FALSE(QFile::exists(sys::DocumentLock::lockPath(path)));

        // a second save on page 3 leaves the original copy as it was
        v->mnuNext_Click();
        mark(v);
        v->mnuSave_Click();
        EXPECT_TRUE(markedOn(path, 3));
        EXPECT_TRUE(markedOn(path, 2));
        // Still the bytes from before the first save. A copy renewed by the second save would
        // already hold the mark on page 2.
        EXPECT_EQ(Installation::readFile(original), before);

        v->mnuViewOrig_Click();
        EXPECT_EQ(v->ViewFile, original);
        EXPECT_EQ(v->mnuViewOrig->text(), "View C&opy");
        EXPECT_EQ(v->windowTitle(), "Image: " + original + " (Original) - Page 3 out of 3");
        EXPECT_FALSE(v->mnuScanOpt->isEnabled());
        v->close();
        settle();
    }
}

TEST_F(ViewerTest, ADocumentWithAnOriginalOpensShowingTheCopy)
{
    const QString path = makeDocument("TR000001.TIF", 1);
    // The original is put in place before the viewer opens, so the menu items and the title come
    // from what is found at opening, without any save in this window.
    QFile::copy(path, mdlCommon::GetNewName(path, "OR", true));
    frmView* v = openViewer(path);
    EXPECT_TRUE(v->mnuViewOrig->isVisible());
    EXPECT_TRUE(v->mnuRestOrig->isVisible());
    EXPECT_EQ(v->windowTitle(), "Image: " + path + " (Copy)");
}

TEST_F(ViewerTest, RestoreOriginalAsksAndPutsTheOriginalBack)
{
    const QString path = makeDocument("TR000001.TIF", 2);
    const QByteArray before = Installation::readFile(path);
    const QString original = mdlCommon::GetNewName(path, "OR", true);
    frmView* v = openViewer(path);
    mark(v);
    v->mnuSave_Click();
    // Kept to show that a cancelled restore leaves the marked version, not merely some readable
    // file.
    const QByteArray marked = Installation::readFile(path);
    v->mnuViewOrig_Click();   // the original is shown

    ScriptedPrompter boxes;
    boxes.queue(ui::vbCancel);
    v->mnuRestOrig_Click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Restore Original");
    EXPECT_EQ(boxes.seen()[0].text,
              "Are you sure you want to restore the original cert\rand abort any changes that have been made?");
    // The second button, Cancel, is the default, so pressing Enter by reflex does not discard the
    // changes.
    EXPECT_EQ(boxes.seen()[0].style, ui::vbOKCancel | ui::vbQuestion | ui::vbDefaultButton2);
    EXPECT_EQ(Installation::readFile(path), marked);
    EXPECT_TRUE(QFile::exists(original));

    boxes.queue(ui::vbOK);
    v->mnuRestOrig_Click();
    // Restoring uses up the original: the document has its first bytes again, the copy is gone,
    // and the viewer, which was showing that copy, must go back to the document's own path.
    EXPECT_EQ(Installation::readFile(path), before);
    EXPECT_FALSE(QFile::exists(original));
    EXPECT_EQ(v->ViewFile, path);
    EXPECT_EQ(v->mnuViewOrig->text(), "View &Original");
    EXPECT_FALSE(v->mnuViewOrig->isVisible());
    EXPECT_EQ(v->windowTitle(), "Image: " + path + " - Page 1 out of 2");
}

TEST_F(ViewerTest, SaveAsWritesPdfOrTifAndRefusesTheFileShown)
{
    const QString path = makeDocument("TR000001.TIF", 3);
    const QByteArray before = Installation::readFile(path);
    frmView* v = openViewer(path);
    mark(v);   // unsaved marks are not in the copy
    ScriptedPrompter boxes;
    // The third name has an ending that is neither format, and the copy is then expected to be a
    // PDF.
    for (const QString name : {"copy.pdf", "copy.tif", "copy.xyz"}) {
        SCOPED_TRACE(qPrintable(name));
        const QString target = m_inst.path(name);
        boxes.queueText(target);
        v->mnuSaveAs_Click();
        EXPECT_EQ(pagesOf(target), 3);
        // The kind is read from the content, so a file with the right ending but the wrong format
        // would fail.
        EXPECT_EQ(img::fileKindOfContent(target), name.endsWith("tif") ? img::FileKind::Tiff : img::FileKind::Pdf);
        EXPECT_FALSE(markedOn(target, 1));
        if (!name.endsWith("xyz"))   // the fields are read by the file's ending
            EXPECT_EQ(fieldsOf(target), (QStringList{"H1", "P1", "PO1", "V1", "M1"}));
    }
    EXPECT_EQ(boxes.seen().back().filter, "PDF Files (*.pdf)|*.pdf|Tif Files (*.tif)|*.tif");

    // the shown file under another spelling of its path
    boxes.queueText(m_inst.path("data/../data/TR000001.TIF"));
    // The path contains "data/../data", so comparing the text of the two paths would not recognise
    // the shown file. The queued OK answers the refusal.
    boxes.queue(ui::vbOK);
    v->mnuSaveAs_Click();
    EXPECT_EQ(boxes.seen().back().title, "Save As");
    EXPECT_EQ(Installation::readFile(path), before);
}

TEST_F(ViewerTest, AFailedWriteLeavesTheDocumentAsItWas)
{
    const QString path = makeDocument("TR000001.TIF", 3);
    const QByteArray before = Installation::readFile(path);
    // the rebuild file cannot be written where a folder of its name stands
    const QString tv = mdlCommon::GetNewName(path, "TV", true);
    // With a folder under this name the rebuild file cannot be created, so the save fails before
    // the document could be replaced.
    QDir().mkpath(tv);
    frmView* v = openViewer(path);
    v->mnuNext_Click();
    mark(v);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    v->mnuSave_Click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("Procedure: SaveChanges"));
    EXPECT_EQ(Installation::readFile(path), before);
    // A failed write drops the marks and ends editing, unlike a busy document, which keeps both
    // for another try.
    EXPECT_FALSE(v->mnuSave->isEnabled());
    EXPECT_TRUE(v->imcMain->isVisible());
    EXPECT_EQ(pageNumberIn(v->imcMain->image()), 2);   // the marks are gone, the page stays
}

TEST_F(ViewerTest, ADocumentBeingSavedElsewhereIsNotSaved)
{
    const QString path = makeDocument("TR000001.TIF", 2);
    const QByteArray before = Installation::readFile(path);
    frmView* v = openViewer(path);
    mark(v);
    // This lock lives until the end of the test, so the save meets a document that is already
    // held.
    const sys::DocumentLock other(path);
    ASSERT_TRUE(other.locked());
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    v->mnuSave_Click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Save Changes");
    EXPECT_TRUE(boxes.seen()[0].text.contains("Nothing was saved"));
    EXPECT_EQ(Installation::readFile(path), before);
    // No original copy may appear either: a refused save leaves nothing new beside the document.
    EXPECT_FALSE(QFile::exists(mdlCommon::GetNewName(path, "OR", true)));
}

// While another window holds the document, Save and Exit, Save and closing with Yes keep the
// window, its marks and its edit state; once the document is free the marks are saved.
TEST_F(ViewerTest, ABusyDocumentKeepsTheWindowAndItsMarks)
{
    // A QPointer, because the window is destroyed on a successful exit and the test has to notice
    // that without touching a dead pointer.
    const QString path = makeDocument("TR000001.TIF", 2);
    QPointer<frmView> v = openViewer(path);
    v->ViewRotation = 90;   // the page shown is turned; the marks stay where they were drawn
    v->RotateImage();
    const QImage unmarked = v->imcPage.image();
    {
        img::PageCanvas canvas(v->imcPage);
        canvas.painter()->fillRect(QRect(100, 100, 50, 50), Qt::black);
    }
    // The mark was painted straight onto the page, not with a viewer tool, so the edit state has
    // to be switched on by hand.
    v->SaveOn();
    const QImage marked = v->imcPage.image();
    // Without this check the later comparisons with `marked` would also pass if the drawing had
    // never reached the page.
    ASSERT_NE(marked, unmarked);
    ScriptedPrompter boxes;
    {
        // The lock is released at the end of this block, which is what lets the Save and Exit
        // after it succeed.
        const sys::DocumentLock other(path);
        ASSERT_TRUE(other.locked());
        boxes.queue(ui::vbOK);
        v->mnuSaveExit_Click();
        boxes.queue(ui::vbOK);
        v->mnuSave_Click();
        // Closing asks whether to save first. The Yes leads to another refused save, whose box
        // takes the OK.
        boxes.queue(ui::vbYes);
        boxes.queue(ui::vbOK);
        v->close();
        settle();
        ASSERT_FALSE(v.isNull());
        EXPECT_TRUE(v->isVisible());
        EXPECT_TRUE(v->mnuSave->isEnabled());
        EXPECT_EQ(v->imcPage.image(), marked);
        EXPECT_EQ(v->imcMain->image(), marked);
        ASSERT_EQ(boxes.seen().size(), 4);
        // Box 2 is the question asked on closing, so it is left out. Boxes 0, 1 and 3 are the
        // refusals of Save and Exit, Save and the close.
        for (int i : {0, 1, 3})
            EXPECT_TRUE(boxes.seen()[i].text.contains("Nothing was saved")) << i;
    }
    v->mnuSaveExit_Click();
    settle();
    EXPECT_TRUE(v.isNull());
    // Still four boxes: the save that succeeds asks and reports nothing.
    EXPECT_EQ(boxes.seen().size(), 4);
    img::ImageDocument saved;
    ASSERT_TRUE(saved.open(path).ok());
    const auto blackOf = [](const QImage& image) {
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        int black = 0;
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                black += qGray(grey.pixel(x, y)) < 128;
        return black;
    };
    // `unmarked` was taken from the turned page, 1100 x 850, so its transposed size is the stored
    // 850 x 1100.
    EXPECT_EQ(saved.image().size(), unmarked.size().transposed());   // turned back
    // The square at 100..149 does not touch the page's own number block in its turned place, so
    // all 50 * 50 = 2500 pixels are newly black.
    EXPECT_EQ(blackOf(saved.image()) - blackOf(unmarked), 2500);     // with the 50 x 50 mark
}

TEST_F(ViewerTest, SavingTheOriginalShownKeepsTheDocumentsOwnPages)
{
    // the original has more pages than the document (a page was deleted since)
    const QString path = makeDocument("TR000001.TIF", 2);
    const QString original = mdlCommon::GetNewName(path, "OR", true);
    // A separate four-page document is moved into the original's place, so the two page counts, 4
    // and 2, tell which file a save was built from.
    QFile::rename(makeDocument("TR000007.TIF", 4), original);
    frmView* v = openViewer(path);
    v->mnuViewOrig_Click();
    EXPECT_EQ(v->PageCount, 4);
    v->mnuNext_Click();
    mark(v);
    v->mnuSave_Click();
    // The mark was made while viewing the original, yet it goes into page 2 of the document, which
    // must not take over the original's four pages.
    EXPECT_EQ(pagesOf(path), 2);
    EXPECT_TRUE(markedOn(path, 2));

    // a page the document does not have is not saved
    v->SetPage(4);
    mark(v);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    v->mnuSave_Click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("has no page 4"));
    EXPECT_EQ(pagesOf(path), 2);
}

TEST_F(ViewerTest, UnsavedMarksAreAskedAboutBeforeThePageChanges)
{
    const QString path = makeDocument("TR000001.TIF", 3);
    frmView* v = openViewer(path);
    ScriptedPrompter boxes;
    struct Case {
        int answer;
        bool saved;
    };
    // No comes first because Yes writes the mark into page 1, and after that the file could no
    // longer show that a mark was discarded.
    for (const Case c : {Case{ui::vbNo, false}, Case{ui::vbYes, true}}) {
        v->SetPage(1);
        mark(v);
        boxes.queue(c.answer);
        frame()->Button("Next")->trigger();
        EXPECT_EQ(boxes.seen().back().text, "Do you want to save your changes?");
        EXPECT_EQ(boxes.seen().back().style, ui::vbYesNo | ui::vbExclamation);
        // Either answer lets the page change go ahead; only what is stored differs.
        EXPECT_EQ(v->CurPage, 2);
        EXPECT_FALSE(v->mnuSave->isEnabled());
        EXPECT_EQ(markedOn(path, 1), c.saved);
    }
    // View Original asks as well
    mark(v);
    // There is an original to view only because the Yes above saved the document for the first
    // time.
    boxes.queue(ui::vbNo);
    v->mnuViewOrig_Click();
    EXPECT_EQ(boxes.seen().size(), 3u);
    EXPECT_EQ(v->ViewFile, mdlCommon::GetNewName(path, "OR", true));
}

TEST_F(ViewerTest, SaveAndExitClosesWithoutAQuestion)
{
    const QString path = makeDocument("TR000001.TIF", 1);
    // The pointer clears itself when the window is destroyed, which is how the test sees that it
    // has closed.
    QPointer<frmView> v = openViewer(path);
    mark(v);
    v->mnuSaveExit_Click();   // the scripted prompter is not installed: any box fails the test
    settle();
    EXPECT_FALSE(v);
    EXPECT_TRUE(markedOn(path, 1));
}
