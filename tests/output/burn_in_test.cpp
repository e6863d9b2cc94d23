// Header lines and the authorization burned into output pages.

#include "tests/output/output_fixture.h"
#include "common/dates.h"
#include "common/messages.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "output/burn_in.h"
#include "output/frm_common.h"
#include "platform/image/image_document.h"
#include "platform/image/page_canvas.h"
#include "tests/platform/image_samples.h"

#include <QDate>
#include <QLocale>
#include <QPainter>
#include <poppler-qt6.h>

using namespace frmCommon;

namespace {

using BurnIn = OutputTest;

// The items of the header lines: every item ends with four blanks.
QStringList itemsOf(const QString& line)
{
    // Checks the trailing blanks before splitting. They give an empty last part, which removeAll
    // drops, so "SO#: SO-4471    PO#: PO-99812    " yields two items and an empty line yields
    // none.
    EXPECT_TRUE(line.isEmpty() || line.endsWith("    ")) << line.toStdString();
    QStringList items = line.split("    ");
    items.removeAll(QString());
    return items;
}

// A page of one colour, 200 dpi.
void fillPage(img::ImageDocument& doc, int width, int height, bool black)
{
    // A failed ASSERT leaves just this helper; the calling test runs on with whatever page it has.
    ASSERT_TRUE(doc.newImage(width, height, img::ImageKind::BiLevel, 200).ok());
    img::PageCanvas canvas(doc);
    canvas.painter()->fillRect(QRect(0, 0, width, height), black ? Qt::black : Qt::white);
}

// Rows from the top that hold no dark pixel.
int whiteRowsAtTop(const QImage& page)
{
    // Stops at the first row with ink, so the result is the height of a white band above a black
    // page; a page without ink gives its full height.
    for (int y = 0; y < page.height(); ++y)
        if (samples::darkPixels(page, QRect(0, y, page.width(), 1)) > 0)
            return y;
    return page.height();
}

QRect darkBounds(const QImage& page)
{
    // Converting first lets the same threshold serve bi-level and colour pages. The rectangle
    // starts null and grows pixel by pixel, so a page without ink returns a null one, and bottom()
    // is the last dark row itself.
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    QRect r;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            if (qGray(grey.pixel(x, y)) < 128)
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

TEST_F(BurnIn, HeaderLinesWrapInDefinitionOrder)
{
    g.FaxCompanyName = "Northern Steel and Wire Company";
    g.MsgToCompany = "Customer Fabrication Works Incorporated";
    g.MsgOrder = "SO-4471";
    g.MsgInvoice = "";                    // an empty value drops its label too
    g.MsgCustPO = "PO-99812";
    g.MsgPart = "P-100";
    g.MsgPartDesc = "Seamless tube, cold drawn, annealed";
    g.MsgQuantity = "12";
    g.MsgHeat = "H123456";
    g.MsgTag = "T9";
    mdlCommon::InitMessages();
    // MsgTag holds a value, so the missing Tag item in the expected list comes from the False in
    // this definition and not from an empty value.
    setIni("Custom", "Message12", "Tag|Tag|False|Tag:");   // switched off
    const int width = 1700;
    const QStringList lines = HeaderLines(width, 3, 7);
    QStringList items;
    for (const QString& line : lines)
        items << itemsOf(line);
    const QString date = QLocale().toString(QDate::currentDate(), mdlCommon::ShortDateFormat());
    // The items of all lines are joined before comparing, so this checks order and content
    // wherever the breaks fall; the breaks are checked below.
    EXPECT_EQ(items, (QStringList{"From: Northern Steel and Wire Company", "Date: " + date,
                                  "To: Customer Fabrication Works Incorporated", "SO#: SO-4471", "PO#: PO-99812",
                                  "Part: P-100", "Desc: Seamless tube, cold drawn, annealed", "Qty: 12",
                                  "Heat#: H123456", "Page: 3 of 7"}));
    // With a single line the wrapping checks below would have nothing to compare.
    ASSERT_GT(lines.size(), 1);
    const HeaderFont font = MakeHeaderFont(width);
    EXPECT_EQ(font.height, 24);   // 1700 x 8 / 566
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A line of one item may be wider than the page, since there is nowhere to break it. For
        // the others the trailing blanks are trimmed first: they may run past the edge.
        if (itemsOf(lines[i]).size() > 1) {
            EXPECT_FALSE(CheckTextWidth(lines[i].trimmed(), font, width)) << lines[i].toStdString();
        }
        // CheckTextWidth is true for text that is too wide. The line before keeps its four blanks
        // here, as they would separate the two items; if both fitted together, the line was broken
        // too early.
        if (i > 0) {   // the line's first item did not fit after the line before
            EXPECT_TRUE(CheckTextWidth(lines[i - 1] + itemsOf(lines[i]).first(), font, width)) << i;
        }
    }

    // A one-page document shows no page item; a larger font size means fewer items a line.
    EXPECT_FALSE(HeaderLines(width, 1, 1).join("").contains("Page:"));
    setIni("Info", "FontSize", "16");
    // Twice the font size doubles the height: 1700 x 16 / 566 is 48.
    EXPECT_EQ(MakeHeaderFont(width).height, 48);
    EXPECT_GT(HeaderLines(width, 3, 7).size(), lines.size());
}

TEST_F(BurnIn, ManyItemsMakeMoreLinesAndNoneIsDropped)
{
    mdlCommon::InitMessages();
    g.MsgHeat = "H1";
    // Adds 36 items that share one value but carry their own number in the label, so a dropped one
    // is named by the failing check.
    for (int n = 15; n <= 50; ++n)
        setIni("Custom", "Message" + QString::number(n), QString("Heat|Heat|True|X%1:").arg(n));
    setIni("Info", "FontSize", "60");
    const QStringList lines = HeaderLines(300, 1, 1);   // a narrow page, a large font: one item a line
    // 36 lines for the added items and at least one more for the messages numbered below 15.
    EXPECT_GE(lines.size(), 37);
    const QString all = lines.join("");
    for (int n = 15; n <= 50; ++n)
        EXPECT_TRUE(all.contains(QString("X%1: H1").arg(n))) << n;

    // Every value empty: one empty line.
    g.MsgHeat.clear();
    // Starts at 1 to replace the messages that have a value of their own too, such as the date.
    // Page 1 of 1 adds no page item, so nothing is left to print.
    for (int n = 1; n <= 50; ++n)
        setIni("Custom", "Message" + QString::number(n), "Heat|Heat|True|Heat#:");
    EXPECT_EQ(HeaderLines(1700, 1, 1), QStringList{QString()});
}

TEST_F(BurnIn, BandsKeepThePageSizeAndCompressTheContent)
{
    ScriptedPrompter boxes;
    // The line height of 24 is what MakeHeaderFont gives for a width of 1700; the two must change
    // together.
    const int width = 1700, height = 2200, line = 24;
    struct {
        const char* what;
        int lines;   // band height in text lines
    } cases[] = {{"empty header", 1}, {"authorization text", 2}, {"three header lines", 3}};
    for (const auto& c : cases) {
        img::ImageDocument page;
        // On a black page the white rows at the top are the band itself, even when no text is
        // drawn in it.
        fillPage(page, width, height, true);
        // The two-line case goes through AddStampText with an empty text, the others through
        // AddText with a list of empty strings: the band is added although there is nothing to
        // write.
        if (c.lines == 2) {
            g.AuthorizationText = "";
            AddStampText(page);
        } else {
            AddText(page, QStringList(c.lines));
        }
        EXPECT_EQ(page.width(), width) << c.what;
        EXPECT_EQ(page.height(), height) << c.what;
        // The band makes the page taller, then the whole is squeezed back to 2200 rows, and the
        // band shrinks with it. Three lines are 72 rows: 72 x 2200 / 2272 is about 69.7.
        const double expected = double(c.lines * line) * height / (height + c.lines * line);
        EXPECT_NEAR(whiteRowsAtTop(page.image()), expected, 1.5) << c.what;
    }

    // The authorization text stands on the second line, from the left margin.
    img::ImageDocument page;
    fillPage(page, width, height, false);
    g.AuthorizationText = "APPROVED FOR SHIPMENT";
    AddStampText(page);
    const QRect ink = darkBounds(page.image());
    // Two lines of 24 give 2200 / 2248, about 0.979, so the second line lies between rows 23 and
    // 47.
    const double scale = double(height) / (height + 2 * line);
    EXPECT_GE(ink.top(), int(line * scale));
    EXPECT_LE(ink.bottom(), int(2 * line * scale) + 1);
    // The margin is 50 pixels; the range leaves room for the blank edge of the first letter.
    EXPECT_GE(ink.left(), 50);
    EXPECT_LE(ink.left(), 60);
}

TEST_F(BurnIn, AStampKeepsItsPrintedSize)
{
    img::ImageDocument stamp;
    // 300 x 150 pixels at 300 dpi print as 1 x 0.5 inch, which is 200 x 100 pixels on the 200 dpi
    // page.
    ASSERT_TRUE(stamp.newImage(300, 150, img::ImageKind::BiLevel, 300).ok());
    {
        // The block ends the canvas and its painter before the stamp is saved.
        img::PageCanvas canvas(stamp);
        canvas.painter()->fillRect(QRect(0, 0, 300, 150), Qt::black);
    }
    g.AuthorizationStamp = inst.path("stamp.tif");
    ASSERT_TRUE(stamp.saveAs(g.AuthorizationStamp).ok());
    img::ImageDocument page;
    fillPage(page, 1700, 2200, false);
    ScriptedPrompter boxes;
    AddStamp(page);
    const QRect ink = darkBounds(page.image());
    EXPECT_EQ(ink.left(), 50);
    EXPECT_NEAR(ink.width(), 200, 1);                       // two thirds of 300
    // The squeeze works on the height alone: about 95.7 rows are left of 100, while the width
    // stays at 200.
    EXPECT_NEAR(ink.height(), 100.0 * 2200 / 2300, 1.5);    // 100 rows, compressed with the page
}

TEST_F(BurnIn, CopiesComeOutBlackOnWhiteWithPixelsOnly)
{
    g.AddMessageOn = true;
    g.Authorization = "T";
    g.AuthorizationText = "APPROVED";
    g.MsgHeat = "H777";
    for (const QString& name : {QString("TR000321.PDF"), QString("TR000322.TIF")}) {
        const QString doc = makeDocument(name, 2);
        ScriptedPrompter boxes;
        const QString copy = SaveFile(doc, "All", 0, false);
        ASSERT_FALSE(copy.isEmpty()) << name.toStdString();
        const QList<QImage> pages = pagesOf(copy);
        ASSERT_EQ(pages.size(), 2);
        for (const QImage& p : pages) {
            // The pages keep their size although the header and the authorization were added above
            // the content.
            EXPECT_EQ(p.size(), QSize(1700, 2200));
            // Mostly white, with the header's ink in the band.
            EXPECT_LT(samples::darkPixels(p), qint64(p.width()) * p.height() / 5) << name.toStdString();
            // The limit of a fifth would be broken by a page with black and white swapped; this
            // one makes sure that the header was really drawn.
            EXPECT_GT(samples::darkPixels(p, QRect(0, 0, p.width(), 70)), 100) << name.toStdString();
        }
        if (name.endsWith("PDF")) {
            // Another reader sees the same: white paper, and no text at all.
            std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(copy);
            ASSERT_TRUE(pdf);
            const QImage shown = pdf->page(0)->renderToImage(50, 50).convertToFormat(QImage::Format_Grayscale8);
            EXPECT_LT(samples::darkPixels(shown), qint64(shown.width()) * shown.height() / 5);
            const samples::ToolRun text = samples::runTool("pdftotext", {copy, "-"});
            // A failed run could print nothing as well, so the exit code is checked before the
            // empty output counts as proof.
            EXPECT_EQ(text.exitCode, 0);
            // pdftotext ends a page with a form feed, which trimmed() removes.
            EXPECT_EQ(text.output.trimmed(), "") << text.output.toStdString();
        }
    }
}
