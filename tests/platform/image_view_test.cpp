// The image view: fitting, the view rectangle, zooming, and mouse positions in page pixels.
#include "platform/image/image_view.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using img::ImageView;

namespace {

QImage page(int w, int h)
{
    QImage p(w, h, QImage::Format_Mono);
    p.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    p.fill(1);   // black
    return p;
}

} // namespace

// The smaller of the two scales wins: 200/1000 against 400/1000 gives 0.2, which leaves 100 widget
// pixels free above and below the page.
TEST(ImageView, AWholePageIsFittedAndCentred)
{
    ImageView view;
    view.resize(200, 400);
    view.setImage(page(1000, 1000));
    EXPECT_TRUE(view.isWholePage());
    EXPECT_EQ(view.viewRect(), QRectF(0, 0, 1000, 1000));
    // 0.2 widget pixels per page pixel, the page 200 high in the middle of 400.
    EXPECT_EQ(view.mapFromImage({0, 0}), QPointF(0, 100));
    EXPECT_EQ(view.mapToImage({100, 200}), QPointF(500, 500));
    const QImage shown = view.grab().toImage();
    EXPECT_LT(qGray(shown.pixel(100, 200)), 50);    // the black page
    // The point at y = 50 lies in the free strip above the page; it need only be lighter than the
    // page, whatever its colour.
    EXPECT_GT(qGray(shown.pixel(100, 50)), qGray(shown.pixel(100, 200)));
}

TEST(ImageView, APartOfThePageFillsTheViewAndZoomStaysOnThePage)
{
    ImageView view;
    view.resize(300, 300);
    view.setImage(page(1000, 2000));
    view.setViewRect(QRectF(100, 200, 150, 150));
    EXPECT_FALSE(view.isWholePage());
    EXPECT_EQ(view.viewRect(), QRectF(100, 200, 150, 150));
    // 300 widget pixels show 150 page pixels, two for one, so the middle is 100 + 75 and 200 + 75.
    EXPECT_EQ(view.mapToImage({150, 150}), QPointF(175, 275));
    EXPECT_EQ(view.mapToImage({0, 0}), QPointF(100, 200));

    view.zoom(0.5);   // twice the part, about the same centre
    // The centre (175, 275) stays and the side grows from 150 to 300, so the corner moves to (25,
    // 125).
    EXPECT_EQ(view.viewRect(), QRectF(25, 125, 300, 300));
    view.zoom(0.01);
    EXPECT_TRUE(view.isWholePage());
    view.zoom(4);
    // From the whole page the part is a quarter of each side, 1000 x 2000 to 250 x 500: it keeps
    // the page's shape, not the square of the widget.
    EXPECT_EQ(view.viewRect().size(), QSizeF(250, 500));
    view.setViewRect(QRectF(-50, -50, 100, 100));   // clipped to the page
    // The part outside is cut off, not pushed inside, so 50 x 50 is left of 100 x 100.
    EXPECT_EQ(view.viewRect(), QRectF(0, 0, 50, 50));
    view.showWholePage();
    EXPECT_TRUE(view.isWholePage());
}

TEST(ImageView, ADragReportsTheAreaAndPressesTheirButtonInPagePixels)
{
    ImageView view;
    view.resize(500, 500);
    view.setImage(page(1000, 1000));
    view.show();
    QSignalSpy selected(&view, &ImageView::selected);
    QSignalSpy pressed(&view, &ImageView::mousePressed);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 100));
    QTest::mouseMove(&view, QPoint(150, 120));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(150, 120));
    ASSERT_EQ(selected.size(), 1);
    // One widget pixel is two page pixels here: a drag of 100 x 20 from (50, 100) becomes 200 x 40
    // from (100, 200).
    EXPECT_EQ(selected[0][0].toRectF(), QRectF(100, 200, 200, 40));

    QTest::mousePress(&view, Qt::RightButton, {}, QPoint(250, 250));
    // The press that began the drag was reported too, so the right button's press is the second.
    ASSERT_EQ(pressed.size(), 2);
    EXPECT_EQ(pressed[1][0].value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_EQ(pressed[1][2].toPointF(), QPointF(500, 500));
    EXPECT_EQ(selected.size(), 1);

    view.setRubberBandEnabled(false);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(selected.size(), 1);
}
