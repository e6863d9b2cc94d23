// Job files as fax documents, the dial-string check and the cover page.

#include "platform/fax/cover_page.h"
#include "platform/fax/fax_control.h"
#include "platform/fax/fax_types.h"
#include "platform/image/fax_document.h"
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Saves through one ImageDocument, one page per save, so a multi-page result relies on appending.
// A failed save is recorded as a test failure but the path is still returned, and an empty page
// list writes no file at all.
QString writeDocument(const QString& path, const QList<QSizeF>& pages, int dpi = 200)
{
    img::ImageDocument doc;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        doc.setImage(samples::textPage(dpi, int(i) + 1, pages[i]), dpi, dpi);
        // False for page 0 so the first save starts the document; true afterwards, or each save
        // would replace the pages before it.
        doc.setAppendImage(i > 0);
        EXPECT_TRUE(doc.saveAs(path).ok());
    }
    return path;
}

// The height in rows of every page of a document.
QList<int> pageRows(const QString& path)
{
    QList<int> rows;
    img::ImageDocument doc;
    // An unreadable file gives an empty list, so the caller's comparison fails instead of the
    // helper stopping the test.
    if (!doc.open(path).ok())
        return rows;
    for (int i = 0; i < doc.pageCount(); ++i) {
        doc.setPageNumber(i);
        rows << doc.height();
    }
    return rows;
}

} // namespace

TEST(FaxJobFile, PagesOfEveryDocumentInOrderAtFaxWidthThatTiffinfoReads)
{
    QTemporaryDir dir;
    // a letter page at 200 dpi, then a legal page at 300 dpi and an A4 page in a PDF
    const QString tif = writeDocument(dir.filePath("TR000001.TIF"), {{8.5, 11}});
    // A second resolution shows that the row count follows the page's inches, not its stored
    // pixels.
    const QString tif2 = writeDocument(dir.filePath("TR000002.TIF"), {{8.5, 14}}, 300);
    const QString pdf = writeDocument(dir.filePath("TR000003.PDF"), {{8.27, 11.69}});
    const QString job = dir.filePath("FX140000.FMF");
    int pages = 0;
    const img::Status s = img::writeFaxDocument({tif, tif2, pdf}, job, &pages);
    ASSERT_TRUE(s.ok()) << s.text.toStdString();
    EXPECT_EQ(pages, 3);
    // every page keeps its proportions in inches at 1728 pixels wide, 196 rows an inch
    const double scale = (1728 / 204.0);
    // The width of 1728 pixels at 204 an inch is about 8.47 inches, slightly under 8.5, so letter
    // gives 2148.54, rounded to 2149 rows, not 11 * 196 = 2156. Legal gives 2735 and A4 2347.
    EXPECT_EQ(pageRows(job), (QList<int>{int(std::lround(11 / 8.5 * scale * 196)), int(std::lround(14 / 8.5 * scale * 196)),
                                         int(std::lround(11.69 / 8.27 * scale * 196))}));
    int counted = 0;
    EXPECT_TRUE(img::readFaxDocument(job, &counted).ok());
    EXPECT_EQ(counted, 3);

    // tiffinfo reads the job independently of the img code that wrote it, and each count of 3
    // requires the tag on every page.
    const samples::ToolRun info = samples::runTool("tiffinfo", {job});
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    EXPECT_EQ(info.output.count("Image Width: 1728"), 3);
    EXPECT_EQ(info.output.count("Resolution: 204, 196 pixels/inch"), 3);
    EXPECT_EQ(info.output.count("Compression Scheme: CCITT Group 4"), 3);
    EXPECT_EQ(info.output.count("Photometric Interpretation: min-is-white"), 3);
    // Page numbers start at 0 and are followed by the total, so the last of three pages reads 2-3.
    EXPECT_TRUE(info.output.contains("Page Number: 0-3")) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains("Page Number: 2-3"));
    // the text is still there after scaling
    img::ImageDocument doc;
    ASSERT_TRUE(doc.open(job).ok());
    EXPECT_GT(samples::darkPixels(doc.image()), 10000);
}

TEST(FaxJobFile, WhatIsNoFaxDocumentIsRefusedAndAFailedWriteLeavesNoFile)
{
    QTemporaryDir dir;
    const QString stored = writeDocument(dir.filePath("TR000001.TIF"), {{8.5, 11}});
    const QString garbage = dir.filePath("FX000001.FMF");
    samples::writeFile(garbage, "not a fax at all");
    const struct {
        QString path;
        img::Failure failure;
    } cases[] = {{stored, img::Failure::BadFormat},   // a stored 1700-pixel page is no fax page
                 {garbage, img::Failure::BadFormat},
                 {dir.filePath("missing.FMF"), img::Failure::NotFound}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(img::readFaxDocument(c.path).failure, c.failure);
    }
    const QString job = dir.filePath("FX000002.FMF");
    // The readable source comes first, so the failure arises only at the second one, when there
    // may already be output to clear away.
    EXPECT_FALSE(img::writeFaxDocument({stored, garbage}, job).ok());
    EXPECT_FALSE(QFile::exists(job));
    // The two files are the stored page and the garbage; QDir::Hidden also counts names that begin
    // with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);   // no temporary left

    // the control: an empty list makes no job file (a cover page alone), a bad one is refused
    fax::FaxControl control(fax::openBackend({dir.filePath("spool"), {}, {}, {}}));
    QString path = dir.filePath("FX000003.FMF");
    // The path is passed as a variable because the call changes it: success with an empty path
    // means there is no job file to send.
    EXPECT_TRUE(control.makeJobFile(path, {}, 0).ok);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FALSE(control.setFaxJobFile(garbage).ok);
    EXPECT_TRUE(control.faxJobFile().isEmpty());
}

TEST(FaxNumber, OnlyDialStringsPass)
{
    // A dash passes inside a number but not at its start, and one foreign character, even a
    // newline between digits, refuses the whole string.
    const struct {
        const char* number;
        bool ok;
    } cases[] = {
        {"555-0100", true},        {"+1 (555) 010-0100", true}, {"9,,5550100", true}, {"0", true},
        {"", false},               {"-t 99", false},            {"-5550100", false},  {"555 0100; rm", false},
        {"555\n0100", false},      {"555/0100", false},         {"$(id)", false},     {"five", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fax::isDialString(c.number), c.ok) << c.number;
}

TEST(FaxCoverPage, PlaceholdersAreFilledOnceAndAnUnreadableTemplateGivesTheBuiltInLayout)
{
    fax::SendValues v;
    // The name itself holds a placeholder. It must come out literally while the template's own
    // {Pages} becomes 4, which fails if filled-in values are scanned again.
    v.toName = "Jo {Pages}";
    v.toFaxNumber = "555-0100";
    v.message = "Two\nlines";
    EXPECT_EQ(fax::fillCoverTemplate("To {ToName} at {ToFax}: {Message} ({Pages}, {Date}) {Unknown}", v, QDate(2026, 1, 5), 4),
              "To Jo {Pages} at 555-0100: Two\nlines (4, 1/5/2026) {Unknown}");

    QTemporaryDir dir;
    // Nothing exists at this path yet, so the first rendering has to fall back and name the file
    // in its reason; the template is written only afterwards.
    v.coverPage = dir.filePath("quorva.cpe");
    fax::CoverPage missing = fax::renderCoverPage(v, QDate(2026, 1, 5), 3);
    EXPECT_TRUE(missing.builtIn);
    EXPECT_TRUE(missing.why.contains("quorva.cpe"));
    EXPECT_EQ(missing.page.width(), img::kFaxWidth);
    EXPECT_GT(samples::darkPixels(missing.page), 1000);

    samples::writeFile(v.coverPage, "*COVER\n## not drawn\nFor {ToName}\n");
    fax::CoverPage own = fax::renderCoverPage(v, QDate(2026, 1, 5), 3);
    EXPECT_FALSE(own.builtIn);
    EXPECT_EQ(own.page.width(), img::kFaxWidth);
    // A cover page is a full 11 inches, 2156 rows, unlike the scaled letter page of a job.
    EXPECT_EQ(own.page.height(), 11 * 196);
    // the own template draws less than the built-in layout with its twelve lines
    EXPECT_LT(samples::darkPixels(own.page), samples::darkPixels(missing.page));
    // The lower bound rules out a blank page, which would also pass the comparison above.
    EXPECT_GT(samples::darkPixels(own.page), 500);
}
