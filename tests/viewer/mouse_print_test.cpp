// The magnifier, the mouse on the page, the line shown while dragging, and printing on the CUPS
// test queue.

#include "tests/support/damaged_documents.h"
#include "tests/support/paper_queue.h"
#include "tests/support/print_jobs.h"
#include "tests/support/scripted_prompter.h"
#include "tests/viewer/viewer_fixture.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/image/image_view.h"
#include "platform/ui/printer.h"
#include "viewer/line_shape.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

TEST_F(ViewerTest, TheMagnifierEnlargesASquareOfTheBandsLongerSide)
{
    frmView* v = openViewer(makeDocument("TR000001.TIF", 2));
    img::ImageView* imc = v->imcMain;
    EXPECT_EQ(imc->toolTip(), "Click and drag around the area you want enlarged.");
    g.RectangleWidth = 2;   // the rectangle tool is set up

    struct Case {
        QRectF band;   // left, top, right, bottom as the selection reports them
        QString mode;
        QRectF view;   // empty: the whole page stays
    };
    const Case cases[] = {
        {QRectF(QPointF(100, 200), QPointF(110, 210)), "", {}},
        {QRectF(QPointF(100, 200), QPointF(111, 203)), "", QRectF(100, 200, 11, 11)},
        {QRectF(QPointF(100.4, 200.6), QPointF(102.4, 240.6)), "", QRectF(100, 201, 40, 40)},
        // a band one pixel wide in a drawing mode magnifies instead of drawing
        {QRectF(QPointF(300, 300), QPointF(301, 340)), "Rect", QRectF(300, 300, 40, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(QString("%1,%2 %3").arg(c.band.left()).arg(c.band.top()).arg(c.mode)));
        imc->showWholePage();
        if (c.mode == "Rect")
            v->RectangleCommand();
        else
            v->ViewCommand();
        v->imcMain_Select(float(c.band.left()), float(c.band.top()), float(c.band.right()), float(c.band.bottom()));
        if (c.view.isEmpty()) {
            EXPECT_TRUE(imc->isWholePage());
        } else {
            EXPECT_EQ(imc->viewRect(), c.view);
            EXPECT_EQ(imc->toolTip(), "Right click to return to full screen.");
        }
    }

    // a right press on the page, whatever the tool, brings the whole page back
    v->ViewCommand();
    EXPECT_EQ(imc->toolTip(), "Right click to return to full screen.");
    QTest::mouseClick(imc, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(imc->isWholePage());
    EXPECT_EQ(imc->toolTip(), "Click and drag around the area you want enlarged.");

    // a drag with the mouse reaches the magnifier through the page control
    const QPoint from = imc->mapFromImage(QPointF(200, 200)).toPoint();
    const QPoint to = imc->mapFromImage(QPointF(400, 300)).toPoint();
    QTest::mousePress(imc, Qt::LeftButton, {}, from);
    QTest::mouseMove(imc, to);
    QTest::mouseRelease(imc, Qt::LeftButton, {}, to);
    EXPECT_FALSE(imc->isWholePage());
    EXPECT_NEAR(imc->viewRect().width(), 200, 8);
    // a page change shows the whole page again
    v->mnuNext_Click();
    EXPECT_TRUE(imc->isWholePage());
}

TEST_F(ViewerTest, ALineIsShownWhileItIsDragged)
{
    frmView* v = openViewer(makeDocument("TR000001.TIF", 1));
    g.LineWidth = 3;
    v->LineCommand();
    EXPECT_EQ(v->DrawMode, "Line");
    EXPECT_FALSE(v->imcMain->rubberBandEnabled());
    v->imcMain_MouseMove(0, 0, 300, 300);   // no press yet: nothing shows
    EXPECT_FALSE(v->lnDraw->isVisible());

    v->imcMain_MouseDown(1, 0, 100.4f, 200.6f);
    EXPECT_TRUE(v->lnDraw->isVisible());
    EXPECT_EQ(v->LineX1, 100);
    EXPECT_EQ(v->LineY1, 201);
    EXPECT_EQ(v->lnDraw->from(), v->imcMain->mapFromImage(QPointF(100.4, 200.6)).toPoint());
    EXPECT_GE(v->lnDraw->thickness(), 1);
    v->imcMain_MouseMove(1, 0, 400, 500);
    EXPECT_EQ(v->lnDraw->to(), v->imcMain->mapFromImage(QPointF(400, 500)).toPoint());
    // the right button neither ends the line nor starts one
    v->imcMain_MouseUp(2, 0, 400, 500);
    EXPECT_TRUE(v->lnDraw->isVisible());
    v->imcMain_MouseUp(1, 0, 400, 500);
    EXPECT_FALSE(v->lnDraw->isVisible());

    // twips beyond 16 bits: a wide window converts without overflow
    v->imcMain->resize(4000, 3000);
    EXPECT_GT(v->ImageToScreenX(float(v->imcMain->image().width())), 32767);
}

namespace {

// Answers the printer dialog with a page range and copies on the named printer.
class PrinterAnswer : public ScriptedPrompter {
public:
    QString printerName;
    int from = 1, to = 1, copies = 1;
    bool cancel = false;
    int asked = 0;
    std::optional<ui::PrinterChoice> printer(const ui::Box&, const ui::PrinterChoice& initial) override
    {
        ++asked;
        if (cancel)
            return std::nullopt;
        ui::PrinterChoice c = initial;
        c.printer = printerName;
        c.fromPage = from;
        c.toPage = to;
        c.copies = copies;
        return c;
    }
};

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace

TEST_F(ViewerTest, PrintingSendsOneJobPerPageAndCopyAsStored)
{
    const QString queue = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    const QString out = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (queue.isEmpty() || out.isEmpty())
        GTEST_SKIP() << "no CUPS test queue (start tools/services)";
    mdlCommon::PutIni(g.IniFile, "Info", "ViewRotation", "90");   // shown turned, printed as stored
    g.ClientPrinter = queue;
    frmView* v = openViewer(makeDocument("TR000901.TIF", 3, {3}));
    v->imcMain_Select(10, 10, 100, 100);
    ASSERT_FALSE(v->imcMain->isWholePage());

    PrinterAnswer boxes;
    boxes.printerName = queue;
    boxes.cancel = true;
    v->mnuPrint_Click();
    EXPECT_EQ(boxes.asked, 1);
    EXPECT_FALSE(v->lblPrintMsg->isVisible());

    const PrintWatch watch(queue, out);
    boxes.cancel = false;
    boxes.from = 2;
    boxes.to = 3;
    boxes.copies = 2;
    v->mnuPrint_Click();
    EXPECT_TRUE(v->imcMain->isWholePage());
    EXPECT_FALSE(v->lblPrintMsg->isVisible());
    EXPECT_EQ(v->CurPage, 1);

    const QStringList printed = watch.jobs({"TR000901.TIF"}, 4);
    ASSERT_EQ(printed.size(), 4) << watch.why().toStdString();

    // page 3 is wider than high: printed turned, so its block stands upright
    const QList<int> expected{2, -3, 2, -3};
    QTemporaryDir work;
    for (int i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE(qPrintable(printed[i]));
        const QString& pdf = printed[i];
        ASSERT_TRUE(waitFor([&] { return run("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+1\\b")); }));
        const QString base = work.filePath(QString::number(i));
        run("pdftoppm", {"-r", "40", "-gray", "-singlefile", pdf, base});
        const QImage page(base + ".pgm");
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(pageNumberIn(page), expected[i]);
    }
}

// The printer chosen in the settings was removed while the viewer was open: Print says which
// printer is gone before any dialog, and nothing is printed, on the default printer either.
TEST_F(ViewerTest, PrintOnAPrinterRemovedMeanwhileSaysWhichAndPrintsNothing)
{
    const QString queue = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    const QString out = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (queue.isEmpty() || out.isEmpty())
        GTEST_SKIP() << "no CUPS test queue (start tools/services)";
    frmView* v = openViewer(makeDocument("TR000903.TIF", 1));
    QString removed;
    {
        const PaperQueue chosen(queue, "Letter");
        ASSERT_TRUE(ui::installedPrinters().contains(chosen.name));
        removed = chosen.name;
        g.ClientPrinter = chosen.name;
        g.DefaultPrinter = queue;
    }
    const PrintWatch watch(queue, out);
    PrinterAnswer boxes;
    boxes.printerName = queue;
    boxes.queue(ui::vbOK);
    v->mnuPrint_Click();
    EXPECT_EQ(boxes.asked, 0) << "no printer dialog";
    EXPECT_TRUE(boxes.onlyText().contains(removed + " is no longer installed")) << boxes.onlyText().toStdString();
    EXPECT_FALSE(v->lblPrintMsg->isVisible());
    EXPECT_EQ(watch.submitted({"TR000903.TIF"}), QStringList());
}

// Print of a stored document that cannot be read whole, on its first page or a later one: the box
// names the document and why, without a run-time error number or the name of a work copy, and
// nothing goes to the printer.
TEST_F(ViewerTest, PrintOfADamagedDocumentNamesItWithWhyAndPrintsNothing)
{
    const QString queue = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    const QString out = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (queue.isEmpty() || out.isEmpty())
        GTEST_SKIP() << "no CUPS test queue (start tools/services)";
    g.ClientPrinter = queue;
    using damaged::Fault;
    qint32 image = 910;
    for (Fault fault : {Fault::Text, Fault::GreyLzwStripCut, Fault::PdfJpegRandom}) {
        SCOPED_TRACE(damaged::kindOf(fault).name);
        const QString file = damaged::storedName(++image, fault);
        const QString path = m_inst.path("data/" + file);
        QString error;
        ASSERT_TRUE(damaged::write(fault, path, &error)) << error.toStdString();
        PrinterAnswer boxes;
        boxes.allowDefaults();
        boxes.printerName = queue;
        boxes.to = damaged::kindOf(fault).soundPages;
        QPointer<frmView> v = openViewer(path, image);
        ASSERT_TRUE(v);
        const qsizetype opened = boxes.seen().size();
        const PrintWatch watch(queue, out);
        v->PrintImage();
        settle();
        ASSERT_GT(boxes.seen().size(), opened) << "Print said nothing";
        const QString said = boxes.seen().last().text;
        EXPECT_TRUE(said.startsWith(QString("Document %1 (image number %2) cannot be read whole: ").arg(path).arg(image)))
            << said.toStdString();
        for (const QString& never : {QString("Error Number"), QString("TP000"), QString("quorva~")})
            EXPECT_FALSE(said.contains(never)) << said.toStdString();
        EXPECT_EQ(watch.submitted({file}), QStringList());
        if (v)
            v->close();
        settle();
    }
}
