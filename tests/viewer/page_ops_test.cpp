// Page operations (Redo, Insert, Append through the rescan window, Delete) and the rotation
// commands, on documents whose pages can be told apart.

#include "tests/support/scripted_prompter.h"
#include "tests/viewer/viewer_fixture.h"
#include "common/form_registry.h"
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/image/image_view.h"
#include "viewer/frm_vrotate.h"
#include "viewer/view_parts.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QTimer>

namespace {

// The page numbers found in the pages of a file (see ViewerTest::pageNumberIn).
QList<int> pageNumbers(const QString& path)
{
    // A file that cannot be opened, or a page that cannot be selected, gives the single entry -1.
    // No expected list holds that, so the comparison fails and shows it.
    QList<int> numbers;
    img::ImageDocument doc;
    if (!doc.open(path).ok())
        return {-1};
    // setPageNumber counts pages from 0, while the viewer's CurPage and SetPage count from 1.
    for (int n = 0; n < doc.pageCount(); ++n) {
        if (!doc.setPageNumber(n).ok())
            return {-1};
        numbers << ViewerTest::pageNumberIn(doc.image());
    }
    return numbers;
}

// What the stand-in rescan window saw when it opened.
struct RescanSeen {
    // Counts the runs of the window's timer, so 1 proves that a command opened the rescan window
    // exactly once.
    int opened = 0;
    // Sampled while the window is up, because the flag is expected to be down again once the
    // command has returned.
    bool fromViewer = false, modal = false;
    qint32 imageNum = 0;
    QString imagePath;
    QWidget* owner = nullptr;
};

// Registers a rescan window that writes `pages` new pages (numbered as the fixture numbers pages,
// with the index fields X1 ...) into its work file in the temporary folder, or none, and closes.
void registerRescan(RescanSeen& seen, QList<int> pages, const QString& tempDir)
{
    // The factory keeps a reference to `seen`, which must therefore outlive every opening of the
    // window. `pages` and `tempDir` are copied.
    mdlCommon::RegisterForm("frmRescn", [&seen, pages, tempDir] {
        auto* w = new QWidget;
        w->setObjectName("frmRescn");
        // The zero timer runs only when events are next processed, after the caller has had the
        // new window back and set its modality and owner. Sampling them here in the factory would
        // be too early. With `w` as context, the timer is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, w, [w, &seen, pages, tempDir] {
            ++seen.opened;
            seen.fromViewer = g.RescanFromViewer;
            seen.modal = w->windowModality() == Qt::ApplicationModal && w->isWindow();
            seen.imageNum = g.CurImageNum;
            seen.imagePath = g.CurImagePath;
            seen.owner = w->parentWidget();
            // The file name follows the image number the viewer has made current, so document 3
            // gets TM3.TIF. The path is set even when `pages` is empty, and then no file is
            // written.
            g.CurTempPath = tempDir + "/TM" + QString::number(g.CurImageNum) + ".TIF";
            img::ImageDocument doc;
            for (int i = 0; i < pages.size(); ++i) {
                QImage page(850, 1100, QImage::Format_Grayscale8);
                page.fill(Qt::white);
                // The temporary painter ends with this statement, so nothing is painting on the
                // page any more when it is handed to the document.
                QPainter(&page).fillRect(ViewerTest::blockOf(pages[i], page.size()), Qt::black);
                doc.setImage(page, 100, 100);
                // The first page is saved with appending off and the later ones with it on: for
                // {7, 8}, page 7 starts the work file and page 8 is added to it.
                doc.setAppendImage(i > 0);
                img::AttributesRef fields;
                mdlCommon::SetDataAttributes(doc, fields, "X1", "X2", "X3", "X4", "X5");
                EXPECT_TRUE(mdlCommon::SaveImage(doc, g.CurTempPath, fields));
            }
            w->close();
        });
        return w;
    });
}

// The number of pages of a TIF file that carry tag 8761 (the heat), as tiffdump lists them.
int pagesWithFields(const QString& path)
{
    // If tiffdump is missing or fails, the output is empty and the count 0, so a test expecting
    // pages fails instead of passing unnoticed.
    QProcess p;
    p.start("tiffdump", {path});
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).count("8761 (0x2239)");
}

// The first page of a file, grey.
QImage firstPage(const QString& path)
{
    // EXPECT is used because the fatal ASSERT form needs a function that returns void.
    img::ImageDocument doc;
    EXPECT_TRUE(doc.open(path).ok());
    return doc.image().convertToFormat(QImage::Format_Grayscale8);
}

// The share of black pixels inside `area`.
double inkIn(const QImage& page, const QRect& area)
{
    // QRect's right() and bottom() are the last pixels inside, so the loops visit exactly width
    // times height pixels and a wholly black area gives exactly 1. The area must not be empty and
    // must lie within the page.
    int black = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            black += qGray(page.pixel(x, y)) < 128;
    return double(black) / (area.width() * area.height());
}

// Turns the share back into a number of pixels. Adding 0.5 rounds to the nearest whole, so a
// product such as 399.9999 still counts as 400.
int inkCount(const QImage& page)
{
    return int(inkIn(page, page.rect()) * page.width() * page.height() + 0.5);
}

} // namespace

TEST_F(ViewerTest, PageOperationsRebuildTheDocumentAroundThePageShown)
{
    struct Case {
        const char* what;
        int op;             // mnuScan index, 0 for Delete
        qint16 page;        // the page shown
        QList<int> fresh;   // pages the rescan window makes
        QList<int> pages;   // the document afterwards
        qint16 curPage;
    };
    // Redo replaces the page shown with all the new ones: {7, 8} over page 1 gives 7, 8, 2, 3.
    // Insert puts them before the page shown. Append ignores that page and moves to the first new
    // one, page 4. Delete stays at the same number unless the last page went, so deleting page 3
    // of 3 shows page 2.
    const Case cases[] = {
        {"Redo page 1", 1, 1, {7, 8}, {7, 8, 2, 3}, 1},
        {"Redo page 2", 1, 2, {7}, {1, 7, 3}, 2},
        {"Insert at page 1", 2, 1, {7, 8}, {7, 8, 1, 2, 3}, 1},
        {"Append", 3, 2, {7}, {1, 2, 3, 7}, 4},
        {"Delete page 3", 0, 3, {}, {1, 2}, 2},
        {"Delete page 1", 0, 1, {}, {2, 3}, 1},
    };
    const QString temp = g.TempDir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // n is raised here, before openViewer uses it, so the file name and the image number
        // agree: TR000001.TIF is opened as image 1.
        const QString path = makeDocument(QString("TR%1.TIF").arg(++n, 6, 10, QChar('0')), 3);
        frmView* v = openViewer(path, n);
        v->SetPage(c.page);
        RescanSeen seen;
        // `seen` is new in each round, so the form is registered again to bind the factory to the
        // current one.
        registerRescan(seen, c.fresh, temp);
        g.CurImageNum = 999;   // another document became current meanwhile
        g.CurImagePath = "elsewhere.tif";
        if (c.op == 0) {
            ScriptedPrompter boxes;
            boxes.queue(ui::vbOK);
            v->mnuDelete_Click();
            ASSERT_EQ(boxes.seen().size(), 1);
            EXPECT_EQ(boxes.seen()[0].text, "Are you sure you want to remove this page?");
            EXPECT_EQ(boxes.seen()[0].title, "Delete a Page");
            EXPECT_EQ(boxes.seen()[0].style, ui::vbOKCancel | ui::vbCritical);
        } else {
            v->mnuScan_Click(c.op);
            ASSERT_EQ(seen.opened, 1);
            EXPECT_TRUE(seen.fromViewer);
            EXPECT_TRUE(seen.modal);
            EXPECT_EQ(seen.owner, frame()->ModalOwner());
            EXPECT_EQ(seen.imageNum, n);   // the viewer's own document
            EXPECT_EQ(seen.imagePath, path);
            EXPECT_FALSE(g.RescanFromViewer);
            EXPECT_FALSE(QFile::exists(temp + "/TM" + QString::number(n) + ".TIF"));   // merged once
        }
        EXPECT_EQ(pageNumbers(path), c.pages);
        EXPECT_EQ(v->CurPage, c.curPage);
        EXPECT_EQ(v->PageCount, c.pages.size());
        // The command makes its own document current for the rescan window and must afterwards put
        // back the one that was current before.
        EXPECT_EQ(g.CurImageNum, 999);
        EXPECT_EQ(g.CurImagePath, "elsewhere.tif");
        // every page carries the old first page's fields, new pages too
        EXPECT_EQ(pagesWithFields(path), c.pages.size());
        img::ImageDocument doc;
        mdlCommon::SetPicture(doc, path, 1);
        QString h, p, po, ve, m;
        mdlCommon::GetDataAttributes(doc, h, p, po, ve, m);
        // After Redo or Insert at page 1 the first page is a new one, written with X1 to X5.
        // Finding H1 to M1 there shows that the old fields were carried over.
        EXPECT_EQ(QStringList({h, p, po, ve, m}), QStringList({"H1", "P1", "PO1", "V1", "M1"}));
        EXPECT_FALSE(QFile::exists(mdlCommon::GetNewName(path, "TV", true)));
        v->close();
        settle();
    }
}

TEST_F(ViewerTest, PageOperationsThatMakeNoPagesLeaveTheDocument)
{
    // The raw bytes are kept, so even a rewrite that ends with the same pages would be noticed.
    const QString path = makeDocument("TR000001.TIF", 1);
    const QByteArray before = Installation::readFile(path);
    frmView* v = openViewer(path);

    // a rescan closed without pages, while an older work file lies at CurTempPath
    const QString stale = makeDocument("TM000001.TIF", 2);
    // The older work file holds two readable pages. If Append took it for the result of this
    // rescan, the document would grow from one page to three.
    g.CurTempPath = stale;
    RescanSeen seen;
    mdlCommon::RegisterForm("frmRescn", [&seen] {
        auto* w = new QWidget;
        QTimer::singleShot(0, w, [w, &seen] {
            ++seen.opened;
            w->close();
        });
        return w;
    });
    v->mnuScan_Click(3);
    EXPECT_EQ(seen.opened, 1);
    EXPECT_EQ(Installation::readFile(path), before);
    EXPECT_EQ(g.CurTempPath, stale);

    // Delete answered with Cancel; deleting the only page makes no file
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbCancel);
        v->mnuDelete_Click();
        EXPECT_EQ(Installation::readFile(path), before);
        boxes.queue(ui::vbOK);
        boxes.queue(ui::vbOK);
        v->mnuDelete_Click();
        // The cancelled Delete showed one box and the confirmed one two, its question and then the
        // error, so the error is at index 2.
        ASSERT_EQ(boxes.seen().size(), 3);
        const QString tv = QFileInfo(mdlCommon::GetNewName(path, "TV", true)).absoluteFilePath();
        EXPECT_EQ(boxes.seen()[2].text, "Image file '" + tv + "' was not created!");
        EXPECT_EQ(boxes.seen()[2].title, "Error");
        EXPECT_EQ(boxes.seen()[2].style, ui::vbExclamation | ui::vbOKOnly);
        EXPECT_FALSE(QFile::exists(tv));
    }
    EXPECT_EQ(Installation::readFile(path), before);
    EXPECT_EQ(v->PageOp, "");
    EXPECT_EQ(v->CurPage, 1);
    EXPECT_EQ(v->PageCount, 1);

    // a work file that cannot be read stops the rebuild: the document stays
    g.CurTempPath.clear();
    // CurTempPath was cleared just before, so the unreadable work file can only come from this
    // window.
    mdlCommon::RegisterForm("frmRescn", [this] {
        auto* w = new QWidget;
        QTimer::singleShot(0, w, [w, this] {
            g.CurTempPath = m_inst.writeFile("temp/TM000001.TIF", "not a picture");
            w->close();
        });
        return w;
    });
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // the error box of RewriteImage
        v->mnuScan_Click(1);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_TRUE(boxes.seen()[0].text.contains("RewriteImage"));
    }
    EXPECT_EQ(Installation::readFile(path), before);
    EXPECT_TRUE(v->imcMain->isVisible());
    EXPECT_EQ(v->PageCount, 1);
}

TEST_F(ViewerTest, RotationAnglesCorrectForTheDisplayRotation)
{
    struct Case {
        qint32 chosen;
        qint16 view;
        qint32 angle;
    };
    // Angles are in hundredths of a degree. Each expected value is the chosen angle plus a full
    // turn of 36000, less the display rotation times 100: 27000 + 36000 - 9000 = 54000 for a view
    // of 90.
    const Case cases[] = {{27000, 0, 63000}, {27000, 90, 54000}, {9000, 0, 45000}, {18000, 90, 45000}, {18000, -90, 63000}};
    for (const Case& c : cases)
        EXPECT_EQ(viewer::RotationAngle(c.chosen, c.view), c.angle) << c.chosen << " " << c.view;
    // 328 is the first whole degree whose hundredfold, 32800, is beyond the 16-bit limit of 32767.
    // The call has to throw, not return an angle.
    EXPECT_THROW(viewer::RotationAngle(27000, 328), RunError);
}

TEST_F(ViewerTest, RotatingAPageTurnsTheStoredPageByTheChosenAngle)
{
    // page 1's block lies at 100..119 of an 850 x 1100 page
    struct Case {
        const char* what;
        int item;
        QSize size;
        QRect block;   // where the block lies afterwards
        QRect mark;    // where the unsaved mark of mark() lies afterwards
    };
    // A clockwise turn takes (x, y) to (1099 - y, x), so the block at 100..119 lands at x
    // 980..999, y 100..119. Counter-clockwise takes it to (y, 849 - x), giving y 730..749. The
    // mark starts at x 500..599, y 900..999 and follows the same rules.
    const Case cases[] = {
        {"clockwise", 1, QSize(1100, 850), QRect(980, 100, 20, 20), QRect(100, 500, 100, 100)},
        {"counter-clockwise", 2, QSize(1100, 850), QRect(100, 730, 20, 20), QRect(900, 250, 100, 100)},
        {"flip", 3, QSize(850, 1100), QRect(730, 980, 20, 20), QRect(250, 100, 100, 100)},
    };
    int n = 0;
    for (const char* view : {"0", "90"}) {
        // Written before the viewer is opened. The expected stored page is the same for both
        // settings, since the display rotation must not leak into the file.
        mdlCommon::PutIni(g.IniFile, "Info", "ViewRotation", view);
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1 with display rotation %2").arg(c.what, view).toStdString());
            const QString path = makeDocument(QString("TR%1.TIF").arg(++n, 6, 10, QChar('0')), 2);
            frmView* v = openViewer(path, n);
            if (v->ViewRotation == 0)
                mark(v);   // unsaved marks go with the turn
            v->mnuRotate_Click(c.item);
            const QImage page = firstPage(path);
            EXPECT_EQ(page.size(), c.size);
            // The share shows the block is solid black in its place, and the counts below show
            // nothing else is black: 400 pixels, or 10400 with the mark.
            EXPECT_EQ(inkIn(page, c.block), 1);
            if (v->ViewRotation == 0) {
                EXPECT_EQ(inkIn(page, c.mark), 1);
                EXPECT_EQ(inkCount(page), 20 * 20 + 100 * 100);
            } else {
                EXPECT_EQ(inkCount(page), 20 * 20);
            }
            EXPECT_FALSE(QFile::exists(mdlCommon::GetNewName(path, "OR", true)));
            EXPECT_FALSE(v->mnuSave->isEnabled());
            EXPECT_EQ(v->DrawMode, "");
            v->close();
            settle();
        }
    }
}

TEST_F(ViewerTest, CustomRotationAsksWhetherTheTurnIsRight)
{
    const QString path = makeDocument("TR000001.TIF", 1);
    const QByteArray before = Installation::readFile(path);
    frmView* v = openViewer(path);
    // the dialog answered with 90 degrees counter-clockwise, or cancelled
    const auto answerDialog = [](const QString& angle, bool cancel) {
        // The dialog is modal and holds up mnuRotate_Click, so its answer must be scheduled before
        // the command is called. The timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, [angle, cancel] {
            auto* d = qobject_cast<frmVRotate*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            d->txtAngle->setText(angle);
            d->optCounterClockwise->setChecked(true);
            cancel ? d->cmdCancel_Click() : d->cmdOK_Click();
        });
    };
    {
        ScriptedPrompter boxes;
        answerDialog("90", true);
        v->mnuRotate_Click(4);
        EXPECT_TRUE(boxes.seen().isEmpty());
        EXPECT_EQ(Installation::readFile(path), before);

        // Here the dialog is accepted but the question after it is cancelled. It is the first box
        // seen, since cancelling the dialog asked nothing.
        boxes.queue(ui::vbCancel);
        answerDialog("90", false);
        v->mnuRotate_Click(4);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, "Is this OK?");
        EXPECT_EQ(boxes.seen()[0].title, "Rotation OK");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbOKCancel);
        EXPECT_EQ(Installation::readFile(path), before);
        // A page still turned would be 1100 wide.
        EXPECT_EQ(v->imcPage.width(), 850);   // shown as stored again

        boxes.queue(ui::vbOK);
        answerDialog("90", false);
        v->mnuRotate_Click(4);
    }
    const QImage page = firstPage(path);
    EXPECT_EQ(inkIn(page, QRect(100, 730, 20, 20)), 1);
    EXPECT_EQ(inkCount(page), 20 * 20);
}
