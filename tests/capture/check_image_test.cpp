// CheckImage: the page as it is left in the image control, and the question about short pages.
#include "capture/mdl_view_scan.h"
#include "common/process_state.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QPainter>

using namespace mdlViewScan;

namespace {

class CheckImageTest : public CaptureTest {
protected:
    // Shared by all CheckImage calls of one test, so a page drawn by an earlier call can still be
    // there.
    ScanImageControl imc;
};

// The page as black and white pixels, whatever its colour table.
QImage pixels(const QImage& page) { return page.convertToFormat(QImage::Format_RGB32); }

} // namespace

// The resolution counts as whole dots per inch, rounded down: 299.9994 gives 299, and 299 x 11 =
// 3289 rows. A page of 3284 rows is five short and passes, one of 3283 is six short and raises the
// question.
TEST_F(CheckImageTest, PagesAreCutToTheFrameAndOnlyMoreThanFiveRowsShortIsAsked)
{
    const struct {
        int rows;
        int kept;
        bool asked;
    } cases[] = {{3289, 3289, false}, {3400, 3289, false}, {3284, 3284, false}, {3283, 3283, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        // A new prompter for each case, so that seen() counts the boxes of that case alone.
        ScriptedPrompter boxes;
        if (c.asked)
            boxes.queue(ui::vbYes);
        EXPECT_EQ(CheckImage(imc, monoPage(64, c.rows, 300), 11), PageCheck::Keep);
        EXPECT_EQ(imc.doc().height(), c.kept);
        EXPECT_EQ(imc.doc().width(), 64);
        EXPECT_EQ(boxes.seen().size(), c.asked ? 1 : 0);
    }
}

TEST_F(CheckImageTest, TheShortPageQuestionTellsBothLengthsAndNoLeavesThePageCutOnly)
{
    // Invert is on so that the No branch can show that it stops before inverting.
    setInfo("Invert", "True");
    // 2990 rows at 299 dots per inch make exactly the 10 inches quoted in the message.
    const QImage delivered = monoPage(64, 2990, 300);
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbNo);
        EXPECT_EQ(CheckImage(imc, delivered, 11), PageCheck::Abort);
        ASSERT_EQ(boxes.seen().size(), 1);
        const ui::Box& box = boxes.seen()[0];
        EXPECT_EQ(box.title, "Scanner Error");
        EXPECT_EQ(box.style, ui::vbYesNo | ui::vbCritical | ui::vbDefaultButton2);
        EXPECT_EQ(box.text, "The image returned from the scanner was too small!\r\n"
                            "It should have been 11 inches but instead was 10 inches.\r\n"
                            "You may need to use the scanner's interface to scan these documents or you might try "
                            "upgrading drivers for you scanner.\r\n"
                            "To use this scan anyway select 'Yes' or select 'No' to abort this scan.\r\n"
                            "To permanently ignore this problem, Select 'Ignore Size Check' in the Change System "
                            "Information form.");
        EXPECT_EQ(pixels(imc.doc().image()), pixels(delivered)) << "not inverted after No";
        // Holds only while nothing has been drawn in this control, so the No case has to come
        // before the Yes case.
        EXPECT_TRUE(imc.image().isNull()) << "not redrawn after No";
    }
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);
        EXPECT_EQ(CheckImage(imc, monoPage(64, 2000, 200), 11.7), PageCheck::Keep);
        // 200 dpi is stored as 7874 dots per metre and counts as 199, and 2000 / 199 =
        // 10.0502512562814.
        EXPECT_TRUE(boxes.onlyText().contains("It should have been 11.7 inches but instead was 10.0502512562814 inches."));
        QImage inverted = pixels(monoPage(64, 2000, 200));
        inverted.invertPixels(QImage::InvertRgb);
        EXPECT_EQ(pixels(imc.doc().image()), inverted);
        EXPECT_EQ(pixels(imc.image()), inverted) << "redrawn after Yes";
    }
    // The same short page that was refused above is now kept, with no answer queued for it.
    setInfo("IgnoreSize", "True");
    EXPECT_EQ(CheckImage(imc, delivered, 11), PageCheck::Keep);   // no question at all
}

TEST_F(CheckImageTest, PaletteCheckAndInvertTogetherLeaveThePageAsItCame)
{
    // 2189 is 199 x 11, the full height at this resolution, so these pages are neither cut nor
    // asked about and only their colours can change.
    const QImage backwards = monoPage(64, 2189, 200, true);   // second palette entry black
    const QImage usual = monoPage(64, 2189, 200, false);
    // The palette check inverts a page whose second entry is black, and Invert does so once more;
    // with both on, the two cancel out.
    QImage inverted = pixels(backwards);
    inverted.invertPixels(QImage::InvertRgb);
    const struct {
        const char* checkPalette;
        const char* invert;
        // Refers to the local pages above, which outlive the table.
        const QImage& page;
        QImage expected;
    } cases[] = {
        {"True", "True", backwards, pixels(backwards)},
        {"True", "", backwards, inverted},
        {"True", "", usual, pixels(usual)},
        {"", "", backwards, pixels(backwards)},
    };
    for (const auto& c : cases) {
        // Both keys are written for each case, an empty value standing for off, so that no setting
        // carries over from the case before.
        setInfo("CheckPalette", c.checkPalette);
        setInfo("Invert", c.invert);
        CheckImage(imc, c.page, 11);
        EXPECT_EQ(pixels(imc.doc().image()), c.expected) << c.checkPalette << "/" << c.invert;
    }
}

TEST_F(CheckImageTest, GreyPagesAreReducedToTwoColoursBeforeTheCut)
{
    QImage page = greyPage(200, 3400, 300);
    // Rows count from 0, so 3288 is the last of the 3289 kept. A cut one row too high would lose
    // this line, and the checks on rows 3288 and 3287 pin its place.
    for (int x = 0; x < 200; ++x)
        page.scanLine(3288)[x] = 0;   // the last row kept is black, the rows below are cut
    CheckImage(imc, page, 11);
    EXPECT_EQ(imc.doc().imageColors(), 2);
    EXPECT_EQ(imc.doc().height(), 3289);
    EXPECT_EQ(pixels(imc.doc().image()).pixel(199, 3288), qRgb(0, 0, 0));
    EXPECT_EQ(pixels(imc.doc().image()).pixel(199, 3287), qRgb(255, 255, 255));
    // The bar's grey of 40 falls on the black side; it covers columns 0 to 99 of the first ten
    // rows, so the point (150, 100) below lies on white paper.
    EXPECT_EQ(pixels(imc.doc().image()).pixel(0, 0), qRgb(0, 0, 0));       // the dark bar is black
    EXPECT_EQ(pixels(imc.doc().image()).pixel(150, 100), qRgb(255, 255, 255));
}

TEST_F(CheckImageTest, DeskewStraightensAPageWhenAsked)
{
    // A page of text-like lines turned by 2 degrees.
    QImage page(1700, 2200, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        // Moves the origin to the centre of the 1700 x 2200 page and back, so that the lines turn
        // about the middle and stay on the page.
        p.translate(850, 1100);
        p.rotate(2);
        p.translate(-850, -1100);
        for (int y = 200; y < 2000; y += 40)
            p.fillRect(150, y, 1400, 12, Qt::black);
    }
    page.setDotsPerMeterX(qRound(200 / 0.0254));
    page.setDotsPerMeterY(qRound(200 / 0.0254));
    setInfo("Deskew", "True");
    // Keeps the height of the straightened page from raising the size question.
    setInfo("IgnoreSize", "True");
    CheckImage(imc, page, 11);
    // Straight lines: a row through the middle of a bar is black across most of the bar.
    const QImage done = pixels(imc.doc().image());
    int bestRun = 0;
    for (int y = 0; y < done.height(); ++y) {
        int run = 0;
        // Counts the black pixels of the whole row, whether or not they touch.
        for (int x = 0; x < done.width(); ++x)
            run += done.pixel(x, y) == qRgb(0, 0, 0);
        bestRun = std::max(bestRun, run);
    }
    // The bars are 1400 pixels long and 12 high. Tilted by 2 degrees, a row stays inside one bar
    // for only about 12 / sin 2° = 344 pixels and meets two bars at most, so a count above 1300
    // needs nearly level lines.
    EXPECT_GT(bestRun, 1300);
}
