// Files built to break a reader: offsets and lengths near the largest 64-bit values, and PDF pages
// whose images declare more pixels than any output can use. Each goes through every way the
// engine reads a file; each ends in a clear failure, never in a crash or a long wait, and the
// file is never changed.
#include "platform/image/fast_append.h"
#include "platform/image/fax_document.h"
#include "platform/image/image_document.h"
#include "platform/image/replace_document.h"
#include "tests/platform/image_samples.h"
#include "tests/support/hostile_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <future>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace img;
using namespace hostile;

namespace {

using namespace hostile;

// A BigTIFF entry: tag, type, count, value.
QByteArray bigEntry(quint16 tag, quint16 type, quint64 count, quint64 value)
{
    return le16(tag) + le16(type) + le64(count) + le64(value);
}

// One page of 8 x 8 pixels whose strip lies at `stripAt` with `stripBytes` bytes; the next
// directory at `next`.
QByteArray bigTiffPage(quint64 stripAt, quint64 stripBytes, quint64 next)
{
    QList<QByteArray> entries = {bigEntry(256, 3, 1, 8), bigEntry(257, 3, 1, 8), bigEntry(258, 3, 1, 1),
                                 bigEntry(259, 3, 1, 1), bigEntry(262, 3, 1, 0), bigEntry(273, 16, 1, stripAt),
                                 bigEntry(277, 3, 1, 1), bigEntry(278, 3, 1, 8), bigEntry(279, 16, 1, stripBytes)};
    QByteArray dir = le64(quint64(entries.size()));
    for (const QByteArray& e : entries)
        dir += e;
    return bigTiffHeader(16) + dir + le64(next) + QByteArray(8, '\xff');
}

struct HostileFile {
    const char* name;
    QByteArray bytes;
    bool onePage = false;   // its first page is sound: it reads as a document of that one page
};

// A PDF that qpdf cannot follow and poppler rebuilds: no cross-reference table, and a trailer that
// holds an array nested 600 deep. `more` (objects) comes before the trailer.
QByteArray unfollowablePdf(const QByteArray& more)
{
    return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
           "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
           "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n"
           "4 0 obj\n<< /Keywords (H1|P1) >>\nendobj\n"
           + more + "trailer\n<< /Root 1 0 R /Info 4 0 R /Deep " + QByteArray(600, '[') + QByteArray(600, ']')
           + " >>\nstartxref\n0\n%%EOF\n";
}

// The largest resident size of this process, and of a child of it that ended (the drawing
// helpers), in KB.
long ownPeakKb()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

long childPeakKb()
{
    rusage use{};
    getrusage(RUSAGE_CHILDREN, &use);
    return use.ru_maxrss;
}

QList<HostileFile> hostileTiffs()
{
    return {
        {"BigTIFF, first directory near 2^63", bigTiffHeader(kHuge)},
        {"BigTIFF, next directory near 2^63", bigTiffPage(16 + 8 + 9 * 20 + 8, 8, kHuge)},
        {"BigTIFF, strip near 2^63", bigTiffPage(kHuge, 8, 0)},
        {"BigTIFF, strip length near 2^63", bigTiffPage(16, kHuge, 0)},
        {"classic TIFF, first directory near 2^32", "II" + le16(42) + le32(0xFFFFFFF8u) + QByteArray(8, '\0')},
    };
}

QList<HostileFile> hugePdfPages()
{
    const QByteArray draw = "q 612 0 0 792 0 0 cm /Im1 Do Q";
    return {
        {"image of 100000000 rows", pdfWithImage("/Width 100 /Height 100000000", draw)},
        {"image of 100000000 columns", pdfWithImage("/Width 100000000 /Height 100", draw)},
        {"image of 2147483647 rows", pdfWithImage("/Width 100 /Height 2147483647", draw)},
        {"image drawn through a form", pdfWithImage("/Width 100 /Height 100000000", "q 612 0 0 792 0 0 cm /Fm1 Do Q")},
        {"inline image of 100000000 rows",
         pdfWithImage("/Width 1 /Height 1", "q 612 0 0 792 0 0 cm BI /W 100 /H 100000000 /CS /G /BPC 8 ID \x80\x80\x80\x80 EI Q")},
        {"a letter page's image drawn 20000 times", pdfWithImage("/Width 1700 /Height 2200", draw.repeated(20000))},
        {"an image of 4000 x 4000 drawn 2000 times", pdfWithImage("/Width 4000 /Height 4000", draw.repeated(2000))},
        {"a form drawn 20000 times", pdfWithImage("/Width 1700 /Height 2200", QByteArray("/Fm1 Do ").repeated(20000))},
        {"2000000 unbalanced q", pdfWithImage("/Width 1 /Height 1", QByteArray("q ").repeated(2000000))},
        {"4000000 operators", pdfWithImage("/Width 1 /Height 1", QByteArray("0 g ").repeated(4000000))},
    };
}

} // namespace

TEST(ImageHostile, OffsetsNearTheLargestValuesFailEveryReaderCleanly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000001.TIF");
    const auto page = detail::encodeG4(samples::textPage(20, 1, {2, 2}), 20, 20);
    ASSERT_TRUE(page);
    QList<HostileFile> files = hostileTiffs();
    // A PDF whose cross-reference section counts objects near the largest value.
    files.append(HostileFile{"PDF, cross-reference count near 2^63",
                  "%PDF-1.4\n1 0 obj\n<< >>\nendobj\nxref\n9223372036854775000 9223372036854775000\n"
                  "0000000009 00000 n \ntrailer\n<< /Size 2 >>\nstartxref\n30\n%%EOF\n"});
    // A PDF qpdf cannot follow is read by the renderer, within the limits a drawing has: one whose
    // rebuilt cross-reference table would take 1.2 GB is refused, saying so; a sound one is read.
    const QByteArray rebuiltTable = "30000000 0 obj\n<< >>\nendobj\n";
    files.append(HostileFile{"PDF qpdf cannot follow, whose rebuilt cross-reference table takes 1.2 GB",
                             unfollowablePdf(rebuiltTable)});
    files.append(HostileFile{"PDF qpdf cannot follow, rebuilt by the renderer", unfollowablePdf({}), true});
    for (const HostileFile& file : files) {
        SCOPED_TRACE(file.name);
        samples::writeFile(path, file.bytes);

        ImageDocument doc;
        const Status opened = doc.open(path);
        if (file.onePage) {
            ASSERT_TRUE(opened.ok()) << opened.text.toStdString();
            EXPECT_EQ(doc.pageCount(), 1);
            EXPECT_TRUE(copyDocument(path, dir.filePath("copy.pdf")).ok());
            if (file.bytes.contains("/Keywords"))   // read by the renderer, they go with the copy
                EXPECT_TRUE(samples::readFile(dir.filePath("copy.pdf")).contains("H1|P1"));
            continue;
        }
        EXPECT_FALSE(opened.ok());
        EXPECT_FALSE(opened.text.isEmpty());
        if (file.bytes.contains(rebuiltTable))
            EXPECT_TRUE(opened.text.contains("needs more memory than")) << opened.text.toStdString();

        for (const char* target : {"copy.pdf", "copy.tif"}) {
            QFile::remove(dir.filePath(target));
            const Status copied = copyDocument(path, dir.filePath(target));
            EXPECT_FALSE(copied.ok()) << target;
            EXPECT_FALSE(QFile::exists(dir.filePath(target))) << target;
        }
        const Status fax = writeFaxDocument({path}, dir.filePath("fax.tif"));
        EXPECT_FALSE(fax.ok());
        int pages = -1;
        EXPECT_FALSE(readFaxDocument(path, &pages).ok());

        // Appending a page: in place, and through the document (which falls back to writing the
        // file again whole).
        for (const bool pdf : {false, true}) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
            ASSERT_GE(fd, 0);
            const auto result = pdf ? detail::appendPdfInPlace(fd, *page, {}) : detail::appendTiffInPlace(fd, {*page, {}});
            ::close(fd);
            EXPECT_NE(result.outcome, detail::InPlace::Appended);
        }
        ImageDocument appender;
        appender.setImage(samples::textPage(20, 2, {2, 2}), 20, 20);
        appender.setAppendImage(true);
        EXPECT_FALSE(appender.saveAs(path).ok());

        // The hostile file as the work file of a replace never takes a document's place.
        const QString stored = dir.filePath("TR000002.TIF");
        samples::writeFile(stored, "kept");
        EXPECT_FALSE(replaceDocument(path, stored, -1).ok());
        EXPECT_EQ(samples::readFile(stored), "kept");

        EXPECT_EQ(samples::readFile(path), file.bytes);
    }
    // Whatever read these files, neither this process nor a helper of it held 1 GB.
    EXPECT_LT(ownPeakKb(), 1'000'000);
    EXPECT_LT(childPeakKb(), 1'000'000);
}

TEST(ImageHostile, APdfPageDeclaringMorePixelsThanAnyOutputIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000001.PDF");
    for (const HostileFile& file : hugePdfPages()) {
        SCOPED_TRACE(file.name);
        samples::writeFile(path, file.bytes);
        QElapsedTimer clock;
        clock.start();
        ImageDocument doc;
        const Status opened = doc.open(path);
        EXPECT_FALSE(opened.ok());
        EXPECT_EQ(opened.failure, Failure::TooLarge);
        EXPECT_TRUE(opened.text.contains("too large to render")) << opened.text.toStdString();
        EXPECT_FALSE(copyDocument(path, dir.filePath("copy.tif")).ok());
        EXPECT_FALSE(writeFaxDocument({path}, dir.filePath("fax.tif")).ok());
        // A guard against a hang, not a measure of speed: decoding such a page took minutes.
        EXPECT_LT(clock.elapsed(), 60'000);
    }

    // An image of ordinary size on the same kind of page still renders.
    samples::writeFile(path, pdfWithImage("/Width 100 /Height 10", "q 612 0 0 792 0 0 cm /Im1 Do Q"));
    ImageDocument doc;
    doc.setPdfResolution(50);
    ASSERT_TRUE(doc.open(path).ok());
    EXPECT_TRUE(doc.hasImage());
}

// Documents of many pages that share their data: every page is work of its own, and a document
// of more pages, or more work, than the engine reads is refused when it is opened.
TEST(ImageHostile, ADocumentOfTooManyPagesIsRefusedWhenOpened)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* file;
    } cases[] = {
        {"20000 directories sharing one strip", sharedStripTiff(20000), "TR000001.TIF"},
        {"one page listed 20000 times", onePageListed(20000), "TR000001.PDF"},
        {"one page listed 40000 times", onePageListed(40000), "TR000001.PDF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file);
        samples::writeFile(path, c.bytes);
        ImageDocument doc;
        const Status opened = doc.open(path);
        EXPECT_FALSE(opened.ok());
        EXPECT_EQ(opened.failure, Failure::TooLarge) << opened.text.toStdString();
        EXPECT_FALSE(copyDocument(path, dir.filePath("copy.tif")).ok());
        EXPECT_FALSE(writeFaxDocument({path}, dir.filePath("fax.tif")).ok());
    }
    // The message says what is too much: the pages' pixels together, or the page listed twice.
    samples::writeFile(dir.filePath("TR000001.TIF"), sharedStripTiff(20000));
    ImageDocument pixels;
    EXPECT_TRUE(pixels.open(dir.filePath("TR000001.TIF")).text.contains("million pixels together"));
    // So are few pages of many pixels each, however few: each page counts as it is.
    samples::writeFile(dir.filePath("TR000004.TIF"), sharedStripTiff(1000, 11800, 11800));
    ImageDocument large;
    const Status tooLarge = large.open(dir.filePath("TR000004.TIF"));
    EXPECT_TRUE(tooLarge.text.contains("million pixels together")) << tooLarge.text.toStdString();
    EXPECT_EQ(tooLarge.failure, Failure::TooLarge);
    samples::writeFile(dir.filePath("TR000001.PDF"), onePageListed(4000));
    ImageDocument listed;
    const Status twice = listed.open(dir.filePath("TR000001.PDF"));
    EXPECT_TRUE(twice.text.contains("lists one page more than once")) << twice.text.toStdString();

    // Many small pages are counted as what they are: up to the page limit.
    samples::writeFile(dir.filePath("TR000003.TIF"), sharedStripTiff(32767, 8, 8));
    ImageDocument small;
    const Status opened = small.open(dir.filePath("TR000003.TIF"));
    EXPECT_NE(opened.failure, Failure::TooLarge) << opened.text.toStdString();
    samples::writeFile(dir.filePath("TR000003.TIF"), sharedStripTiff(32768, 8, 8));
    ImageDocument beyond;
    EXPECT_TRUE(beyond.open(dir.filePath("TR000003.TIF")).text.contains("more than 32767 pages"));

    // A few such pages are not too many (their strip of zeros is then read as it is).
    const QString path = dir.filePath("TR000002.TIF");
    samples::writeFile(path, sharedStripTiff(3));
    ImageDocument doc;
    EXPECT_NE(doc.open(path).failure, Failure::TooLarge);
}

// Page trees no document may have: each is refused when the document is opened, saying why, by
// every way the engine reads it; none is followed by recursion or copied page by page in the
// program (a tree 100000 levels deep overflowed its stack).
TEST(ImageHostile, APageTreeNoDocumentMayHaveIsRefusedSayingWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000001.PDF");
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"a page tree 100000 levels deep", deepPageTree(100000), "nested more than 256 levels deep"},
        {"a page tree that lists itself", pageTreeLoop(), "runs in a loop"},
        {"one page listed 1000000 times", onePageListed(1000000), "more than 32767 pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        samples::writeFile(path, c.bytes);
        ImageDocument doc;
        const Status opened = doc.open(path);
        EXPECT_FALSE(opened.ok());
        EXPECT_TRUE(opened.text.contains(c.says)) << opened.text.toStdString();
        const Status copied = copyDocument(path, dir.filePath("copy.tif"));
        EXPECT_TRUE(copied.text.contains(c.says)) << copied.text.toStdString();
        const Status faxed = writeFaxDocument({path}, dir.filePath("fax.tif"));
        EXPECT_TRUE(faxed.text.contains(c.says)) << faxed.text.toStdString();
        EXPECT_LT(ownPeakKb(), 1'000'000);
        EXPECT_LT(childPeakKb(), 1'000'000);
    }
    // A tree of some depth is a tree of pages.
    samples::writeFile(path, deepPageTree(200));
    ImageDocument doc;
    doc.setPdfResolution(50);
    ASSERT_TRUE(doc.open(path).ok());
    EXPECT_EQ(doc.pageCount(), 1);
}

namespace {

// A letter page that draws a 2 x 2 dark image (a stencil mask filled black when told) `points`
// wide and high, turned by `degrees`, centred on the page.
QByteArray pageOfOneLargeImage(int points, int degrees, bool mask)
{
    const double turn = degrees * M_PI / 180, a = points * std::cos(turn), b = points * std::sin(turn);
    const double c = -b, d = a, e = 306 - (a + c) / 2, f = 396 - (b + d) / 2;
    const QByteArray draw = QString("0 g q %1 %2 %3 %4 %5 %6 cm /Im1 Do Q").arg(a).arg(b).arg(c).arg(d).arg(e).arg(f).toLatin1();
    const QByteArray image = mask ? pdfStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true "
                                              "/BitsPerComponent 1",
                                              QByteArray(2, '\0'))
                                  : pdfStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                              "/BitsPerComponent 8",
                                              QByteArray(4, '\x10'));
    return pdfFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> >> "
                    "/Contents 4 0 R >>",
                    pdfStream("", draw), image});
}

bool darkCentre(const QImage& page) { return qGray(page.pixel(page.width() / 2, page.height() / 2)) < 128; }

} // namespace

// A page the renderer draws with a part left out (an image it declines to scale, asking for no
// memory) is no page: whatever the size an image is drawn at, the page comes with it, or is
// refused naming the page, when it is read and when it is faxed.
TEST(ImageHostile, APageComesWithEveryImageItDrawsOrIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000001.PDF"), fax = dir.filePath("fax.tif");
    for (int points : {3000, 8000, 12000, 60000}) {
        for (const auto& [degrees, mask] : {std::pair{0, false}, std::pair{30, false}, std::pair{0, true}}) {
            SCOPED_TRACE(QString("%1 pt, turned %2, %3").arg(points).arg(degrees).arg(mask ? "mask" : "grey").toStdString());
            samples::writeFile(path, pageOfOneLargeImage(points, degrees, mask));
            ImageDocument doc;
            const Status opened = doc.open(path);
            if (opened.ok())
                EXPECT_TRUE(darkCentre(doc.image()));
            else
                EXPECT_TRUE(opened.text.startsWith("Page 1 ")) << opened.text.toStdString();
            QFile::remove(fax);
            const Status faxed = writeFaxDocument({path}, fax);
            ImageDocument sent;
            if (faxed.ok() && sent.open(fax).ok())
                EXPECT_TRUE(darkCentre(sent.image()));
            else
                EXPECT_TRUE(faxed.text.startsWith("Page 1 ")) << faxed.text.toStdString();
        }
    }
}

// An image the renderer cannot read (its data in no form its decoder knows, a filter or a colour
// space it does not know) is left out of the page it draws: such a page is refused, named, when it
// is read and when it is faxed, never sent white.
TEST(ImageHostile, APageWithAnImageTheRendererCannotReadIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000001.PDF"), fax = dir.filePath("fax.tif");
    const QList<std::pair<QByteArray, QByteArray>> images{
        {"/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode", QByteArray(200, '\x10')},
        {"/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode", QByteArray(200, '\x10')},
        {"/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode", QByteArray(200, '\x10')},
        {"/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /LZWDecodeX", QByteArray(4, '\x10')},
        {"/ColorSpace /DeviceGreyish /BitsPerComponent 8", QByteArray(4, '\x10')},
    };
    for (const auto& [form, data] : images) {
        SCOPED_TRACE(form.toStdString());
        samples::writeFile(path, pageOfOneImage(form, data));
        ImageDocument doc;
        const Status opened = doc.open(path);
        EXPECT_FALSE(opened.ok() && !darkCentre(doc.image()));
        EXPECT_TRUE(opened.ok() || opened.text.startsWith("Page 1 ")) << opened.text.toStdString();
        QFile::remove(fax);
        const Status faxed = writeFaxDocument({path}, fax);
        EXPECT_FALSE(faxed.ok());
        EXPECT_TRUE(faxed.text.startsWith("Page 1 could not be drawn")) << faxed.text.toStdString();
    }
}

namespace {

// Each drawing is made only for its own case (some take seconds to compress).
struct Costly {
    const char* name;
    std::function<Drawing()> make;
};

const QList<Costly>& costlyDrawings()
{
    static const QList<Costly> drawings{
        {"a tiling pattern of a 0.01 pt step", [] { return tilingPattern("0.01"); }},
        {"a Type 3 glyph drawing a 10^8-pixel image 2000 times", [] { return glyphDrawingImage(2000); }},
        {"a clip path of 950000 segments", [] { return longClipPath(950000); }},
        {"1.5 GB of blanks in two Flate layers", [] { return inflatingContent(1536ll << 20); }},
        // The renderer leaves these out for want of memory, and would draw the rest of the page.
        {"a sampled shading of 16000 x 16000", [] { return sampledShading(16000); }},
        {"a progressive JPEG of 60000 x 60000 that says it is 100 x 100", [] { return hugeImage("/DCTDecode", 100); }},
        {"a progressive JPEG of 60000 x 60000", [] { return hugeImage("/DCTDecode"); }},
        {"a JPEG 2000 image of 60000 x 60000", [] { return hugeImage("/JPXDecode"); }},
        {"a JPEG 2000 image of 60000 x 60000 that says it is 100 x 100", [] { return hugeImage("/JPXDecode", 100); }},
        {"a JBIG2 page of 60000 x 60000", [] { return hugeImage("/JBIG2Decode"); }},
    };
    return drawings;
}

} // namespace

// Pages that ask for more than any page may, however they ask (by the page, a pattern cell, a
// glyph, an annotation): the engine's open and the conversion (a copy to PDF, as Convert to PDF
// makes it) each end with a failure that names the page, and the process that drew the page
// never held 1 GB.
// One case per drawing and route, so that each ends well within the suite's limit on a busy
// machine.
class ImageHostileDrawing : public ::testing::TestWithParam<std::tuple<int, Route>> {};

TEST_P(ImageHostileDrawing, APageBeyondThePageLimitsEndsItsDrawingNotTheProgram)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000001.PDF");
    const QString converted = dir.filePath("TR000001.converted.PDF");
    const Costly& c = costlyDrawings().at(std::get<0>(GetParam()));
    const Route route = std::get<1>(GetParam());
    SCOPED_TRACE(std::string(c.name) + ", " + routeName(route));
    samples::writeFile(path, drawnPdf(c.make(), route));
    ImageDocument doc;
    const Status opened = doc.open(path);
    EXPECT_FALSE(opened.ok());
    EXPECT_TRUE(opened.text.startsWith("Page 1 ")) << opened.text.toStdString();
    QFile::remove(converted);
    const Status copied = copyDocument(path, converted);
    EXPECT_FALSE(copied.ok());
    EXPECT_TRUE(copied.text.startsWith("Page 1 ")) << copied.text.toStdString();
    EXPECT_FALSE(QFile::exists(converted));
    EXPECT_LT(childPeakKb(), 1'000'000);
}

std::string drawingName(const ::testing::TestParamInfo<std::tuple<int, Route>>& info)
{
    static const char* const routes[] = {"ByThePage", "ByAPattern", "ByAGlyph", "ByAnAnnotation"};
    return "Drawing" + std::to_string(std::get<0>(info.param)) + "_" + routes[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(ImageHostile, ImageHostileDrawing,
                         ::testing::Combine(::testing::Range(0, int(costlyDrawings().size())),
                                            ::testing::Values(Route::Page, Route::Pattern, Route::Glyph, Route::Annotation)),
                         drawingName);
