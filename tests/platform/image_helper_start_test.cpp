// The drawing helper starts with what a TIFF file needs and no more: the PDF side (qpdf, poppler's
// own classes) comes in with the first PDF file, without Qt (nor the Unicode library Qt Core
// brings) or poppler's Qt interface, and the texts a TIFF file holds cross as they were written.
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"
#include "tests/support/hostile_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

using namespace img;

namespace {

// The libraries of the PDF side that `helper` has mapped.
QStringList pdfSideOf(pid_t helper)
{
    QStringList found;
    const QByteArray maps = samples::readFile(QString("/proc/%1/maps").arg(helper));
    for (const char* library : {"libQt6Core", "libQt6Gui", "libicu", "libpoppler.so", "libpoppler-cpp", "libpoppler-qt6",
                                "libqpdf", "quorva-render-pdf"})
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

    // In a process of its own, whose first helper is started for the TIFF file (the helper this
    // process keeps may have read a PDF before). The same helper, kept idle, then reads a PDF, and
    // a TIFF after it as before.
    auto tiffThenPdf = [&] {
        ImageDocument reader;
        const bool tiffRead = reader.open(tiff).ok();
        const QList<pid_t> helpers = samples::drawingHelpersOf(::getpid());
        if (!tiffRead || helpers.size() != 1)
            ::_exit(2);
        const QStringList before = pdfSideOf(helpers.first());
        reader.close();
        reader.setPdfResolution(50);
        const bool pdfRead = reader.open(pdf).ok() && reader.image().size() == QSize(425, 550);
        const bool sameHelper = samples::drawingHelpersOf(::getpid()) == helpers;
        const QStringList after = pdfSideOf(helpers.first());
        reader.close();
        const bool tiffAgain = reader.open(tiff).ok() && samples::samePixels(reader.image(), text);
        std::fprintf(stderr, "with a TIFF: [%s]; with a PDF: [%s]\n", qPrintable(before.join(',')), qPrintable(after.join(',')));
        ::_exit(pdfRead && sameHelper && tiffAgain ? 0 : 1);
    };
    EXPECT_EXIT(tiffThenPdf(), testing::ExitedWithCode(0),
                "with a TIFF: \\[\\]; with a PDF: \\[libpoppler.so,libqpdf,quorva-render-pdf\\]");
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
