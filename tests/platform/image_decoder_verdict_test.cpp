// The documents the job tests damage (damaged_documents.h) as the engine reads them, one verdict
// from what the decoders did: a document a decoder lost data of (even when it called that a
// warning) is refused by the whole-document check every job makes and by a fax, naming why, and
// nothing is written; its sound twin, and every sound file in a form a stricter reader would
// refuse, reads whole, each page the page libtiff or pdftoppm draws of it, and takes an appended
// page after which it still reads whole.
#include "platform/image/document_check.h"
#include "platform/image/fax_document.h"
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"
#include "tests/support/damaged_documents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

using damaged::Fault;
using namespace img;

namespace {

// Each page of the TIFF file as libtiff draws it, in grey.
QList<QImage> libtiffPages(const QString& path)
{
    QList<QImage> pages;
    TIFFSetWarningHandler(nullptr);   // what it says of the quirky files is no failure
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return pages;
    do {
        uint32_t w = 0, h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        QImage page(int(w), int(h), QImage::Format_RGB32);
        auto* raster = reinterpret_cast<uint32_t*>(page.bits());
        if (TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_TOPLEFT, 0) != 1)
            break;
        for (qsizetype i = 0; i < qsizetype(w) * h; ++i)
            raster[i] = qRgb(int(TIFFGetR(raster[i])), int(TIFFGetG(raster[i])), int(TIFFGetB(raster[i])));
        pages << page.convertToFormat(QImage::Format_Grayscale8);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

// Each page of the PDF file as pdftoppm draws it at 100 dpi, in grey.
QList<QImage> pdftoppmPages(const QString& path, const QString& folder)
{
    const QString prefix = folder + "/drawn";
    EXPECT_EQ(samples::runTool("pdftoppm", {"-r", "100", "-gray", path, prefix}).exitCode, 0);
    QList<QImage> pages;
    QStringList files = QDir(folder).entryList({"drawn-*.pgm"}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        pages << QImage(folder + "/" + file).convertToFormat(QImage::Format_Grayscale8);
        QFile::remove(folder + "/" + file);
    }
    return pages;
}

QList<QImage> toolPages(const QString& path, bool pdf, const QString& folder)
{
    return pdf ? pdftoppmPages(path, folder) : libtiffPages(path);
}

// Each page as the engine reads it, in grey; fewer when a page cannot be read.
QList<QImage> enginePages(const QString& path)
{
    QList<QImage> pages;
    ImageDocument doc;
    doc.setPdfResolution(100);
    if (!doc.open(path).ok())
        return pages;
    for (int n = 0; n < doc.pageCount(); ++n) {
        if (n > 0 && !doc.setPageNumber(n).ok())
            break;
        pages << doc.image().convertToFormat(QImage::Format_Grayscale8);
    }
    return pages;
}

// Whether the page shows pixels dark (or light) near (x, y): within a pixel, as two renderers
// place an edge.
bool near(const QImage& page, int x, int y, bool dark)
{
    for (int j = std::max(0, y - 1); j <= std::min(page.height() - 1, y + 1); ++j)
        for (int i = std::max(0, x - 1); i <= std::min(page.width() - 1, x + 1); ++i)
            if ((page.constScanLine(j)[i] < 128) == dark)
                return true;
    return false;
}

// The share of pixels one page shows dark or light where the other shows nothing of the kind
// within a pixel.
double differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1;
    qint64 differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool dark = a.constScanLine(y)[x] < 128;
            differ += !near(b, x, y, dark) || !near(a, x, y, b.constScanLine(y)[x] < 128);
        }
    return double(differ) / (double(a.width()) * a.height());
}

// The engine's pages are the tool's, page for page.
void expectPagesAsTheToolDraws(const QString& path, bool pdf, const QString& folder, int pages)
{
    const QList<QImage> engine = enginePages(path), tool = toolPages(path, pdf, folder);
    ASSERT_EQ(engine.size(), pages);
    ASSERT_EQ(tool.size(), pages);
    for (int n = 0; n < pages; ++n)
        EXPECT_LT(differing(engine[n], tool[n]), 0.005) << "page " << n + 1 << ": " << engine[n].width() << " x "
                                                        << engine[n].height() << " against " << tool[n].width() << " x "
                                                        << tool[n].height();
}

} // namespace

TEST(DecoderVerdict, ADocumentADecoderLostDataOfIsRefusedAndASoundOneReadsAsTheToolsDrawIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const damaged::Kind& kind : damaged::kinds()) {
        if (kind.fault == Fault::Sparse3GB)
            continue;   // its pages are the grey TIFF's; the job tests send it
        SCOPED_TRACE(kind.name);
        const bool pdf = QString(kind.extension) == "PDF";
        const QString sound = dir.filePath(damaged::storedName(1, kind.fault));
        const QString file = dir.filePath(damaged::storedName(2, kind.fault)), fax = dir.filePath("fax.tif");
        ASSERT_TRUE(damaged::writeSound(kind.fault, sound));
        ASSERT_TRUE(damaged::write(kind.fault, file));

        EXPECT_TRUE(checkDocument(sound).ok()) << checkDocument(sound).text.toStdString();
        expectPagesAsTheToolDraws(sound, pdf, dir.path(), kind.soundPages);

        QFile::remove(fax);
        const Status checked = checkDocument(file), faxed = writeFaxDocument({file}, fax);
        if (kind.sound) {
            EXPECT_TRUE(checked.ok()) << checked.text.toStdString();
            EXPECT_TRUE(faxed.ok()) << faxed.text.toStdString();
            expectPagesAsTheToolDraws(file, pdf, dir.path(), kind.soundPages);
            // A page appended to it: the document reads whole, the new page last.
            ImageDocument page;
            page.setImage(samples::textPage(100, 7), 100, 100);
            page.setAppendImage(true);
            ASSERT_TRUE(page.saveAs(file).ok());
            EXPECT_TRUE(checkDocument(file).ok()) << checkDocument(file).text.toStdString();
            const QList<QImage> pages = enginePages(file);
            ASSERT_EQ(pages.size(), kind.soundPages + 1);
            EXPECT_LT(differing(pages.last(), samples::textPage(100, 7).convertToFormat(QImage::Format_Grayscale8)), 0.005);
            continue;
        }
        EXPECT_FALSE(checked.ok());
        EXPECT_TRUE(checked.text.contains("damaged") || checked.text.contains("cannot read part of it")
                    || checked.text.contains("Not a readable PDF file") || checked.text.contains("Neither a TIFF nor a PDF"))
            << checked.text.toStdString();
        EXPECT_FALSE(faxed.ok());
        EXPECT_TRUE(faxed.text.contains(file)) << faxed.text.toStdString();
        EXPECT_FALSE(QFile::exists(fax));
    }
}
