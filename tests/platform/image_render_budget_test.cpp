// Each page of a document has its own time: a page refused for what it takes to draw costs the
// pages after it nothing, and the document as a whole still takes no more than a document may,
// however its pages end.
#include "platform/image/image_document.h"
#include "platform/image/render_client.h"
#include "platform/image/render_protocol.h"
#include "tests/platform/image_samples.h"
#include "tests/support/hostile_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace img;
using namespace img::detail;

namespace {

// How a document's pages went when each was asked for in turn, until the budget refused one at
// once: a page is drawn when it takes less than it may, and is otherwise refused when it has
// taken all it may.
struct PagedThrough {
    int drawn = 0;
    int refused = 0;
    int asked = 0;
    double spent = 0;
};

PagedThrough pageThrough(const QList<double>& takes)
{
    DrawingBudget budget;
    PagedThrough run;
    run.spent = 0.5;   // reading the document
    for (const double page : takes) {
        const double left = budget.left(run.spent);
        if (left < 1)
            break;
        const double may = std::min<double>(left, kPageSeconds);
        const bool drawn = page < may;
        const double took = drawn ? page : may;
        run.spent += took;
        budget.charge(took, drawn);
        ++run.asked;
        ++(drawn ? run.drawn : run.refused);
    }
    return run;
}

} // namespace

TEST(ImageRenderBudget, ARefusedPageCostsThePagesAfterItNothingAndTheDocumentStaysBounded)
{
    const struct {
        const char* name;
        QList<double> takes;   // each page's processor time, in seconds
        std::optional<int> drawn;
        bool allAsked;
    } cases[] = {
        {"a cheap page after a page refused for time", {0.4, 40, 0.4}, 2, true},
        {"cheap pages between pages refused for time", {0.4, 40, 0.4, 40, 0.4, 40, 0.4}, 4, true},
        // Pages that are refused are bounded by the document's ceiling, as pages drawn are.
        {"pages each refused at a page's limit", QList<double>(100, 40), 0, false},
        {"cheap pages each after a page refused", [] {
             QList<double> pages;
             for (int i = 0; i < 50; ++i)
                 pages << 40 << 0.4;
             return pages;
         }(), std::nullopt, false},
        {"pages each drawn just within a page's limit", QList<double>(100, 14), 1, false},
        {"pages each drawn in a little less than a page's share", QList<double>(200, kPerPageSeconds * 0.95),
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PagedThrough run = pageThrough(c.takes);
        if (c.drawn) {
            EXPECT_EQ(run.drawn, *c.drawn);
        }
        EXPECT_EQ(run.asked == c.takes.size(), c.allAsked) << run.asked << " pages asked for";
        EXPECT_LE(run.spent, kDocumentCeiling);
    }
}

// The engine and the viewer keep one helper for the pages of an open document: after its slow
// page is refused, the cheap page after it is drawn.
TEST(ImageRenderBudget, AnOpenDocumentDrawsACheapPageAfterARefusedSlowOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000001.PDF");
    samples::writeFile(path, hostile::pagesDrawingAt(hostile::tilingPattern("0.01"), {2}, 3));
    ImageDocument doc;
    doc.setPdfResolution(50);
    ASSERT_TRUE(doc.open(path).ok());
    const Status slow = doc.setPageNumber(1);
    EXPECT_FALSE(slow.ok());
    EXPECT_TRUE(slow.text.startsWith("Page 2 ") && slow.text.contains("than a page may")) << slow.text.toStdString();
    const Status cheap = doc.setPageNumber(2);
    ASSERT_TRUE(cheap.ok()) << cheap.text.toStdString();
    EXPECT_EQ(doc.pageNumber(), 2);
    // Page 3's block: 108 x 36 pt at 72 pt from the left, 156 pt from the top.
    EXPECT_EQ(samples::darkPixels(doc.image(), QRect(52, 110, 70, 20)), 70 * 20);
    EXPECT_EQ(samples::darkPixels(doc.image()), samples::darkPixels(doc.image(), QRect(45, 104, 85, 32)));
}
