// A PDF page drawn bi-level is the page drawn in colour and reduced (black below the middle
// grey), whatever it draws: a page of nothing but black and white as much as one with grey or
// colour, drawn fine or coarse.
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"
#include "tests/support/hostile_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poppler/qt6/poppler-qt6.h>

#include <memory>

using namespace img;

TEST(ImagePdfBiLevel, APageDrawnBiLevelIsThePageDrawnInColourAndReduced)
{
    // Black at each corner and along each side, text, white drawn over black, the device colour
    // spaces and a plain graphics state; the crop box makes the page no whole number of 32
    // pixels wide, so that its last column, its last rows and the padding after them all show.
    // Drawn coarse too, where a line is no wider than a pixel and the edges of shapes and glyphs
    // fall inside pixels.
    const QByteArray blackAndWhite =
        "0 g 35 25 20 20 re f 320 25 20 20 re f 35 420 20 20 re f 320 420 20 20 re f "
        "0.7 w 40 30 m 330.6 430.6 l S /G0 gs /Cs cs 0 0 0 scn 100 100 120 80 re f 1 1 1 rg 110 110 30 20 re f "
        "0 0 0 1 k 150 300 60 4 re f 0 0 0 0 K 2 w 150 300 m 210 304 l S "
        "BT /F1 14 Tf 60 380 Td (Quick brown fox 0123) Tj 3 Tr 0 -20 Td (unseen) Tj 0 Tr 0 -20 Td (jumps) Tj ET";
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"black and white", blackAndWhite},
        {"with grey", "0.3 g 200 200 100 100 re f 0.6 g 220 150 40 40 re f " + blackAndWhite},
        {"with colour", "1 0 0 rg 200 200 100 100 re f " + blackAndWhite},
    };
    QTemporaryDir dir;
    for (const auto& c : cases)
    for (const int dpi : {200, 72}) {
        const QString path = dir.filePath(QString("TR%1.PDF").arg(&c - cases, 6, 10, QChar('0')));
        samples::writeFile(path, hostile::pdfFile({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 380 480] /CropBox [40.3 30.2 330.9 431.1] /Contents 4 0 R "
            "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
            "/ExtGState << /G0 << /CA 1 /ca 1 /BM /Normal /SMask /None /LW 1 >> >> /ColorSpace << /Cs /DeviceRGB >> >> >>",
            hostile::pdfStream("", c.content),
        }));
        ImageDocument doc;
        doc.setPdfBiLevel(true);
        doc.setPdfResolution(dpi);
        ASSERT_TRUE(doc.open(path).ok()) << c.name << " at " << dpi;
        const QImage ours = doc.image();

        std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(path);
        ASSERT_TRUE(pdf) << c.name << " at " << dpi;
        const QImage colour = pdf->page(0)->renderToImage(dpi, dpi).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(ours.size(), colour.size()) << c.name << " at " << dpi;
        ASSERT_EQ(ours.width() % 32 == 0, false) << c.name << " at " << dpi;
        qint64 differ = 0, black = 0;
        for (int y = 0; y < colour.height(); ++y)
            for (int x = 0; x < colour.width(); ++x) {
                const QRgb p = colour.pixel(x, y);
                const bool dark = (qRed(p) * 77 + qGreen(p) * 151 + qBlue(p) * 28) / 256 < 128;
                black += dark;
                differ += dark != (qGray(ours.pixel(x, y)) < 128);
            }
        EXPECT_EQ(differ, 0) << c.name << " at " << dpi;
        EXPECT_GT(black, 1000) << c.name << " at " << dpi;
        // The squares at the corners reach past the crop box: the last row and column are black.
        EXPECT_LT(qGray(ours.pixel(ours.width() - 1, ours.height() - 1)), 128) << c.name << " at " << dpi;
    }
}
