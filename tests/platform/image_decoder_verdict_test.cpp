// The documents the job tests damage (damaged_documents.h) as the engine reads them, one verdict
// from what the decoders did: a document a decoder lost data of (even when it called that a
// warning) is refused by the whole-document check every job makes and by a fax, naming why, and
// nothing is written; its sound twin, and every sound file in a form a stricter reader would
// refuse, reads whole, each page the page libtiff or pdftoppm draws of it, and takes an appended
// page after which it still reads whole. libtiff itself draws every sound quirky TIFF pixel for
// pixel as its plain twin, and the damaged page of a damaged TIFF not as the sound one: what the
// verdict hears is what happened to the rows. The same holds for each coding and layout beside
// the ones the job tests damage.
#include "platform/image/document_check.h"
#include "platform/image/fax_document.h"
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"
#include "tests/support/damaged_documents.h"
#include "tests/support/damaged_parts.h"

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
    TIFFSetWarningHandler(nullptr);   // what it says is no failure: the pixels are compared
    TIFFSetErrorHandler(nullptr);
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
            if (!pdf) {
                EXPECT_TRUE(libtiffPages(file) == libtiffPages(sound)) << "libtiff draws it as its plain twin";
            }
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
        if (kind.laterPage) {
            // libtiff draws the pages before the damage as the sound document's, and the damaged
            // one otherwise or not at all.
            const QList<QImage> drawn = libtiffPages(file), whole = libtiffPages(sound);
            ASSERT_FALSE(drawn.isEmpty());
            EXPECT_TRUE(drawn[0] == whole[0]);
            EXPECT_TRUE(drawn.size() < 2 || drawn[1] != whole[1]);
        }
    }
}

namespace {

// The TIFF written again by tiffcp with `arguments` (a coding, a layout).
QByteArray copiedBy(const QByteArray& tiff, QStringList arguments, const QString& folder)
{
    const QString in = folder + "/copy-in.tif", out = folder + "/copy-out.tif";
    samples::writeFile(in, tiff);
    QFile::remove(out);
    EXPECT_EQ(samples::runTool("tiffcp", arguments << in << out).exitCode, 0);
    return samples::readFile(out);
}

// The TIFF with the byte count of page `page`'s strip or tile `index` cut to a third.
QByteArray cutToAThird(QByteArray tiff, int page, quint16 counts, quint32 index)
{
    const quint32 dir = damaged::parts::directories(tiff).value(page);
    damaged::parts::setArrayValue(tiff, dir, counts, index, damaged::parts::arrayValue(tiff, dir, counts, index) / 3);
    return tiff;
}

} // namespace

TEST(DecoderVerdict, EachCodingAndLayoutCutIsRefusedAndWholeReadsAsTheToolsDrawIt)
{
    using namespace damaged::parts;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    QList<QImage> pages;
    for (int seed = 1; seed <= 6; ++seed)
        pages << reportPage(seed, false);
    const QByteArray g4 = tiffOf(pages.mid(0, 3), {COMPRESSION_CCITTFAX4, true});
    const QByteArray g4Six = tiffOf(pages, {COMPRESSION_CCITTFAX4, true});
    const QByteArray jpeg = tiffOf(pages.mid(0, 3), {COMPRESSION_JPEG, false, 64});

    // A JPEG strip of page 2 with two bytes before its scan's marker, moved to the end of the file.
    QByteArray padded = jpeg;
    {
        const quint32 page2 = directories(padded).value(1);
        QByteArray strip = padded.mid(arrayValue(padded, page2, TIFFTAG_STRIPOFFSETS, 2),
                                      arrayValue(padded, page2, TIFFTAG_STRIPBYTECOUNTS, 2));
        strip.insert(strip.indexOf("\xff\xda"), QByteArray(2, '\0'));
        padded += QByteArray(padded.size() & 1, '\0');
        setArrayValue(padded, page2, TIFFTAG_STRIPOFFSETS, 2, quint32(padded.size()));
        setArrayValue(padded, page2, TIFFTAG_STRIPBYTECOUNTS, 2, quint32(strip.size()));
        padded += strip;
    }
    const QByteArray flate = "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode";
    const QByteArray deflated = qCompress(rawPage(), 9).mid(4);   // the zlib stream, without Qt's length
    const QByteArray partOfPage = "q 306 0 0 396 153 198 cm /Im1 Do Q";

    struct Case {
        const char* name;
        QByteArray bytes;
        int pages;
        int damagedPage = -1;   // the page the verdict names (from 0); -1: the document is sound
    };
    QList<Case> cases;
    for (const auto& [name, arguments] : std::initializer_list<std::pair<const char*, QStringList>>{
             {"G3 1D", {"-c", "g3:1d"}},
             {"G3 2D", {"-c", "g3:2d"}},
             {"bi-level LZW", {"-c", "lzw"}},
             {"bi-level Deflate", {"-c", "zip"}},
             {"bi-level PackBits", {"-c", "packbits"}}}) {
        const QByteArray copy = copiedBy(g4, arguments, folder);
        cases << Case{name, copy, 3} << Case{name, cutToAThird(copy, 1, TIFFTAG_STRIPBYTECOUNTS, 0), 3, 1};
    }
    const QByteArray tiled = copiedBy(g4, {"-c", "g4", "-t", "-w", "256", "-l", "256"}, folder);
    cases << Case{"G4 tiles", tiled, 3} << Case{"G4 tiles", cutToAThird(tiled, 1, TIFFTAG_TILEBYTECOUNTS, 5), 3, 1};
    cases << Case{"G4 of six pages", g4Six, 6} << Case{"G4 of six pages, page 5", cutToAThird(g4Six, 4, TIFFTAG_STRIPBYTECOUNTS, 0), 6, 4};
    cases << Case{"a description past the end", withTagPastEnd(g4, TIFFTAG_IMAGEDESCRIPTION), 3}
          << Case{"a date past the end", withTagPastEnd(g4, TIFFTAG_DATETIME), 3}
          << Case{"a JPEG strip padded before a marker", padded, 3};
    cases << Case{"a Flate image", imagePdf(flate, deflated), 1}
          << Case{"a Flate image", imagePdf(flate, deflated.left(deflated.size() / 3)), 1, 0}
          << Case{"a Flate image on part of the page", imagePdf(flate, deflated.left(deflated.size() / 3), partOfPage), 1, 0};

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.damagedPage < 0 ? ", whole" : ", cut"));
        ASSERT_FALSE(c.bytes.isEmpty());
        const bool pdf = c.bytes.startsWith("%PDF");
        const QString file = folder + (pdf ? "/TR000001.PDF" : "/TR000001.TIF");
        samples::writeFile(file, c.bytes);
        int failedPage = -1;
        const Status checked = checkDocument(file, &failedPage);
        if (c.damagedPage < 0) {
            EXPECT_TRUE(checked.ok()) << checked.text.toStdString();
            expectPagesAsTheToolDraws(file, pdf, folder, c.pages);
            continue;
        }
        EXPECT_FALSE(checked.ok());
        EXPECT_EQ(failedPage, c.damagedPage);
        EXPECT_TRUE(checked.text.contains("damaged") || checked.text.contains("cannot read part of it")) << checked.text.toStdString();
    }
}
