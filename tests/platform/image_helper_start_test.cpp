// The drawing helper starts with what a TIFF file needs and no more: the PDF side (qpdf, poppler,
// Qt) comes in with the first PDF file, and the texts a TIFF file holds cross as they were written.
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"
#include "tests/support/hostile_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace img;

namespace {

// The libraries of the PDF side that `helper` has mapped.
QStringList pdfSideOf(pid_t helper)
{
    QStringList found;
    const QByteArray maps = samples::readFile(QString("/proc/%1/maps").arg(helper));
    for (const char* library : {"libQt6", "libpoppler", "libqpdf", "quorva-render-pdf"})
        if (maps.contains(library))
            found << library;
    return found;
}

} // namespace

TEST(ImageHelperStart, AHelperLoadsThePdfSideOnlyWithItsFirstPdf)
{
    QTemporaryDir dir;
    const QString tiff = dir.filePath("TR000001.TIF"), pdf = dir.filePath("TR000002.PDF");
    const QImage text = samples::textPage(100, 3, {2, 3});
    ImageDocument doc;
    doc.setImage(text, 100, 100);
    ASSERT_TRUE(doc.saveAs(tiff).ok());
    samples::writeFile(pdf, hostile::pageOfOneImage("/ColorSpace /DeviceGray /BitsPerComponent 8", QByteArray(4, '\0')));

    ImageDocument reader;
    ASSERT_TRUE(reader.open(tiff).ok());
    const QList<pid_t> helpers = samples::drawingHelpersOf(::getpid());
    ASSERT_EQ(helpers.size(), 1);
    EXPECT_EQ(pdfSideOf(helpers.first()), QStringList());
    reader.close();

    // The same helper, kept idle, reads a PDF, and a TIFF after it as before.
    reader.setPdfResolution(50);
    ASSERT_TRUE(reader.open(pdf).ok());
    EXPECT_EQ(samples::drawingHelpersOf(::getpid()), helpers);
    EXPECT_TRUE(pdfSideOf(helpers.first()).contains("quorva-render-pdf"));
    EXPECT_EQ(reader.image().size(), QSize(425, 550));
    reader.close();
    ASSERT_TRUE(reader.open(tiff).ok());
    EXPECT_TRUE(samples::samePixels(reader.image(), text));
}

TEST(ImageHelperStart, TagTextsOfTheCodePageComeBackAsWritten)
{
    QTemporaryDir dir;
    const QString tiff = dir.filePath("TR000003.TIF");
    ImageAttributes written;
    written.add("TIFF_TAG_8761", QString::fromUtf8("Schmelze \u20AC 12 \u2013 M\u00FCller"));
    written.add("TIFF_TAG_8764", QString::fromUtf8("\u201EStahl\u201C \u2122 & \u00C6"));
    ImageDocument doc;
    doc.setImage(samples::textPage(100, 4, {2, 3}), 100, 100);
    ASSERT_TRUE(doc.saveAs(tiff, &written).ok());

    ImageDocument reader;
    ASSERT_TRUE(reader.open(tiff).ok());
    EXPECT_EQ(reader.attributes()->value("TIFF_TAG_8761"), written.value("TIFF_TAG_8761"));
    EXPECT_EQ(reader.attributes()->value("TIFF_TAG_8764"), written.value("TIFF_TAG_8764"));
}
