// Pages made smaller for the screen.

#include "platform/image/page_scaling.h"

#include <QPainter>
#include <gtest/gtest.h>

TEST(PageScaling, ABiLevelPageBecomesTheShareOfBlackInEachArea)
{
    // 100 x 60 white with the left half of the top 30 rows black, and one black column at x = 99
    QImage page(100, 60, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter(&page).fillRect(0, 0, 50, 30, Qt::black);
    for (int y = 0; y < 60; ++y)
        page.setPixel(99, y, qRgb(0, 0, 0));
    const QImage mono = page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);

    // both bit orders, and a table that says 0 is black as well as one that says 1 is
    QImage inverted = mono.copy();
    inverted.invertPixels();
    inverted.setColorTable({mono.color(1), mono.color(0)});
    for (const QImage& source : {mono, mono.convertToFormat(QImage::Format_MonoLSB), inverted}) {
        const QImage small = img::scaledForScreen(source, QSize(10, 6));
        ASSERT_EQ(small.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(small.size(), QSize(10, 6));
        EXPECT_EQ(qGray(small.pixel(0, 0)), 0);        // all black
        EXPECT_EQ(qGray(small.pixel(5, 0)), 255);      // all white
        EXPECT_EQ(qGray(small.pixel(0, 5)), 255);
        EXPECT_EQ(qGray(small.pixel(9, 5)), 229);      // one column of ten black: 255 - 26
    }
    // pages that are not bi-level, or larger results, are scaled as Qt scales them
    EXPECT_EQ(img::scaledForScreen(page, QSize(10, 6)).format(), page.scaled(10, 6).format());
    EXPECT_EQ(img::scaledForScreen(mono, QSize(200, 120)).size(), QSize(200, 120));
}
