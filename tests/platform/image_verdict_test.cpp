// One verdict on a document: a file the libraries report an error of while it is read (a strip or
// an image a decoder cannot read whole, a chain of directories that does not end where the file
// says) is refused by every reader with the reason, never delivered with a part black, white or
// missing; the append judges a file's chain as the readers do; and no append makes a document the
// readers refuse.
#include "platform/image/fax_document.h"
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"
#include "tests/support/hostile_files.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace img;
using namespace hostile;

namespace {

QByteArray randomBytes(int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray out(count, Qt::Uninitialized);
    for (char& c : out)
        c = char(rng.bounded(256));
    return out;
}

// A 64 x 64 page of `samples` 8-bit samples of a gradient, as a Deflate strip would hold it raw.
QByteArray gradient(int samples)
{
    QByteArray raw;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64 * samples; ++x)
            raw += char((x * 3 + y * 5) & 0xff);
    return raw;
}

// The offsets of a classic little-endian TIFF's directories, in the order of its chain.
QList<quint32> directories(const QByteArray& tiff)
{
    QList<quint32> out;
    for (quint32 at = qFromLittleEndian<quint32>(tiff.constData() + 4); at != 0 && out.size() < 100;) {
        out << at;
        const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + at);
        at = qFromLittleEndian<quint32>(tiff.constData() + at + 2 + 12 * entries);
    }
    return out;
}

// The link from the directory at `dir` to the next one set to `next`.
QByteArray linked(QByteArray tiff, quint32 dir, quint32 next)
{
    const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + dir);
    qToLittleEndian<quint32>(next, tiff.data() + dir + 2 + 12 * entries);
    return tiff;
}

// The first directory's single value of `tag` set to `value`.
QByteArray withValue(QByteArray tiff, quint16 tag, quint32 value)
{
    const quint32 dir = directories(tiff).value(0);
    const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + dir);
    for (int i = 0; i < entries; ++i)
        if (qFromLittleEndian<quint16>(tiff.constData() + dir + 2 + 12 * i) == tag)
            qToLittleEndian<quint32>(value, tiff.data() + dir + 2 + 12 * i + 8);
    return tiff;
}

QImage textPage(int seed)
{
    QImage page = samples::textPage(100, seed, {4, 2});
    return page;
}

// A three-page TIFF as the engine stores one: a page saved, two appended.
QByteArray threePages(const QString& path)
{
    for (int k = 0; k < 3; ++k) {
        ImageDocument doc;
        doc.setImage(textPage(k), 100, 100);
        doc.setAppendImage(k > 0);
        EXPECT_TRUE(doc.saveAs(path).ok());
    }
    return samples::readFile(path);
}

// A grey JPEG of 64 x 64 as a camera or a scanner writes one.
QByteArray soundJpeg()
{
    QImage image(64, 64, QImage::Format_Grayscale8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, x * 2));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}

// A letter page that draws the grey JPEG `data` of 64 x 64 over most of the page.
QByteArray pageOfJpeg(const QByteArray& data)
{
    return pdfFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> >> "
                    "/Contents 4 0 R >>",
                    pdfStream("", "q 400 0 0 500 106 146 cm /Im1 Do Q"),
                    pdfStream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Filter /DCTDecode",
                              data)});
}

struct Case {
    const char* name;
    const char* file;
    QByteArray bytes;
    bool chain = false;   // damaged in its chain of directories: the append refuses it too
};

// The damaged files, and the sound files of the same kinds.
void makeCases(const QString& folder, QList<Case>& damaged, QList<Case>& sound)
{
    const QByteArray pages = threePages(folder + "/three.tif");
    const QList<quint32> dirs = directories(pages);
    EXPECT_EQ(dirs.size(), 3);
    const QString lzwIn = folder + "/grey.tif", lzwOut = folder + "/grey-lzw.tif";
    samples::writeFile(lzwIn, stripTiff(8, 1, flate(gradient(1))));
    EXPECT_EQ(samples::runTool("tiffcp", {"-c", "lzw", lzwIn, lzwOut}).exitCode, 0);
    const QByteArray lzw = samples::readFile(lzwOut);
    const QByteArray jpeg = soundJpeg();
    const QByteArray grey = "/ColorSpace /DeviceGray /BitsPerComponent 8";
    damaged = {
        {"a colour Deflate strip of random bytes", "TR000001.TIF", stripTiff(8, 3, randomBytes(4000, 1))},
        {"a grey LZW strip cut short", "TR000002.TIF", withValue(lzw, 279, 300)},
        {"a PDF JPEG image of random bytes", "TR000003.PDF", pageOfJpeg("\xff\xd8" + randomBytes(2000, 2))},
        {"a PDF JPEG image whose data after its header is random", "TR000004.PDF",
         pageOfJpeg(jpeg.left(jpeg.indexOf("\xff\xda") + 10) + randomBytes(jpeg.size(), 3))},
        {"a PDF raw image stream cut to a quarter", "TR000005.PDF", pageOfOneImage(grey, "\x10")},
        {"a PDF JPEG image whose data ends inside its header", "TR000009.PDF", pageOfJpeg(jpeg.left(20))},
        {"a PDF JPEG image whose data ends after its first rows", "TR000010.PDF",
         pageOfJpeg(jpeg.left(jpeg.indexOf("\xff\xda") + (jpeg.size() - jpeg.indexOf("\xff\xda")) / 4))},
        {"a TIFF cut before its last directory", "TR000006.TIF", pages.left(dirs.value(2)), true},
        {"a TIFF whose link to the next directory points past its end", "TR000007.TIF",
         linked(pages, dirs.value(1), quint32(pages.size() + 4096)), true},
        {"a TIFF whose chain of directories loops", "TR000008.TIF", linked(pages, dirs.value(2), dirs.value(0)), true},
    };
    sound = {
        {"a colour Deflate strip", "TR000011.TIF", stripTiff(8, 3, flate(gradient(3)))},
        {"a grey LZW strip", "TR000012.TIF", lzw},
        {"a PDF JPEG image", "TR000013.PDF", pageOfJpeg(jpeg)},
        {"a PDF raw image", "TR000015.PDF", pageOfOneImage(grey, QByteArray(4, '\x10'))},
        {"a three-page TIFF", "TR000016.TIF", pages},
    };
}

} // namespace

// Each damaged file is refused by the engine's open and by a fax, naming the document and why;
// one whose chain is damaged is refused by the append too, and left as it was. The sound files of
// the same kinds read whole, every page.
TEST(ImageVerdict, AFileALibraryReportsAnErrorOfIsRefusedByEveryReader)
{
    QTemporaryDir dir;
    QList<Case> damaged, sound;
    makeCases(dir.path(), damaged, sound);
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file), fax = dir.filePath("fax.tif");
        samples::writeFile(path, c.bytes);
        QFile::remove(fax);
        ImageDocument doc;
        doc.setPdfResolution(50);
        const Status opened = doc.open(path);
        EXPECT_FALSE(opened.ok()) << "pages: " << doc.pageCount();
        EXPECT_TRUE(opened.text.contains("damaged") || opened.text.contains("cannot read part of it"))
            << opened.text.toStdString();
        const Status faxed = writeFaxDocument({path}, fax);
        EXPECT_FALSE(faxed.ok());
        EXPECT_TRUE(faxed.text.contains(path)) << faxed.text.toStdString();
        EXPECT_FALSE(QFile::exists(fax));
        if (c.chain) {
            ImageDocument page;
            page.setImage(textPage(9), 100, 100);
            page.setAppendImage(true);
            const Status appended = page.saveAs(path);
            EXPECT_EQ(appended.failure, Failure::BadFormat) << appended.text.toStdString();
            EXPECT_TRUE(appended.text.contains("damaged")) << appended.text.toStdString();
            EXPECT_EQ(samples::readFile(path), c.bytes);
        }
    }
    for (const Case& c : sound) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file);
        samples::writeFile(path, c.bytes);
        ImageDocument doc;
        doc.setPdfResolution(50);
        const Status opened = doc.open(path);
        ASSERT_TRUE(opened.ok()) << opened.text.toStdString();
        for (int n = 1; n < doc.pageCount(); ++n)
            EXPECT_TRUE(doc.setPageNumber(n).ok()) << n;
        EXPECT_TRUE(writeFaxDocument({path}, dir.filePath("fax.tif")).ok());
    }
}

// A document at the limits every reader reads within (pages; pages' pixels together) takes no
// further page: the append is refused, says why, and leaves the file byte for byte as it was, and
// the document still opens.
TEST(ImageVerdict, AnAppendToADocumentAtItsLimitIsRefusedAndChangesNothing)
{
    QTemporaryDir dir;
    QList<QByteArray> letterPages{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    QByteArray kids;
    constexpr int kLetterPages = 4208;   // as many letter pages as a document's pixels allow
    for (int i = 0; i < kLetterPages; ++i) {
        kids += QByteArray::number(i + 3) + " 0 R ";
        letterPages << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    }
    letterPages[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kLetterPages) + " >>";
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
    } cases[] = {
        {"32767 small pages", "TR000001.TIF", sharedStripTiff(32767, 8, 8)},
        {"4137 fax pages", "TR000002.TIF", sharedStripTiff(4137)},
        {"4208 letter pages", "TR000003.PDF", pdfFile(letterPages)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file);
        samples::writeFile(path, c.bytes);
        ImageDocument page;
        page.setImage(samples::textPage(200, 1), 200, 200);
        page.setAppendImage(true);
        const Status appended = page.saveAs(path);
        EXPECT_EQ(appended.failure, Failure::TooLarge) << appended.text.toStdString();
        EXPECT_TRUE(appended.text.contains("as many")) << appended.text.toStdString();
        EXPECT_EQ(samples::readFile(path), c.bytes);
        ImageDocument doc;
        doc.setPdfResolution(20);
        EXPECT_NE(doc.open(path).failure, Failure::TooLarge);
    }
}

// The fax file is the job's work file: when it cannot be completed, the failure names the
// documents that were sent, not only the work file.
TEST(ImageVerdict, AFaxThatCannotBeCompletedNamesTheDocuments)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("TR000001.TIF"), fax = dir.filePath("FX160000.FMF");
    threePages(source);
    ASSERT_TRUE(QDir().mkpath(fax + "/taken"));   // the fax file's place is a folder in use
    const Status faxed = writeFaxDocument({source}, fax);
    EXPECT_FALSE(faxed.ok());
    EXPECT_TRUE(faxed.text.contains(source)) << faxed.text.toStdString();
    EXPECT_TRUE(QFileInfo(fax).isDir());
}
