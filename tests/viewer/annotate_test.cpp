// The drawing tools: their modes and settings dialogs, and the marks they burn into the page
// (compared by where the ink is, not pixel by pixel).

#include "tests/support/scripted_prompter.h"
#include "tests/viewer/viewer_fixture.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "platform/image/image_view.h"
#include "platform/image/page_canvas.h"
#include "viewer/frm_vt_stm.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QPainter>

namespace {

QImage greyOf(frmView* v) { return v->imcPage.image().convertToFormat(QImage::Format_Grayscale8); }

// The share of black pixels inside `area` of the page shown.
double inkIn(frmView* v, const QRect& area)
{
    const QImage page = greyOf(v);
    int black = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            ++all;
            black += qGray(page.pixel(x, y)) < 128;
        }
    return all ? double(black) / all : 0;
}

// The smallest rectangle holding every black pixel inside `area`.
QRect inkBounds(frmView* v, const QRect& area)
{
    const QImage page = greyOf(v);
    QRect r;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                r |= QRect(x, y, 1, 1);
    return r;
}

void blacken(frmView* v, const QRect& area)
{
    img::PageCanvas canvas(v->imcPage);
    canvas.painter()->fillRect(area, Qt::black);
}

void select(frmView* v, QRectF r)
{
    v->imcMain_Select(float(r.left()), float(r.top()), float(r.right()), float(r.bottom()));
}

// A one-page TIF picture: black, w x h pixels.
QString blackPicture(Installation& inst, int w, int h)
{
    QImage page(w, h, QImage::Format_Grayscale8);
    page.fill(0);
    img::ImageDocument doc;
    doc.setImage(page, 200, 200);
    const QString path = inst.path("data/stamp.tif");
    EXPECT_TRUE(doc.saveAs(path).ok());
    return path;
}

// A tool dialog that closes as soon as it is shown, counting its openings and doing `onOpen`.
void registerStandIn(const char* name, int& opened, std::function<void()> onOpen = {})
{
    mdlCommon::RegisterForm(name, [name, &opened, onOpen] {
        auto* d = new QDialog;
        d->setObjectName(name);
        QTimer::singleShot(0, d, [d, &opened, onOpen] {
            ++opened;
            if (onOpen)
                onOpen();
            d->close();
        });
        return static_cast<QWidget*>(d);
    });
}

} // namespace

TEST_F(ViewerTest, LinesAndRectanglesBurnIntoThePageAndTheFirstMarkStartsEditing)
{
    frmView* v = openViewer(makeDocument("TR000001.TIF", 1));
    g.LineWidth = 5;
    v->LineCommand();
    EXPECT_FALSE(v->mnuSave->isEnabled());
    v->imcMain_MouseDown(1, 0, 100, 500);
    v->imcMain_MouseUp(1, 0, 700, 500);
    EXPECT_TRUE(v->mnuSave->isEnabled());
    EXPECT_GT(inkIn(v, QRect(110, 499, 580, 3)), 0.99);
    EXPECT_EQ(inkIn(v, QRect(110, 505, 580, 5)), 0);
    EXPECT_EQ(inkIn(v, QRect(110, 490, 580, 5)), 0);
    // the page control shows the mark
    EXPECT_EQ(v->imcMain->image(), v->imcPage.image());

    struct Case {
        const char* what;
        bool fill, black, blackBelow;
        double edge, inside;   // share of black on the edge and inside
    };
    const Case cases[] = {
        {"black outline", false, true, false, 1, 0},
        {"white outline on black", false, false, true, 0, 1},
        {"black block", true, true, false, 1, 1},
        {"white block on black", true, false, true, 0, 0},
    };
    g.RectangleWidth = 3;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect r(100 + 150 * n++, 700, 120, 80);
        if (c.blackBelow)
            blacken(v, r.adjusted(-10, -10, 10, 10));
        g.RectangleFill = c.fill;
        g.RectangleBlack = c.black;
        v->RectangleCommand();
        EXPECT_EQ(v->DrawMode, "Rect");
        select(v, QRectF(r.topLeft(), QSizeF(r.width(), r.height())));
        EXPECT_DOUBLE_EQ(inkIn(v, QRect(r.left() + 10, r.top() - 1, r.width() - 20, 3)), c.edge);
        EXPECT_DOUBLE_EQ(inkIn(v, QRect(r.left() - 1, r.top() + 10, 3, r.height() - 20)), c.edge);
        EXPECT_DOUBLE_EQ(inkIn(v, r.adjusted(5, 5, -5, -5)), c.inside);
        // around the rectangle nothing changed beyond the pen's half width
        if (!c.blackBelow)
            EXPECT_EQ(inkIn(v, QRect(r.left(), r.bottom() + 6, r.width(), 5)), 0);
    }
}

TEST_F(ViewerTest, PictureStampsKeepTheirProportionsAndTheRestOfTheAreaIsWhite)
{
    frmView* v = openViewer(makeDocument("TR000001.TIF", 1));
    g.StampType = "Image";
    g.StampImageFile = blackPicture(m_inst, 100, 50);
    v->StampCommand();
    EXPECT_EQ(v->DrawMode, "Stamp");
    EXPECT_EQ(v->imcMain->toolTip(), "Click and drag to define area to stamp.");

    struct Case {
        const char* what;
        QRect area;       // dragged
        QRect stamp;      // where the scaled stamp lands
        bool overlay;
    };
    const Case cases[] = {
        {"twice as wide, as high: own size", QRect(100, 300, 200, 50), QRect(100, 300, 100, 50), false},
        {"four times: scaled up", QRect(100, 400, 400, 200), QRect(100, 400, 400, 200), false},
        {"half as high: scaled down", QRect(100, 700, 200, 25), QRect(100, 700, 50, 25), false},
        {"overlay keeps the black beside it", QRect(400, 900, 200, 50), QRect(400, 900, 100, 50), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        blacken(v, c.area);   // the page is black under the whole area first
        g.StampOvl = c.overlay;
        select(v, QRectF(c.area));
        EXPECT_GT(inkIn(v, c.stamp.adjusted(1, 1, -1, -1)), 0.99);
        const QRect rest = c.area.adjusted(c.stamp.width() + 1, 1, -1, -1);
        if (!rest.isEmpty())
            EXPECT_DOUBLE_EQ(inkIn(v, rest), c.overlay ? 1.0 : 0.0);
    }
}

TEST_F(ViewerTest, AStampThatCannotBeMadeLeavesThePageAndTheEditStateAlone)
{
    frmView* v = openViewer(makeDocument("TR000001.TIF", 1));
    const QImage before = v->imcPage.image();
    g.StampType = "Image";
    g.StampImageFile = m_inst.path("data/missing.tif");
    v->StampCommand();
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // SetPicture tells the user
        select(v, QRectF(100, 300, 200, 100));
        EXPECT_EQ(boxes.seen().size(), 1);
    }
    // a band with no height: no stamp of text either
    g.StampType = "Text";
    g.StampTextLines = "PAID";
    g.StampFontSize = 10;
    v->StampCommand();
    select(v, QRectF(100, 300, 200, 0.2));
    EXPECT_EQ(v->imcPage.image(), before);
    EXPECT_FALSE(v->mnuSave->isEnabled());
}

TEST_F(ViewerTest, TextStampsFitTheirAreaAndReplaceOrOverlayThePage)
{
    frmView* v = openViewer(makeDocument("TR000001.TIF", 1));
    g.StampType = "Text";
    g.StampFontName = "Arial";
    g.StampFontSize = 20;   // lines up to 60 pixels high
    g.StampTextLines = "HH";
    g.StampCenter = false;
    g.StampOvl = false;
    v->StampCommand();
    EXPECT_EQ(v->DrawMode, "Stamp");

    // room enough: full size; half the height it needs: half the size, narrower too
    select(v, QRectF(100, 300, 600, 100));
    const QRect full = inkBounds(v, QRect(100, 300, 600, 100));
    select(v, QRectF(100, 500, 600, 30));
    const QRect half = inkBounds(v, QRect(100, 500, 600, 30));
    ASSERT_FALSE(full.isEmpty());
    ASSERT_FALSE(half.isEmpty());
    EXPECT_GT(full.height(), 30);   // the capitals of a 60-pixel line
    EXPECT_NEAR(double(half.height()) / full.height(), 0.5, 0.08);
    EXPECT_NEAR(double(half.width()) / full.width(), 0.5, 0.08);
    EXPECT_LE(full.top() - 300, 20);   // lines start at the top

    // three lines with an empty one between: B stands two line heights below A
    g.StampTextLines = "H||H";
    select(v, QRectF(100, 650, 300, 200));
    const QRect first = inkBounds(v, QRect(100, 650, 300, 60));
    const QRect third = inkBounds(v, QRect(100, 770, 300, 80));
    EXPECT_EQ(third.top() - first.top(), 120);
    EXPECT_EQ(inkIn(v, QRect(100, 720, 300, 40)), 0);

    // centred lines stand about the middle of the area
    g.StampTextLines = "H";
    g.StampCenter = true;
    select(v, QRectF(100, 900, 400, 80));
    const QRect centred = inkBounds(v, QRect(100, 900, 400, 80));
    EXPECT_NEAR(centred.center().x(), 300, 3);

    // replace whitens the area around the letters; overlay leaves the page's black
    g.StampCenter = false;
    for (const bool overlay : {false, true}) {
        SCOPED_TRACE(overlay ? "overlay" : "replace");
        const QRect area(300 + (overlay ? 250 : 0), 1000, 200, 70);
        blacken(v, area);
        g.StampOvl = overlay;
        select(v, QRectF(area));
        EXPECT_DOUBLE_EQ(inkIn(v, area.adjusted(150, 2, -2, -2)), overlay ? 1.0 : 0.0);
    }
}

// A new installation has no stamp font size (0) and no face: the text takes the area's size.
TEST_F(ViewerTest, ATextStampWithoutAFontSizeFillsItsArea)
{
    frmView* v = openViewer(makeDocument("TR000001.TIF", 1));
    g.StampType = "Text";
    g.StampFontName.clear();
    g.StampFontSize = 0;
    g.StampTextLines = "PAID";
    v->StampCommand();
    ASSERT_EQ(v->DrawMode, "Stamp");
    select(v, QRectF(100, 300, 600, 100));
    const QRect one = inkBounds(v, QRect(100, 300, 600, 100));
    EXPECT_GT(one.height(), 40) << one.height();   // capitals of a line about 100 pixels high
    // two lines share the height, one below the other
    g.StampTextLines = "PAID|PAID";
    select(v, QRectF(100, 500, 600, 100));
    const QRect top = inkBounds(v, QRect(100, 500, 600, 50));
    const QRect bottom = inkBounds(v, QRect(100, 550, 600, 50));
    EXPECT_GT(top.height(), 20);
    EXPECT_GT(bottom.height(), 20);
    EXPECT_EQ(frmVTStm::FontDescription("Arial", 0, true, false), "Arial Bold ");
}

TEST_F(ViewerTest, ModeCommandsAskForAToolSettingThatIsNotUsable)
{
    frmView* v = openViewer(makeDocument("TR000001.TIF", 1));
    int opened = 0;

    // the dialog closed with the width still unset: the mode stays
    registerStandIn("frmVTRec", opened);
    g.RectangleWidth = 0;
    v->RectangleCommand();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(v->DrawMode, "");
    registerStandIn("frmVTRec", opened, [] { g.RectangleWidth = 4; });
    v->RectangleCommand();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(v->DrawMode, "Rect");
    EXPECT_EQ(v->imcMain->toolTip(), "Click and drag to create rectangle.");
    v->RectangleCommand();   // usable now: no dialog
    EXPECT_EQ(opened, 2);

    // the real line dialog with no [Draw] keys: width 1 when it closes
    g.LineWidth = 0;
    QTimer::singleShot(0, [] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            EXPECT_EQ(d->objectName(), "frmVTLin");
            EXPECT_EQ(d->windowTitle(), "Line Properties");
            d->close();
        }
    });
    v->LineCommand();
    EXPECT_EQ(g.LineWidth, 1);
    EXPECT_EQ(v->DrawMode, "Line");

    // a stamp setting of the other kind does not count; without one the magnifier takes over
    opened = 0;
    registerStandIn("frmVTStm", opened);
    g.StampType = "Image";
    g.StampTextLines = "PAID";
    g.StampImageFile.clear();
    v->StampCommand();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(v->DrawMode, "");
    EXPECT_EQ(v->imcMain->toolTip(), "Click and drag around the area you want enlarged.");
    // a text stamp chosen in the dialog, then no picture named: the dialog comes a second time
    g.StampTextLines.clear();
    g.StampType = "Text";
    registerStandIn("frmVTStm", opened, [] {
        if (g.StampType == "Text") {
            g.StampType = "Image";   // switched to a picture without naming one
        }
    });
    v->StampCommand();
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(v->DrawMode, "");
    // "Image" in other letters is a text stamp
    g.StampType = "image";
    g.StampTextLines = "PAID";
    v->StampCommand();
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(v->DrawMode, "Stamp");
    EXPECT_EQ(v->imcMain->cursor().pixmap().toImage(), v->ilsMain.value("Text").pixmap().toImage());
}
