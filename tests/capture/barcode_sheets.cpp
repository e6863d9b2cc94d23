/*
 * Draws the test pages and writes them to disk. Both page builders paint on a grey canvas and hand
 * it to toPage, which turns it into a black and white page. The stack writer then appends finished
 * pages to one file, with one save for each page.
 */
#include "tests/capture/barcode_sheets.h"
#include "platform/image/image_document.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QFile>
#include <QPainter>

namespace {

QImage barcodeImage(const QString& value, Symbology symbology)
{
    ZXing::MultiFormatWriter writer(symbology == Symbology::Code128 ? ZXing::BarcodeFormat::Code128
                                                                     : ZXing::BarcodeFormat::Code39);
    writer.setMargin(20);
    const ZXing::BitMatrix bits = writer.encode(value.toStdWString(), 600, 160);
    // The size comes from the returned matrix, not from the 600 by 160 asked for.
    QImage image(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            image.setPixel(x, y, bits.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

QImage toPage(const QImage& grey)
{
    // Thresholding decides each pixel by itself, so bar edges stay sharp. 7874 dots per metre are
    // 200 dpi.
    QImage page = grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    page.setDotsPerMeterX(7874);
    page.setDotsPerMeterY(7874);
    return page;
}

} // namespace

QImage separatorSheet(const QStringList& values, Symbology symbology, bool sideBySide)
{
    QImage grey(1700, 2200, QImage::Format_Grayscale8);
    grey.fill(Qt::white);
    QPainter painter(&grey);
    for (int i = 0; i < values.size(); ++i) {
        const int line = sideBySide ? i / 2 : i;
        const int left = sideBySide && i % 2 ? 900 : 100;
        painter.drawImage(left, 150 + line * 400, barcodeImage(values[i], symbology));
    }
    painter.end();
    return toPage(grey);
}

QImage contentPage(int mark)
{
    QImage grey(1700, 2200 + mark, QImage::Format_Grayscale8);
    grey.fill(Qt::white);
    QPainter painter(&grey);
    for (int i = 0; i < 6; ++i)
        painter.fillRect(200, 200 + i * 250, 900 + 40 * i, 30, Qt::black);
    painter.end();
    return toPage(grey);
}

bool writeStack(const QString& path, const QList<QImage>& pages)
{
    // Pages are appended, so an old file's pages would otherwise stay in front.
    QFile::remove(path);
    img::ImageDocument doc;
    for (const QImage& page : pages) {
        doc.setImage(page);
        doc.setAppendImage(true);
        if (!doc.saveAs(path))
            return false;
    }
    return true;
}
