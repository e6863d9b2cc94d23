// The media boxes a first PDF append reads to sum the pages' work: however a box is written, an
// append never takes a document past the limit every reader reads a document within, nor refuses
// one the readers read well within it.
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"
#include "tests/support/hostile_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace img;
using namespace hostile;

namespace {

// As many pages as a document's pixels allow when each counts as the least a page counts (a
// letter page does): one more of them is past the limit.
constexpr int kPagesAtLimit = 4208;

const QByteArray kLetter = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
const QByteArray kBare = "<< /Type /Page /Parent 2 0 R >>";
QByteArray pageWithBox(const QByteArray& box) { return "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " >>"; }

// A document of `pages` pages whose first page's dictionary is `first` and every other one `other`;
// the page tree holds `treeEntries` besides its kids and count.
QByteArray documentOf(int pages, const QByteArray& first, const QByteArray& other = kLetter,
                      const QByteArray& treeEntries = "")
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(i + 3) + " 0 R ";
        objects << (i == 0 ? first : other);
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " " + treeEntries + " >>";
    return pdfFile(objects);
}

struct Case {
    const char* name;
    QByteArray bytes;
};

// Each document opens; a page appended to it must be refused, the file left as it was, and the
// document still open.
void expectAppendRefusedAtLimit(const QList<Case>& cases)
{
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("TR%1.PDF").arg(++n, 6, 10, QChar('0')));
        samples::writeFile(path, c.bytes);
        {
            ImageDocument before;
            before.setPdfResolution(20);
            const Status opened = before.open(path);
            ASSERT_TRUE(opened.ok()) << opened.text.toStdString();
        }
        ImageDocument page;
        page.setImage(samples::textPage(200, 1), 200, 200);
        page.setAppendImage(true);
        page.setPdfResolution(20);   // a document written again whole has its pages drawn at this
        const Status appended = page.saveAs(path);
        const QByteArray after = samples::readFile(path);
        EXPECT_EQ(appended.failure, Failure::TooLarge)
            << appended.text.toStdString() << (after.startsWith(c.bytes) ? " (appended in place)" : "");
        EXPECT_TRUE(after == c.bytes) << "the file went from " << c.bytes.size() << " to " << after.size() << " bytes";
        ImageDocument doc;
        doc.setPdfResolution(20);
        const Status reopened = doc.open(path);
        EXPECT_NE(reopened.failure, Failure::TooLarge) << reopened.text.toStdString();
    }
}

} // namespace

// A box that holds what no PDF reads as a number ("NaN", "Infinity": the readers count such a page
// as a letter page) is no box the append can sum: a sum that is not a number passes any limit.
TEST(ImageMediaBox, ABoxOfNoNumbersNeverLetsAnAppendPassTheLimit)
{
    expectAppendRefusedAtLimit({
        {"NaN", documentOf(kPagesAtLimit, pageWithBox("[0 0 NaN 792]"))},
        {"-nan", documentOf(kPagesAtLimit, pageWithBox("[0 0 -nan 792]"))},
        {"+NaN", documentOf(kPagesAtLimit, pageWithBox("[0 0 +NaN 792]"))},
        {"nan(1)", documentOf(kPagesAtLimit, pageWithBox("[0 0 nan(1) 792]"))},
        {"NAN in the page tree's box", documentOf(kPagesAtLimit, kBare, kBare, "/MediaBox [0 0 NAN 792]")},
        {"Infinity less Infinity", documentOf(kPagesAtLimit, pageWithBox("[Infinity 0 Infinity 792]"))},
        {"INF by a height of none", documentOf(kPagesAtLimit, pageWithBox("[0 0 INF 0]"))},
        {"nan", documentOf(kPagesAtLimit, pageWithBox("[0 0 nan 792]"))},
        {"inf less inf", documentOf(kPagesAtLimit, pageWithBox("[inf 0 inf 792]"))},
        {"a width past the largest double by a height of none", documentOf(kPagesAtLimit, pageWithBox("[0 0 1e308 0]"))},
    });
}

// The readers take a page's box as they find it: the last of two entries of one key, a key's name
// written with #xx escapes. Each first page below counts as two letter pages to them.
TEST(ImageMediaBox, ABoxTheReadersFindOtherwiseNeverLetsAnAppendPassTheLimit)
{
    expectAppendRefusedAtLimit({
        {"the box given twice", documentOf(kPagesAtLimit - 1, pageWithBox("[0 0 612 792] /MediaBox [0 0 1244.16 792]"))},
        {"the key's name written with a #",
         documentOf(kPagesAtLimit - 1, "<< /Type /Page /Parent 2 0 R /Media#42ox [0 0 1244.16 792] >>", kBare,
                    "/MediaBox [0 0 612 792]")},
    });
}

// A box the readers count as a letter page's is no reason to refuse an append to a document of two
// pages as past the limit.
TEST(ImageMediaBox, ABoxOfNoNumbersIsNoDocumentPastItsLimit)
{
    QTemporaryDir dir;
    int n = 0;
    for (const char* box : {"[0 0 inf 792]", "[0 0 INF 792]", "[0 0 Infinity 792]"}) {
        SCOPED_TRACE(box);
        const QString path = dir.filePath(QString("TR%1.PDF").arg(++n, 6, 10, QChar('0')));
        samples::writeFile(path, documentOf(2, pageWithBox(box)));
        ImageDocument page;
        page.setImage(samples::textPage(200, 1), 200, 200);
        page.setAppendImage(true);
        const Status appended = page.saveAs(path);
        EXPECT_TRUE(appended.ok()) << appended.text.toStdString();
        ImageDocument doc;
        doc.setPdfResolution(20);
        ASSERT_TRUE(doc.open(path).ok());
        EXPECT_EQ(doc.pageCount(), 3);
    }
}

// The readers count a box as qpdf reads it: plain decimals too long for a double are sides past
// the largest number. By a side of none, or less one another, they are no number of pixels, which
// no limit would stop; such a page counts as more than a document may hold, as the same side by a
// letter page's height does.
TEST(ImageMediaBox, APageOfSidesPastTheLargestNumberIsPastTheReadersLimit)
{
    const QByteArray huge = "1" + QByteArray(310, '0') + ".0";
    QTemporaryDir dir;
    int n = 0;
    const QList<Case> cases{
        {"a width past the largest number by a height of none", documentOf(2, kLetter, pageWithBox("[0 0 " + huge + " 0]"))},
        {"from below the least to past the largest", documentOf(2, kLetter, pageWithBox("[-" + huge + " 0 " + huge + " 0]"))},
        {"from past the largest to past the largest", documentOf(2, kLetter, pageWithBox("[" + huge + " 0 " + huge + " 792]"))},
        {"the page tree's box", documentOf(2, kLetter, kBare, "/MediaBox [0 0 " + huge + " 0]")},
        {"by a height of a letter page", documentOf(2, kLetter, pageWithBox("[0 0 " + huge + " 792]"))},
    };
    for (const Case& c : cases) {   // the page the open draws is a letter page
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("TR%1.PDF").arg(++n, 6, 10, QChar('0')));
        samples::writeFile(path, c.bytes);
        ImageDocument doc;
        doc.setPdfResolution(20);
        const Status opened = doc.open(path);
        EXPECT_EQ(opened.failure, Failure::TooLarge) << opened.text.toStdString();
    }
}
