// The pages of a document that another workstation changes while a viewer shows it: page turns
// show the stored file as it is now, a file gone or unreadable is said, a page command or a print
// on pages removed meanwhile leaves the others, and marks are never written over such a change.

#include "tests/support/print_jobs.h"
#include "tests/support/scripted_prompter.h"
#include "tests/viewer/stale_document_fixture.h"
#include "tests/viewer/viewer_fixture.h"
#include "common/form_registry.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/image/image_view.h"
#include "platform/image/replace_document.h"
#include "platform/ui/printer.h"
#include "database/images.h"
#include "database/records.h"
#include "output/frm_common.h"
#include "output/frm_print.h"
#include "viewer/frm_vrotate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

using mdlDataAccess::dtvImage;

namespace {

// Pages carrying the blocks `blocks` (page n of a fresh document carries block n), written as
// another workstation writes them: appended to the stored file in place, or put in its place by
// the one replace of stored documents (a rescan, a page deleted elsewhere).
void writePages(const QString& path, const QList<int>& blocks, bool append)
{
    img::ImageDocument doc;
    for (int i = 0; i < blocks.size(); ++i) {
        QImage page(QSize(850, 1100), QImage::Format_Grayscale8);
        page.fill(Qt::white);
        QPainter(&page).fillRect(ViewerTest::blockOf(blocks[i], page.size()), Qt::black);
        doc.setImage(page, 100, 100);
        doc.setAppendImage(append || i > 0);
        ASSERT_TRUE(doc.saveAs(path).ok()) << path.toStdString();
    }
}

void appendElsewhere(const QString& path, const QList<int>& blocks) { writePages(path, blocks, true); }

void replaceElsewhere(const QString& path, const QList<int>& blocks, const QString& workFolder)
{
    QDir().mkpath(workFolder);
    const QString work = workFolder + "/" + QFileInfo(path).fileName();
    QFile::remove(work);
    writePages(work, blocks, false);
    ASSERT_TRUE(img::replaceDocument(work, path, int(blocks.size())).ok());
}

// The blocks of the stored file's pages, in order.
QList<int> blocksIn(const QString& path)
{
    QList<int> blocks;
    img::ImageDocument doc;
    if (!doc.open(path).ok())
        return blocks;
    for (int n = 0; n < doc.pageCount(); ++n) {
        if (n > 0)
            EXPECT_TRUE(doc.setPageNumber(n).ok());
        blocks << ViewerTest::pageNumberIn(doc.image());
    }
    return blocks;
}

} // namespace

// Another workstation appends pages to the shown document, or puts a shorter one in its place:
// the next page turn (by key or by the toolbar) shows the file as it is now. The page count,
// the page shown (the new last page when the one shown is gone), the caption and the page buttons
// agree, in a TIFF and in a PDF.
TEST_F(StaleDocumentTest, PageTurnsShowTheStoredFileAsItIsNow)
{
    enum class Turn { Key, Toolbar };
    struct Case {
        const char* what;
        const char* name;
        int pages;              // the document as the viewer opened it
        int shownPage;          // reached with F3 before the change
        QList<int> appended;    // pages added elsewhere ...
        QList<int> replacedBy;  // ... or the document rescanned elsewhere
        QList<Qt::Key> turns;   // F3 Next, F2 Previous
        Turn how;
        int page, count, block; // what is shown after the turns
    };
    const Case cases[] = {
        {"TIFF grown", "TR000011.TIF", 2, 1, {3}, {}, {Qt::Key_F3, Qt::Key_F3}, Turn::Key, 3, 3, 3},
        {"PDF grown", "TR000012.PDF", 2, 1, {3, 4}, {}, {Qt::Key_F3, Qt::Key_F3}, Turn::Toolbar, 3, 4, 3},
        {"TIFF shrunk past the page shown", "TR000013.TIF", 3, 3, {}, {7}, {Qt::Key_F2}, Turn::Key, 1, 1, 7},
        {"PDF shrunk past the page shown", "TR000014.PDF", 4, 3, {}, {7, 8}, {Qt::Key_F3}, Turn::Key, 2, 2, 8},
        {"TIFF shrunk before the page shown", "TR000015.TIF", 4, 1, {}, {7, 8}, {Qt::Key_F3}, Turn::Toolbar, 2, 2, 8},
        {"PDF rescanned as long", "TR000016.PDF", 2, 2, {}, {5, 6}, {Qt::Key_F2}, Turn::Toolbar, 1, 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makeDocument(c.name, c.pages);
        QPointer<frmView> v = openViewer(path);
        ASSERT_TRUE(v);
        activate(v);
        for (int n = 1; n < c.shownPage; ++n)
            QTest::keyClick(frame(), Qt::Key_F3);
        ASSERT_EQ(v->CurPage, c.shownPage);

        if (!c.appended.isEmpty())
            appendElsewhere(path, c.appended);
        else
            replaceElsewhere(path, c.replacedBy, m_inst.path("elsewhere"));

        ScriptedPrompter boxes;   // no box
        for (Qt::Key key : c.turns) {
            if (c.how == Turn::Key) {
                QTest::keyClick(frame(), key);
            } else {
                QWidget* button = frame()->tlbMain->widgetForAction(frame()->Button(key == Qt::Key_F3 ? "Next" : "Previous"));
                QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 8));
            }
            settle();
        }
        EXPECT_EQ(v->PageCount, c.count);
        EXPECT_EQ(v->CurPage, c.page);
        EXPECT_EQ(pageNumberIn(v->imcMain->image()), c.block);
        EXPECT_EQ(v->windowTitle(), "Image: " + path + (c.count > 1 ? QString(" - Page %1 out of %2").arg(c.page).arg(c.count) : ""));
        EXPECT_EQ(v->mnuNext->isEnabled(), c.page < c.count);
        EXPECT_EQ(frame()->Button("Next")->isEnabled(), c.page < c.count);
        EXPECT_EQ(v->mnuPrevious->isEnabled(), c.page > 1);
        EXPECT_EQ(frame()->Button("Previous")->isEnabled(), c.page > 1);
        EXPECT_EQ(v->mnuPage->isEnabled(), c.count > 1);
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(v->mnuPageNum[i]->isVisible(), i <= c.count) << i;
        EXPECT_TRUE(boxes.seen().isEmpty()) << ui::describe(boxes.seen().value(0)).toStdString();
        v->close();
        settle();
    }
}

// A stored file that another workstation removed is said as gone, and one left as something that
// is no document with the viewer's load box, at the next page turn or print, and no page of it is shown any
// more; nothing is left to page through or print.
TEST_F(StaleDocumentTest, AFileGoneOrUnreadableIsSaidInsteadOfItsOldPages)
{
    struct Case {
        const char* what;
        const char* name;
        bool removed;             // else overwritten with bytes that are no document
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"gone, next page", "TR000021.TIF", true, Qt::Key_F3, {}},
        {"unreadable, next page", "TR000022.PDF", false, Qt::Key_F3, {}},
        {"gone, print", "TR000023.PDF", true, Qt::Key_P, Qt::ControlModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makeDocument(c.name, 3);
        QPointer<frmView> v = openViewer(path);
        ASSERT_TRUE(v);
        activate(v);
        if (c.removed) {
            ASSERT_TRUE(QFile::remove(path));
        } else {
            const QString junk = m_inst.path("junk");
            QFile f(junk);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("not a document ").repeated(100));
            f.close();
            ASSERT_TRUE(::rename(QFile::encodeName(junk).constData(), QFile::encodeName(path).constData()) == 0);
        }

        PrinterOffered boxes;
        boxes.queue(ui::vbOK);
        QTest::keyClick(frame(), c.key, c.modifiers);
        settle();
        ASSERT_EQ(boxes.seen().size(), 1);   // no printer dialog either
        if (c.removed)
            EXPECT_EQ(boxes.seen()[0].text, "This image file no longer exists!\rIt was looked for in the folder "
                                                + QFileInfo(path).path());
        else
            EXPECT_TRUE(boxes.seen()[0].text.startsWith("Document " + path + " (image number ")
                        && boxes.seen()[0].text.contains(") cannot be read whole: "))
                << boxes.seen()[0].text.toStdString();
        EXPECT_TRUE(v->imcMain->image().isNull());
        EXPECT_EQ(v->windowTitle(), "Image: " + path);
        EXPECT_FALSE(v->mnuNext->isEnabled());
        EXPECT_FALSE(v->mnuPrevious->isEnabled());
        EXPECT_FALSE(frame()->Button("Next")->isEnabled());
        EXPECT_FALSE(frame()->Button("Previous")->isEnabled());
        EXPECT_FALSE(v->mnuPrint->isEnabled());
        EXPECT_FALSE(v->mnuPage->isEnabled());
        v->close();
        settle();
        EXPECT_TRUE(v.isNull());
    }
}

// A command on the page shown, given after another workstation (or another viewer of this
// program) removed that page from the file, does nothing to the pages that are left: it says that
// the page is gone, and the viewer shows the file's new last page. Turning the page for good and
// deleting it are tried.
TEST_F(StaleDocumentTest, ACommandOnAPageRemovedElsewhereLeavesTheOtherPages)
{
    const auto deletePage = [this] {
        QTest::keyClick(frame(), Qt::Key_A, Qt::AltModifier);   // Add/Delete Pages
        settle();
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_D);
        settle();
    };
    const auto rotate = [this] { QTest::keyClick(frame(), Qt::Key_C, Qt::ControlModifier); };
    struct Case {
        const char* what;
        bool inAnotherViewer;   // else rescanned shorter on another workstation
        std::function<void()> act;
        int questionsBefore;
        QString told;
    };
    const Case cases[] = {
        {"rotate", false, rotate, 0, "The image file '%1' has no page 3; nothing was saved."},
        {"delete page", false, deletePage, 1, "The image file '%1' has no page 3; the pages were not changed."},
        {"rotate after another viewer deleted the page", true, rotate, 0,
         "The image file '%1' has no page 3; nothing was saved."},
    };
    int n = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makeDocument(QString("TR%1.TIF").arg(++n, 6, 10, QChar('0')), 3);
        QPointer<frmView> v = openViewer(path);
        ASSERT_TRUE(v);
        activate(v);
        QTest::keyClick(frame(), Qt::Key_F3);
        QTest::keyClick(frame(), Qt::Key_F3);
        ASSERT_EQ(v->CurPage, 3);
        QList<int> left = {7, 8};
        if (c.inAnotherViewer) {
            QPointer<frmView> other = openViewer(path);
            activate(other);
            QTest::keyClick(frame(), Qt::Key_F3);
            QTest::keyClick(frame(), Qt::Key_F3);
            ScriptedPrompter sure;
            sure.queue(ui::vbOK);
            deletePage();
            left = {1, 2};
            ASSERT_EQ(blocksIn(path), left);
            other->close();
            settle();
            activate(v);
        } else {
            replaceElsewhere(path, left, m_inst.path("elsewhere"));
        }

        ScriptedPrompter boxes;
        for (int q = 0; q <= c.questionsBefore; ++q)
            boxes.queue(ui::vbOK);
        c.act();
        settle();
        ASSERT_EQ(boxes.seen().size(), c.questionsBefore + 1);
        EXPECT_EQ(boxes.seen().back().text, c.told.arg(path));
        EXPECT_EQ(blocksIn(path), left);   // the pages that are left, untouched
        EXPECT_EQ(v->CurPage, 2);
        EXPECT_EQ(pageNumberIn(v->imcMain->image()), left.last());
        EXPECT_EQ(v->windowTitle(), "Image: " + path + " - Page 2 out of 2");
        EXPECT_FALSE(v->mnuNext->isEnabled());
        v->close();
        settle();
    }
}

namespace {

// Answers boxes as ScriptedPrompter does; while the box `when` is open, `then` runs once (another
// workstation acting while the user reads a question).
class ActingPrompter : public ScriptedPrompter {
public:
    QString when;
    std::function<void()> then;
    int message(const ui::Box& box) override
    {
        if (then && box.text == when)
            std::exchange(then, {})();
        return ScriptedPrompter::message(box);
    }
};

// Page n (from 1) of the stored file.
QImage storedPage(const QString& path, int n)
{
    img::ImageDocument doc;
    if (!doc.open(path).ok() || (n > 1 && !doc.setPageNumber(n - 1).ok()))
        return {};
    return doc.image();
}

} // namespace

// Marks on the page shown are not written over a stored file that another workstation, or another
// viewer of this program, changed since the page was shown: Save, Save and Exit, the close's "Yes"
// and turning the page for good write nothing, one box says why, and the page is shown as stored
// now; the window stays. A Redo whose rescan window was open while the file changed puts nothing
// away either. The viewer's own save afterwards is not refused.
TEST_F(StaleDocumentTest, NothingIsWrittenOverAChangeMadeElsewhereSinceThePageWasShown)
{
    enum class Change { Replaced, Appended, SavedInAnotherViewer };
    enum class Act { SaveByMenuKey, SaveAndExitKey, CloseAnsweredYes, CustomRotation, Redo };
    struct Case {
        const char* what;
        const char* name;
        int pages, page;   // the document as opened, and the page shown
        Change change;
        Act act;
        QStringList questionsBefore;   // boxes the command asks before it writes
        const char* notDone;
        const char* title;
    };
    const char* kSaveQuestion = "Do you want to save your changes?";
    const Case cases[] = {
        {"replaced, Save", "TR000041.TIF", 3, 2, Change::Replaced, Act::SaveByMenuKey, {}, "your marks were not saved",
         "Save Changes"},
        {"PDF appended to in place, Save and Exit", "TR000042.PDF", 2, 2, Change::Appended, Act::SaveAndExitKey, {},
         "your marks were not saved", "Save Changes"},
        {"saved by another viewer, closed with Yes", "TR000043.TIF", 2, 1, Change::SavedInAnotherViewer,
         Act::CloseAnsweredYes, {kSaveQuestion}, "your marks were not saved", "Save Changes"},
        {"replaced while a custom turn is asked about", "TR000044.TIF", 2, 2, Change::Replaced, Act::CustomRotation,
         {"Is this OK?"}, "nothing was saved", "Save Changes"},
        {"replaced while the rescan window is open, Redo", "TR000045.TIF", 3, 2, Change::Replaced, Act::Redo, {},
         "the pages were not changed", "Error"},
    };
    g.RectangleWidth = 3;   // the rectangle tool draws without asking for its settings first
    g.RectangleFill = true;
    g.RectangleBlack = true;
    const auto drawMark = [this](frmView* v, QPointF from, QPointF to) {
        QWidget* tool = frame()->tlbMain->widgetForAction(frame()->Button("Rectangle"));
        QTest::mouseClick(tool, Qt::LeftButton, {}, QPoint(4, 8));
        ASSERT_EQ(v->DrawMode, "Rect");
        const QPoint a = v->imcMain->mapFromImage(from).toPoint(), b = v->imcMain->mapFromImage(to).toPoint();
        QTest::mousePress(v->imcMain, Qt::LeftButton, {}, a);
        QTest::mouseMove(v->imcMain, b);
        QTest::mouseRelease(v->imcMain, Qt::LeftButton, {}, b);
        settle();
        ASSERT_TRUE(v->mnuSave->isEnabled());
    };
    const auto saveByMenuKey = [this] {
        QTest::keyClick(frame(), Qt::Key_F, Qt::AltModifier);
        settle();
        ASSERT_TRUE(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_S);
        settle();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makeDocument(c.name, c.pages);
        const qint32 number = QString(c.name).mid(2, 6).toInt();
        QPointer<frmView> v = openViewer(path, number);
        ASSERT_TRUE(v);
        activate(v);
        for (int n = 1; n < c.page; ++n)
            QTest::keyClick(frame(), Qt::Key_F3);
        ASSERT_EQ(v->CurPage, c.page);

        QByteArray theirs;   // the stored file as the other workstation left it
        const auto changeElsewhere = [&] {
            if (c.change == Change::Replaced)
                replaceElsewhere(path, {7, 8, 9}, m_inst.path("elsewhere"));
            else if (c.change == Change::Appended)
                appendElsewhere(path, {3});
            theirs = Installation::readFile(path);
        };
        ActingPrompter boxes;
        for (const QString& question : c.questionsBefore)
            boxes.queue(question == kSaveQuestion ? ui::vbYes : ui::vbOK);
        boxes.queue(ui::vbOK);
        switch (c.act) {
        case Act::SaveByMenuKey:
        case Act::SaveAndExitKey:
        case Act::CloseAnsweredYes:
            drawMark(v, {500, 600}, {600, 700});
            if (c.change == Change::SavedInAnotherViewer) {
                QPointer<frmView> other = openViewer(path, number);
                activate(other);
                drawMark(other, {300, 800}, {400, 900});
                saveByMenuKey();
                ASSERT_FALSE(other->mnuSave->isEnabled());
                theirs = Installation::readFile(path);
                other->close();
                settle();
                activate(v);
            } else {
                changeElsewhere();
            }
            if (c.act == Act::SaveByMenuKey)
                saveByMenuKey();
            else if (c.act == Act::SaveAndExitKey)
                QTest::keyClick(frame(), Qt::Key_X, Qt::ControlModifier);
            else
                QTest::keyClick(frame(), Qt::Key_E, Qt::ControlModifier);   // Exit
            break;
        case Act::CustomRotation:
            boxes.when = "Is this OK?";
            boxes.then = changeElsewhere;
            QTimer::singleShot(0, [] {
                auto* d = qobject_cast<frmVRotate*>(QApplication::activeModalWidget());
                ASSERT_TRUE(d);
                d->txtAngle->setText("90");
                QTest::mouseClick(d->cmdOK, Qt::LeftButton);
            });
            QTest::keyClick(frame(), Qt::Key_M, Qt::ControlModifier);
            break;
        case Act::Redo:
            mdlCommon::RegisterForm("frmRescn", [&] {
                auto* w = new QWidget;
                w->setObjectName("frmRescn");
                QTimer::singleShot(0, w, [&, w] {
                    changeElsewhere();
                    g.CurTempPath = m_inst.path("TM45.TIF");
                    writePages(g.CurTempPath, {5}, false);
                    w->close();
                });
                return w;
            });
            QTest::keyClick(frame(), Qt::Key_R, Qt::ControlModifier);
            mdlCommon::UnregisterForm("frmRescn");
            break;
        }
        settle();
        frame()->activateWindow();   // back from the modal windows
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));

        const auto& seen = boxes.seen();
        ASSERT_EQ(seen.size(), c.questionsBefore.size() + 1) << ui::describe(seen.value(seen.size() - 1)).toStdString();
        for (int q = 0; q < c.questionsBefore.size(); ++q)
            EXPECT_EQ(seen[q].text, c.questionsBefore[q]);
        EXPECT_EQ(seen.back().text, QString("The image file '%1' was changed by another workstation since page %2 was "
                                            "shown here; %3.\r\nThe page is shown again as it is stored now: look at "
                                            "it and try again.")
                                        .arg(path)
                                        .arg(c.page)
                                        .arg(c.notDone));
        EXPECT_EQ(seen.back().title, c.title);
        EXPECT_EQ(seen.back().style, ui::vbExclamation | ui::vbOKOnly);
        EXPECT_EQ(Installation::readFile(path), theirs);   // their change, untouched
        if (c.change != Change::SavedInAnotherViewer)
            EXPECT_FALSE(QFile::exists(mdlCommon::GetNewName(path, "OR", true)));
        ASSERT_FALSE(v.isNull());   // the window stays, showing the page as stored now
        EXPECT_FALSE(v->mnuSave->isEnabled());
        EXPECT_EQ(v->CurPage, c.page);
        EXPECT_EQ(pageNumberIn(v->imcMain->image()), pageNumberIn(storedPage(path, c.page)));
        EXPECT_EQ(v->PageCount, blocksIn(path).size());

        // marks made on it now are saved: the viewer's own saves are no change made elsewhere
        activate(v);
        ScriptedPrompter none;
        for (int round = 0; round < 2; ++round) {
            const QByteArray before = Installation::readFile(path);
            drawMark(v, {200 + 100.0 * round, 400}, {260 + 100.0 * round, 460});
            saveByMenuKey();
            EXPECT_FALSE(v->mnuSave->isEnabled());
            EXPECT_NE(Installation::readFile(path), before);
        }
        EXPECT_TRUE(none.seen().isEmpty()) << ui::describe(none.seen().value(0)).toStdString();
        v->close();
        settle();
    }
}

// The pages chosen in the viewer's print dialog are gone when it is answered: another workstation
// put a shorter document in the file's place while the dialog was open. The user is told that
// those pages are not there (as a page command on a removed page tells it), rather than the print
// ending without a page and without a word; a range only partly gone prints nothing either, as it
// was chosen from the document as it was.
TEST_F(StaleDocumentTest, PagesChosenInThePrintDialogThatAreGoneMeanwhileAreSaid)
{
    struct Case {
        const char* what;
        QString name;
        int pages, fromPage, toPage;   // the document as the viewer opened it, and the pages chosen
        QList<int> left;               // the document put in its place meanwhile
        QString told;
    };
    const Case cases[] = {
        {"all gone", "TR000091.TIF", 6, 5, 6, {1, 2, 3}, "has 3 pages now; pages 5 to 6 are gone."},
        {"partly gone", "TR000092.TIF", 6, 2, 6, {1, 2, 3}, "has 3 pages now; pages 4 to 6 are gone."},
        {"the last page of a PDF", "TR000093.PDF", 4, 4, 4, {1, 2, 3}, "has 3 pages now; page 4 is gone."},
    };
    const QString queue = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    const QString out = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makeDocument(c.name, c.pages);
        QPointer<frmView> v = openViewer(path);
        activate(v);
        struct Chooser : ScriptedPrompter {
            std::function<void()> meanwhile;
            int fromPage = 0, toPage = 0;
            std::optional<ui::PrinterChoice> printer(const ui::Box&, const ui::PrinterChoice& initial) override
            {
                meanwhile();
                ui::PrinterChoice choice = initial;
                choice.printer = qEnvironmentVariable("QUORVA_TEST_PRINTER");
                choice.fromPage = fromPage;
                choice.toPage = toPage;
                return choice;
            }
        } boxes;
        boxes.allowDefaults();
        boxes.fromPage = c.fromPage;
        boxes.toPage = c.toPage;
        boxes.meanwhile = [&] { replaceElsewhere(path, c.left, m_inst.path("elsewhere")); };
        std::optional<PrintWatch> watch;
        if (!queue.isEmpty() && !out.isEmpty())
            watch.emplace(queue, out);
        QTest::keyClick(frame(), Qt::Key_P, Qt::ControlModifier);
        settle();
        const QString pagesNow = QString("Page 1 out of %1").arg(c.left.size());
        EXPECT_TRUE(v->windowTitle().endsWith(pagesNow)) << v->windowTitle().toStdString();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text,
                  "The image file '" + path + "' " + c.told + "\r\nNothing was printed; choose the pages again.");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbExclamation | ui::vbOKOnly);
        EXPECT_FALSE(v->lblPrintMsg->isVisible());
        if (watch)
            EXPECT_TRUE(watch->jobs({c.name}, 1, 3000).isEmpty());
        v->close();
        settle();
    }
}
