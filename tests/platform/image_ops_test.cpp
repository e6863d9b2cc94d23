// Page operations of the image engine: colours, turning, straightening, sizes, drawing, printing.
#include "platform/image/fax_document.h"
#include "platform/image/image_document.h"
#include "platform/image/page_canvas.h"
#include "tests/platform/image_samples.h"
#include "tests/support/hostile_files.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace img;

namespace {

// A small bi-level page with a black block in its upper left quarter.
QImage blockPage(int w = 120, int h = 80)
{
    QImage page(w, h, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    for (int y = 5; y < 25; ++y)
        for (int x = 10; x < 40; ++x)
            page.setPixel(x, y, 1);
    return page;
}

} // namespace

TEST(ImageOps, ColourCountAndReductionToTwoColours)
{
    ImageDocument doc;
    EXPECT_EQ(doc.imageColors(), 0);
    EXPECT_EQ(doc.reduceToBiLevel().failure, Failure::NoImage);

    // Grey text on a light grey ground, and dark blue text on yellow: the text is black after.
    QImage grey = samples::greyTextPage(100, 7);
    const QImage expected = samples::textPage(100, 7);
    for (int y = 0; y < grey.height(); ++y) {
        uchar* row = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            row[x] = row[x] < 128 ? 60 : 200;
    }
    QImage colour(grey.size(), QImage::Format_RGB32);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            colour.setPixel(x, y, grey.constScanLine(y)[x] < 128 ? qRgb(20, 20, 120) : qRgb(250, 240, 90));

    const struct {
        QImage page;
        int colours;
    } cases[] = {{grey, 256}, {colour, 16777216}, {grey.convertToFormat(QImage::Format_Indexed8), 256}};
    for (const auto& c : cases) {
        doc.setImage(c.page, 100, 100);
        EXPECT_LE(doc.imageColors(), c.colours);
        EXPECT_GT(doc.imageColors(), 2);
        ASSERT_TRUE(doc.reduceToBiLevel().ok());
        EXPECT_EQ(doc.imageColors(), 2);
        EXPECT_EQ(doc.image().format(), QImage::Format_Mono);
        EXPECT_TRUE(samples::samePixels(doc.image(), expected));
        EXPECT_DOUBLE_EQ(doc.xResolution(), 100);
    }
    // A page that has two colours already is left as it is.
    const QImage mono = blockPage();
    doc.setImage(mono);
    ASSERT_TRUE(doc.reduceToBiLevel().ok());
    EXPECT_EQ(doc.image().cacheKey(), mono.cacheKey());
}

// Each colour becomes the nearer of black and white by how dark it looks: red stamps and
// signatures stay black, on the page and on the fax, as do green and blue; pale colours go white.
TEST(ImageOps, AColourBecomesTheNearerOfBlackAndWhiteByItsLuminance)
{
    const struct {
        QRgb colour;
        bool black;
    } cases[] = {{qRgb(255, 0, 0), true},    {qRgb(220, 20, 60), true},   {qRgb(0, 128, 0), true},
                 {qRgb(0, 0, 255), true},    {qRgb(120, 120, 120), true}, {qRgb(255, 255, 0), false},
                 {qRgb(255, 200, 200), false}, {qRgb(0, 255, 255), false}, {qRgb(140, 140, 140), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QColor(c.colour).name().toStdString());
        QImage page(1728, 200, QImage::Format_RGB32);
        page.fill(c.colour);
        ImageDocument doc;
        doc.setImage(page, 200, 200);
        ASSERT_TRUE(doc.reduceToBiLevel().ok());
        EXPECT_EQ(qGray(doc.image().pixel(864, 100)) < 128, c.black);
        const QImage fax = img::faxPage(page, 200, 200);
        ASSERT_FALSE(fax.isNull());
        EXPECT_EQ(qGray(fax.pixel(864, fax.height() / 2)) < 128, c.black);
    }
}

// A PDF page in colour faxes as the reduction makes it, whatever way the colour is given (a fill,
// an image, a colour space with its own profile), at the fax's width whatever the page's width.
TEST(ImageOps, APdfPageInColourFaxesByItsLuminanceAtTheFaxWidth)
{
    QFile profileFile("/usr/share/color/icc/ghostscript/srgb.icc");
    const QByteArray profile = profileFile.open(QIODevice::ReadOnly) ? profileFile.readAll() : QByteArray();
    QTemporaryDir dir;
    const struct {
        QRgb colour;
        bool black;
    } colours[] = {{qRgb(255, 0, 0), true}, {qRgb(0, 0, 255), true}, {qRgb(255, 255, 0), false}, {qRgb(255, 200, 200), false}};
    enum class Way { Fill, Image, Profile };
    const struct {
        const char* name;
        double wide;   // the page's width in points
        Way way;
    } kinds[] = {{"a fill on a letter page", 612, Way::Fill}, {"an image on an A4 page", 595, Way::Image},
                 {"a fill in a colour space with a profile on a wide page", 792, Way::Profile}};
    for (const auto& k : kinds) {
        if (k.way == Way::Profile && profile.isEmpty())
            continue;   // no sRGB profile on this machine
        for (const auto& c : colours) {
            SCOPED_TRACE(std::string(k.name) + " " + QColor(c.colour).name().toStdString());
            const QByteArray rgb = QByteArray::number(qRed(c.colour) / 255.0) + " " + QByteArray::number(qGreen(c.colour) / 255.0)
                                   + " " + QByteArray::number(qBlue(c.colour) / 255.0);
            const QByteArray wide = QByteArray::number(k.wide);
            QByteArray content = k.way == Way::Image ? "q " + wide + " 0 0 792 0 0 cm /Im1 Do Q"
                                 : k.way == Way::Profile ? "/CS0 cs " + rgb + " sc 0 0 " + wide + " 792 re f"
                                                         : rgb + " rg 0 0 " + wide + " 792 re f";
            QByteArray pixels;
            for (int i = 0; i < 4; ++i)
                pixels += char(qRed(c.colour)) + QByteArray(1, char(qGreen(c.colour))) + QByteArray(1, char(qBlue(c.colour)));
            const QString path = dir.filePath("colour.pdf");
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(hostile::pdfFile(
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + wide + " 792] /Resources << /XObject << /Im1 5 0 R >> "
                 "/ColorSpace << /CS0 [/ICCBased 6 0 R] >> >> /Contents 4 0 R >>",
                 hostile::pdfStream("", content),
                 hostile::pdfStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                    "/BitsPerComponent 8", pixels),
                 hostile::pdfStream("/N 3", profile.isEmpty() ? QByteArray("none") : profile)}));
            out.close();
            const QString fax = dir.filePath("colour.fax");
            ASSERT_TRUE(writeFaxDocument({path}, fax).ok());
            ImageDocument back;
            ASSERT_TRUE(back.open(fax).ok());
            EXPECT_EQ(back.width(), kFaxWidth);
            // The page's height in the fax's rows: 792 points at the fax's resolution for the width.
            EXPECT_NEAR(back.height(), 792.0 / k.wide * kFaxWidth * kFaxYDpi / kFaxXDpi, 1.5);
            EXPECT_EQ(samples::darkPixels(back.image(), QRect(800, 1000, 100, 100)) == 10000, c.black);
            EXPECT_EQ(samples::darkPixels(back.image(), QRect(800, 1000, 100, 100)) == 0, !c.black);
        }
    }
}

// A page too narrow to be drawn at the fax's width within the largest resolution (a label, a
// strip) is faxed all the same, at the fax's width and in its proportions, upright or turned.
TEST(ImageOps, ANarrowPdfPageFaxesAtTheFaxWidthInItsProportions)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray box;       // the page's box and turn
        QByteArray content;   // a block in its upper left quarter as it is shown
        double wide, high;    // the page as shown, in points
    } cases[] = {
        {"40 x 200 pt", "/MediaBox [0 0 40 200]", "0 g 0 100 20 100 re f", 40, 200},
        {"700 x 50 pt turned a quarter", "/MediaBox [0 0 700 50] /Rotate 90", "0 g 0 0 350 25 re f", 50, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("narrow.pdf"), fax = dir.filePath("narrow.fax");
        samples::writeFile(path, hostile::pdfFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                   "<< /Type /Page /Parent 2 0 R " + c.box + " /Contents 4 0 R >>",
                                                   hostile::pdfStream("", c.content)}));
        const Status faxed = writeFaxDocument({path}, fax);
        ASSERT_TRUE(faxed.ok()) << faxed.text.toStdString();
        ImageDocument back;
        ASSERT_TRUE(back.open(fax).ok());
        EXPECT_EQ(back.width(), kFaxWidth);
        // Within the rounding of the page drawn at a lower resolution.
        const double rows = c.high / c.wide * kFaxWidth * kFaxYDpi / kFaxXDpi;
        EXPECT_NEAR(back.height(), rows, rows / 200);
        const int w = back.width(), h = back.height();
        EXPECT_GT(samples::darkPixels(back.image(), QRect(w / 8, h / 8, w / 4, h / 4)), qint64(w / 4) * (h / 4) * 95 / 100);
        EXPECT_EQ(samples::darkPixels(back.image(), QRect(w * 5 / 8, h * 5 / 8, w / 4, h / 4)), 0);
    }
}

TEST(ImageOps, QuarterTurnsAreExactAndAnglesAreTakenModuloAFullTurn)
{
    const QImage page = blockPage();
    const struct {
        int hundredths;
        int qtDegrees;   // the same turn for QTransform (clockwise positive on screen)
    } cases[] = {{9000, -90}, {18000, 180}, {27000, 90}, {63000, 90}, {-9000, 90}, {45000, -90}, {36000, 0}};
    for (const auto& c : cases) {
        ImageDocument doc;
        doc.setImage(page, 200, 300);
        ASSERT_TRUE(doc.rotate(c.hundredths).ok());
        const QImage expected = page.transformed(QTransform().rotate(c.qtDegrees));
        EXPECT_TRUE(samples::samePixels(doc.image(), expected)) << c.hundredths;
        const bool sideways = (c.qtDegrees / 90) % 2 != 0;
        EXPECT_DOUBLE_EQ(doc.xResolution(), sideways ? 300 : 200) << c.hundredths;
        EXPECT_EQ(doc.imageColors(), 2);
    }
}

TEST(ImageOps, OtherAnglesEnlargeThePageAndFillTheCorners)
{
    for (const QColor fill : {QColor(Qt::white), QColor(250, 250, 250), QColor(Qt::black)}) {
        ImageDocument doc;
        doc.setImage(blockPage(200, 100));
        ASSERT_TRUE(doc.rotate(4500, fill).ok());
        EXPECT_NEAR(doc.width(), 213, 3);   // (200 + 100) / sqrt(2)
        EXPECT_NEAR(doc.height(), 213, 3);
        EXPECT_EQ(doc.imageColors(), 2);
        const bool corner = samples::darkPixels(doc.image(), QRect(0, 0, 3, 3)) > 0;
        EXPECT_EQ(corner, fill == Qt::black);
    }
}

TEST(ImageOps, DeskewStraightensATurnedPage)
{
    ImageDocument doc;
    doc.setImage(samples::textPage(150, 8, {8.5, 11}, 2.0), 150, 150);
    double found = 0;
    ASSERT_TRUE(doc.deskew(&found).ok());
    EXPECT_NEAR(found, 2.0, 0.3);
    EXPECT_EQ(doc.imageColors(), 2);
    double left = 0;
    ASSERT_TRUE(doc.deskew(&left).ok());
    EXPECT_NEAR(left, 0.0, 0.2);
}

TEST(ImageOps, ScaleCropInvertAndNewImages)
{
    ImageDocument doc;
    doc.setImage(blockPage(), 200, 200);
    ASSERT_TRUE(doc.scale(60, 40).ok());
    EXPECT_EQ(doc.image().size(), QSize(60, 40));
    EXPECT_EQ(doc.imageColors(), 2);
    EXPECT_NEAR(double(samples::darkPixels(doc.image())), 150, 30);   // the block is a quarter of its size
    EXPECT_EQ(doc.scale(0, 10).failure, Failure::InvalidValue);

    doc.setImage(blockPage());
    ASSERT_TRUE(doc.crop(QRect(0, 0, 120, 15)).ok());
    EXPECT_EQ(doc.image().size(), QSize(120, 15));
    EXPECT_EQ(samples::darkPixels(doc.image()), 300);
    EXPECT_EQ(doc.crop(QRect(500, 500, 5, 5)).failure, Failure::InvalidValue);

    ASSERT_TRUE(doc.invert().ok());
    EXPECT_EQ(samples::darkPixels(doc.image()), 120 * 15 - 300);

    const struct {
        ImageKind kind;
        int colours;
    } kinds[] = {{ImageKind::BiLevel, 2}, {ImageKind::Grey, 256}, {ImageKind::Colour, 16777216}};
    for (const auto& k : kinds) {
        ASSERT_TRUE(doc.newImage(30, 20, k.kind, 300).ok());
        EXPECT_EQ(doc.image().size(), QSize(30, 20));
        EXPECT_EQ(doc.imageColors(), k.colours);
        EXPECT_EQ(samples::darkPixels(doc.image()), 0);
        EXPECT_DOUBLE_EQ(doc.yResolution(), 300);
    }
}

TEST(ImageOps, PaletteEntriesSayWhichBitIsBlack)
{
    ImageDocument doc;
    doc.setImage(blockPage());
    EXPECT_EQ(doc.paletteColor(0), QColor(Qt::white));
    EXPECT_EQ(doc.paletteColor(1), QColor(Qt::black));
    EXPECT_FALSE(doc.paletteColor(2).isValid());
    // Inverting the bits and swapping the entries leaves the page looking as it did.
    const QImage before = doc.image();
    ASSERT_TRUE(doc.invert().ok());
    ASSERT_TRUE(doc.setPaletteColor(0, Qt::black).ok());
    ASSERT_TRUE(doc.setPaletteColor(1, Qt::white).ok());
    EXPECT_TRUE(samples::samePixels(doc.image(), before));
    EXPECT_EQ(doc.setPaletteColor(2, Qt::white).failure, Failure::InvalidValue);

    // Saved and loaded again, black is still black.
    QTemporaryDir dir;
    ASSERT_TRUE(doc.saveAs(dir.filePath("p.tif")).ok());
    ImageDocument back;
    ASSERT_TRUE(back.open(dir.filePath("p.tif")).ok());
    EXPECT_TRUE(samples::samePixels(back.image(), before));
}

TEST(ImageOps, DrawingOnABiLevelPageKeepsItBiLevel)
{
    ImageDocument doc;
    doc.setImage(blockPage(), 200, 200);
    {
        PageCanvas canvas(doc);
        QPainter* p = canvas.painter();
        ASSERT_TRUE(p);
        p->setPen(QPen(Qt::black, 3));
        p->drawLine(60, 60, 110, 60);
        p->fillRect(QRect(10, 5, 10, 10), Qt::white);
        // An image ORed onto the page: white wins over black, as raster OR on colours does.
        QImage stamp(20, 10, QImage::Format_Grayscale8);
        stamp.fill(255);
        p->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        p->drawImage(QPoint(30, 5), stamp);
    }
    EXPECT_EQ(doc.image().format(), QImage::Format_Mono);
    EXPECT_EQ(doc.imageColors(), 2);
    EXPECT_EQ(samples::darkPixels(doc.image(), QRect(60, 59, 51, 3)), 51 * 3);
    EXPECT_EQ(samples::darkPixels(doc.image(), QRect(10, 5, 10, 10)), 0);
    EXPECT_EQ(samples::darkPixels(doc.image(), QRect(30, 5, 10, 10)), 0);
    EXPECT_EQ(samples::darkPixels(doc.image(), QRect(20, 5, 10, 20)), 200);

    // The drawing is in the saved page.
    QTemporaryDir dir;
    ASSERT_TRUE(doc.saveAs(dir.filePath("d.pdf")).ok());
    ImageDocument back;
    ASSERT_TRUE(back.open(dir.filePath("d.pdf")).ok());
    EXPECT_TRUE(samples::samePixels(back.image(), doc.image()));

    ImageDocument empty;
    PageCanvas none(empty);
    EXPECT_EQ(none.painter(), nullptr);
}

TEST(ImageOps, CopyingAnImageAndPrintingItIntoARectangle)
{
    ImageDocument source, target;
    source.setImage(blockPage(), 300, 300);
    target.copyFrom(source);
    EXPECT_TRUE(samples::samePixels(target.image(), source.image()));
    EXPECT_DOUBLE_EQ(target.xResolution(), 300);

    // The page fills the rectangle it is printed into, stretched to it.
    QImage sheet(500, 500, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    target.render(p, QRectF(100, 100, 240, 160));
    p.end();
    EXPECT_EQ(samples::darkPixels(sheet, QRect(0, 0, 500, 100)), 0);
    EXPECT_NEAR(double(samples::darkPixels(sheet, QRect(120, 110, 60, 40))), 2400, 200);   // the block, doubled
    EXPECT_EQ(samples::darkPixels(sheet, QRect(200, 160, 140, 100)), 0);
}
