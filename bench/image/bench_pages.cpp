#include "bench/image/bench_pages.h"
#include "platform/image/image_document.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "image benchmark: %s\n", qPrintable(what));
    std::exit(1);
}

void saveDocument(const QString& path, int pages)
{
    img::ImageDocument doc;
    img::ImageAttributes fields;
    fields.add("KEYWORDS", "H1 H2\tP1\tPO1\tVendor\tMaker");
    fields.add("TIFF_TAG_8761", "H1 H2");
    for (int i = 0; i < pages; ++i) {
        doc.setImage(textPage(300, i), 300, 300);
        doc.setAppendImage(i > 0);
        if (!doc.saveAs(path, i == 0 ? &fields : nullptr).ok())
            fail("cannot write " + path);
    }
}

} // namespace

QImage textPage(int dpi, int seed, double turnDegrees)
{
    return greyTextPage(dpi, seed, turnDegrees, 11 * dpi).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

QImage greyTextPage(int dpi, int seed, double turnDegrees, int rows)
{
    QImage page(int(8.5 * dpi), rows, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    p.translate(page.width() / 2.0, page.height() / 2.0);
    p.rotate(turnDegrees);
    p.translate(-page.width() / 2.0, -page.height() / 2.0);
    QFont font("DejaVu Sans");
    font.setPixelSize(dpi * 10 / 72);
    p.setFont(font);
    p.setPen(Qt::black);
    QRandomGenerator rng{quint32(seed)};
    static const char* words[] = {"heat", "lot", "steel", "certificate", "order", "tensile", "yield", "grade", "mill",
                                  "test", "report", "chemistry", "carbon", "batch", "quantity", "Cr", "Ni", "Mo"};
    for (int y = dpi; y < page.height() - dpi; y += font.pixelSize() * 3 / 2) {
        QString line;
        while (line.size() < 80)
            line += QString(words[rng.bounded(int(std::size(words)))]) + " " + QString::number(rng.bounded(10000)) + " ";
        p.drawText(dpi, y, line);
    }
    p.end();
    return page;
}

const Material& material()
{
    static Material* m = [] {
        auto* out = new Material;
        if (!out->dir.isValid())
            fail("no temporary folder");
        out->page = textPage(300, 1000);
        out->skewed = textPage(300, 1001, 2.0);
        out->pageG4Tif = out->file("page.tif");
        out->pageRawTif = out->file("page-raw.tif");
        img::ImageDocument doc;
        doc.setImage(out->page, 300, 300);
        if (!doc.saveAs(out->pageG4Tif).ok() || !run("tiffcp", {"-c", "none", out->pageG4Tif, out->pageRawTif}))
            fail("cannot make the one-page files");
        out->doc2Tif = out->file("doc2.tif");
        out->doc50Tif = out->file("doc50.tif");
        saveDocument(out->doc2Tif, 2);
        saveDocument(out->doc50Tif, 50);
        out->doc2Pdf = out->file("doc2.pdf");
        out->doc50Pdf = out->file("doc50.pdf");
        if (!img::copyDocument(out->doc2Tif, out->doc2Pdf).ok() || !img::copyDocument(out->doc50Tif, out->doc50Pdf).ok())
            fail("cannot make the PDF documents");

        out->textPdf = out->file("text.pdf");
        QPdfWriter writer(out->textPdf);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setResolution(300);
        QPainter p(&writer);
        QFont font("DejaVu Sans");
        font.setPixelSize(42);
        p.setFont(font);
        QRandomGenerator rng{7};
        for (int y = 200; y < 3000; y += 63)
            p.drawText(150, y, QString("Certificate %1 of heat %2, tensile %3 yield %4 grade A%5 mill test report")
                                   .arg(rng.bounded(10000)).arg(rng.bounded(10000)).arg(rng.bounded(900))
                                   .arg(rng.bounded(900)).arg(rng.bounded(99)));
        p.end();
        return out;
    }();
    return *m;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());   // tiffcp warns of the private tags
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace bench
