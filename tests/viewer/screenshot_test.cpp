// A picture of a viewer inside the main window, for a person to look at: a document stored as the
// program stores one (an image number, its Images row, its file in the data folder). Run under an
// X server with QUORVA_VIEWER_SHOT naming the PNG to write:
//   QT_QPA_PLATFORM=xcb DISPLAY=:99 QUORVA_VIEWER_SHOT=/tmp/viewer.png viewer_tests --gtest_filter=*Picture*

#include "tests/viewer/viewer_fixture.h"
#include "common/image_attributes.h"
#include "common/process_state.h"
#include "database/images.h"
#include "database/records.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

QImage reportPage(int n)
{
    QImage page(1700, 2200, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    QFont title("DejaVu Sans", 1);
    title.setPixelSize(60);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 150, 1700, 100), Qt::AlignCenter, "MILL TEST CERTIFICATE");
    QFont body("DejaVu Sans", 1);
    body.setPixelSize(34);
    p.setFont(body);
    const QStringList lines{"Heat: H-40711      Grade: A516-70      Page " + QString::number(n),
                            "Purchase order: PO-88213      Vendor: Northern Steel",
                            "C 0.21   Mn 1.05   P 0.012   S 0.004   Si 0.25",
                            "Tensile 71 ksi     Yield 48 ksi     Elongation 24 %"};
    int y = 400;
    for (int r = 0; r < 8; ++r)
        for (const QString& line : lines) {
            p.drawText(150, y, line);
            y += 50;
        }
    p.setPen(QPen(Qt::black, 4));
    p.drawRect(120, 330, 1460, y - 330);
    p.end();
    return page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

} // namespace

TEST_F(ViewerTest, PictureOfAViewerInTheFrame)
{
    const QString shot = qEnvironmentVariable("QUORVA_VIEWER_SHOT");
    if (shot.isEmpty() || QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "set QUORVA_VIEWER_SHOT and run under an X server to take the picture";
    QDir().mkpath(g.DataDir);
    ASSERT_TRUE(mdlDataAccess::GetNextImage(false));
    img::ImageDocument doc;
    for (int n = 1; n <= 3; ++n) {
        doc.setImage(reportPage(n), 200, 200);
        doc.setAppendImage(n > 1);
        img::AttributesRef fields;
        if (n == 1)
            mdlCommon::SetDataAttributes(doc, fields, "H-40711", "A516", "PO-88213", "Northern Steel", "Mill");
        ASSERT_TRUE(n == 1 ? mdlCommon::SaveImage(doc, g.CurImagePath, fields) : mdlCommon::SaveImage(doc, g.CurImagePath));
    }
    mdlDataAccess::dtvImage.ImageNo = g.CurImageNum;
    mdlDataAccess::dtvImage.Path = g.DataDir;
    mdlDataAccess::dtvImage.EntryDate = QDateTime::currentDateTime();
    mdlDataAccess::dtvImage.Size = " ";
    mdlDataAccess::dtvImage.Type = "4";
    ASSERT_TRUE(mdlDataAccess::AddImage(false, false));

    frame()->move(0, 0);
    frmView* v = openViewer(g.CurImagePath, g.CurImageNum);
    ASSERT_TRUE(v);
    v->parentWidget()->resize(620, 760);
    frame()->resize(700, 900);
    v->mnuNext_Click();
    waitFor([] { return false; }, 1500);   // let the window system draw
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 720, 940);
    ASSERT_TRUE(screen.save(shot));
}

// A page with a rectangle, a line and a text stamp drawn through the viewer's tools. Run as the
// picture above, with QUORVA_ANNOTATE_SHOT naming the PNG to write.
TEST_F(ViewerTest, PictureOfMarksOnAPage)
{
    const QString shot = qEnvironmentVariable("QUORVA_ANNOTATE_SHOT");
    if (shot.isEmpty() || QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "set QUORVA_ANNOTATE_SHOT and run under an X server to take the picture";
    const QString path = m_inst.path("data/TR000001.TIF");
    img::ImageDocument doc;
    doc.setImage(reportPage(1), 200, 200);
    ASSERT_TRUE(mdlCommon::SaveImage(doc, path));
    frame()->move(0, 0);
    frmView* v = openViewer(path);
    ASSERT_TRUE(v);
    v->parentWidget()->resize(620, 760);
    frame()->resize(700, 900);

    g.RectangleWidth = 8;
    g.RectangleFill = false;
    g.RectangleBlack = true;
    v->RectangleCommand();
    v->imcMain_Select(100, 1500, 900, 1900);
    g.LineWidth = 6;
    v->LineCommand();
    v->imcMain_MouseDown(1, 0, 1000, 1550);
    v->imcMain_MouseUp(1, 0, 1600, 2100);
    g.StampType = "Text";
    g.StampTextLines = "APPROVED|QC 2026-12-14";
    g.StampFontName = "Arial";
    g.StampFontSize = 30;
    g.StampFontBold = true;
    g.StampCenter = true;
    g.StampOvl = false;
    v->StampCommand();
    v->imcMain_Select(1000, 60, 1650, 300);
    waitFor([] { return false; }, 1500);   // let the window system draw
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 720, 940);
    ASSERT_TRUE(screen.save(shot));
}
