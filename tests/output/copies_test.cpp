// Output copies: names, page selections, queues, failures and the annotation hook.

#include "tests/output/output_fixture.h"
#include "common/process_state.h"
#include "output/frm_common.h"
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace frmCommon;

namespace {

using Copies = OutputTest;

// Matched with contains(), because the full text of the box also carries the path of the copy.
const char* kNotCreated = "was not created!";

} // namespace

// The copy's name swaps TR for TM and, for any copy number but 0, adds an underscore, a space and
// the number. The space is no padding: copy 12 gives "TM000123_ 12.PDF".
TEST_F(Copies, CopyNames)
{
    struct {
        QString source;
        qint16 copy;
        bool email, pdf;
        QString expected;
    } cases[] = {
        {"/d/TR000123.TIF", 0, false, false, "TM000123.TIF"},
        {"/d/TR000123.TIF", 2, true, true, "TM000123_ 2.pdf"},
        {"/d/TR000123.TIF", 2, true, false, "TM000123_ 2.TIF"},
        {"/d/TR000123.TIF", 1, false, true, "TM000123_ 1.TIF"},   // fax and print keep the extension
        {"/d/TR000123.PDF", 12, false, false, "TM000123_ 12.PDF"},
        {"/d/TR1234567890.pdf", 0, true, true, "TM1234567890.pdf"},
    };
    for (const auto& c : cases) {
        // CopyName takes the PDF choice from g, not from an argument, so it must be set before the
        // call. It changes the extension only together with the email flag.
        g.PDF = c.pdf;
        EXPECT_EQ(CopyName(c.source, c.copy, c.email), c.expected) << c.source.toStdString() << " " << c.copy;
    }
}

// Selected pages come out in document order, whatever order they are typed in ("5,1" gives 1, then
// 5), and a number past the end is dropped as long as another page remains.
TEST_F(Copies, PageSelections)
{
    const QString doc = makeDocument("TR000123.TIF", 5);
    const QList<QImage> source = pagesOf(doc);
    struct {
        QString pages;
        QList<int> expected;   // source pages from 1
    } cases[] = {{"All", {1, 2, 3, 4, 5}}, {"", {1, 2, 3, 4, 5}}, {"2,4", {2, 4}}, {"5,1", {1, 5}}, {"3,9", {3}}};
    for (const auto& c : cases) {
        ScriptedPrompter boxes;
        const QString copy = SaveFile(doc, c.pages, 0, false);
        // Copy number 0 gives each case the same file name, so each run has to replace the copy of
        // the run before.
        ASSERT_EQ(copy, OutputFolder() + "/TM000123.TIF") << c.pages.toStdString();
        const QList<QImage> pages = pagesOf(copy);
        // An ASSERT, because the loop below indexes c.expected by the copy's page count.
        ASSERT_EQ(pages.size(), c.expected.size()) << c.pages.toStdString();
        // Expected pages count from 1 and the image list from 0: for "2,4" the second page of the
        // copy is compared with source[3].
        for (qsizetype i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(samples::samePixels(pages[i], source[c.expected[i] - 1])) << c.pages.toStdString() << " " << i;
    }

    // Page 7 of five: the warning, no copy, and none left from the run before.
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_EQ(SaveFile(doc, "7", 0, false), "");
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, "Image file '" + OutputFolder() + "/TM000123.TIF' was not created!");
    EXPECT_EQ(boxes.seen()[0].title, "Error");
    EXPECT_EQ(boxes.seen()[0].icon(), ui::vbExclamation);
    EXPECT_TRUE(outputFiles().isEmpty());
}

TEST_F(Copies, AStaleCopyIsReplacedNotAppendedTo)
{
    const QString doc = makeDocument("TR000123.TIF", 2);
    const QString stale = makeDocument("TR000999.TIF", 3);
    // The page count tells the outcomes apart: 2 is a replacement, 3 would be the stale file left
    // alone, 5 the new pages appended to it.
    QFile::copy(stale, OutputFolder() + "/TM000123.TIF");
    ScriptedPrompter boxes;
    EXPECT_EQ(pagesOf(SaveFile(doc, "All", 0, false)).size(), 2);
}

TEST_F(Copies, AFailedCopyLeavesNothing)
{
    // The data of the third page is spoilt: the first pages are copied, then the copy fails.
    const QString doc = makeDocument("TR000123.TIF", 3);
    const samples::ToolRun dump = samples::runTool("tiffdump", {doc});
    QList<qint64> strips;
    // Captures the file offset of a page's image data. Only an entry with a count of 1 matches, so
    // the test relies on each page being stored as a single strip.
    static const QRegularExpression offset("StripOffsets \\(273\\) \\w+ \\(\\d+\\) 1<(\\d+)>");
    for (auto m = offset.globalMatch(dump.output); m.hasNext();)
        strips << m.next().captured(1).toLongLong();
    // strips[2] is used below, so a dump that does not list exactly three strips must stop the
    // test here.
    ASSERT_EQ(strips.size(), 3) << dump.output.toStdString();
    QFile f(doc);
    // ReadWrite keeps the rest of the file. Opening it with WriteOnly alone would truncate it, and
    // the first two pages would be gone as well.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(strips[2]);
    f.write(QByteArray(400, '\0'));
    // Closed before the copy starts, so that the zeros have left the buffer and are in the file
    // SaveFile reads.
    f.close();
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    EXPECT_EQ(SaveFile(doc, "All", 0, false), "");
    EXPECT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(",").toStdString();

    // A missing document: the box, "" and no file.
    boxes.clear();
    boxes.allowDefaults();
    EXPECT_EQ(SaveFile(docs + "/TR000404.TIF", "All", 0, false), "");
    EXPECT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(outputFiles().isEmpty());
}

// The queue alternates path and page selection, and the header values hold one entry per document,
// all parted by semicolons. Copies are numbered from 1 by their place in the queue, and the second
// argument joins their paths.
TEST_F(Copies, SaveTempFilesJoinsTheCopiesOfAQueue)
{
    const QString a = makeDocument("TR000123.TIF", 3);
    const QString b = makeDocument("TR000456.TIF", 2);
    ScriptedPrompter boxes;
    // A header entry is a run of fields, each a double quote, a letter and the value, so the
    // second document's entry carries H2 as its heat.
    const QString fax = SaveTempFiles(a + ";All;" + b + ";2", "+", "\"HH1;\"HH2", false);
    EXPECT_EQ(fax, OutputFolder() + "/TM000123_ 1.TIF+" + OutputFolder() + "/TM000456_ 2.TIF");
    EXPECT_EQ(pagesOf(OutputFolder() + "/TM000123_ 1.TIF").size(), 3);
    EXPECT_EQ(pagesOf(OutputFolder() + "/TM000456_ 2.TIF").size(), 1);
    EXPECT_EQ(g.MsgHeat, "H2");   // the last file's header values stay

    g.PDF = true;
    const QString email = SaveTempFiles(a + ";1;" + b + ";All", ";", "", true);
    EXPECT_EQ(email, OutputFolder() + "/TM000123_ 1.pdf;" + OutputFolder() + "/TM000456_ 2.pdf");
    // The extension alone would prove little, so the content is checked to be PDF too.
    EXPECT_EQ(img::fileKindOfContent(OutputFolder() + "/TM000123_ 1.pdf"), img::FileKind::Pdf);

    EXPECT_EQ(SaveTempFiles("", "+", "", false), "");
}

TEST_F(Copies, ACopyThatCannotBeMadeIsLeftOutOfTheQueuesCopies)
{
    const QString a = makeDocument("TR000123.TIF", 3);
    const QString b = makeDocument("TR000456.TIF", 2);
    const QString c = makeDocument("TR000789.TIF", 1);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // page 9 of b was not there
    const TempCopies made = MakeTempCopies(a + ";All;" + b + ";9;" + c + ";All", "", false);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_TRUE(boxes.seen()[0].text.contains(kNotCreated));
    // The number follows the place in the queue, not the count of copies made: the third document
    // stays "_ 3" though the second failed.
    EXPECT_EQ(made.copies, (QStringList{OutputFolder() + "/TM000123_ 1.TIF", OutputFolder() + "/TM000789_ 3.TIF"}));
    // leftOut holds the path of the source document, not the name its copy would have had.
    EXPECT_EQ(made.leftOut, QStringList{b});
    EXPECT_EQ(outputFiles().size(), 2);
    boxes.clear();
    boxes.queue(ui::vbOK);
    // The failed document leaves no dangling "+" behind in the joined string.
    EXPECT_EQ(SaveTempFiles(a + ";All;" + b + ";9", "+", "", false), OutputFolder() + "/TM000123_ 1.TIF");

    // a cancelled run makes nothing and keeps nothing
    for (const QString& copy : outputFiles())
        QFile::remove(OutputFolder() + "/" + copy);
    boxes.clear();
    // Returning false stops the run. The report of 0 pages done passes and the report of 1
    // cancels, in the middle of the first document.
    hooks().progress = [](int done, int) { return done < 1; };
    const TempCopies cancelled = MakeTempCopies(a + ";All;" + c + ";All", "", false);
    hooks().progress = nullptr;
    EXPECT_TRUE(cancelled.copies.isEmpty());
    // Cancelling is not a failure of a document: nothing is reported as left out, and no box
    // appears.
    EXPECT_TRUE(cancelled.leftOut.isEmpty());
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(",").toStdString();
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(Copies, SaveCopyWritesTheSelectedPagesWithoutBurnIn)
{
    const QString doc = makeDocument("TR000123.TIF", 5);
    const QList<QImage> source = pagesOf(doc);
    // These three settings would burn text into an output copy. The pixel comparison below shows
    // that SaveCopy ignores them.
    g.AddMessageOn = true;
    g.Authorization = "T";
    g.AuthorizationText = "APPROVED";
    ScriptedPrompter boxes;
    const QString target = inst.path("mine.pdf");
    EXPECT_TRUE(SaveCopy(doc, target, "2,4"));
    const QList<QImage> pages = pagesOf(target);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(samples::samePixels(pages[0], source[1]));
    EXPECT_TRUE(samples::samePixels(pages[1], source[3]));

    // No page selected: the warning and False, and the earlier file stays as it was.
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(SaveCopy(doc, target, "8"));
    EXPECT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(pagesOf(target).size(), 2);
    boxes.queue(ui::vbOK);
    // The same refusal with a target that did not exist before: no empty file may be left in its
    // place.
    EXPECT_FALSE(SaveCopy(doc, inst.path("none.TIF"), "8"));
    EXPECT_FALSE(QFileInfo::exists(inst.path("none.TIF")));
}

TEST_F(Copies, AnnotationOpensTheCopyBeforeItIsReturned)
{
    const QString doc = makeDocument("TR000123.TIF", 2);
    QStringList opened;
    // The hook reads the pages itself, which proves that the copy is complete on disk by the time
    // it is called.
    hooks().annotate = [&](const QString& path) {
        opened << path;
        EXPECT_EQ(pagesOf(path).size(), 2);
    };
    ScriptedPrompter boxes;
    g.AnnotateOn = false;
    SaveFile(doc, "All", 0, false);
    EXPECT_TRUE(opened.isEmpty());
    g.AnnotateOn = true;
    const QString copy = SaveFile(doc, "All", 3, false);
    EXPECT_EQ(opened, QStringList{copy});
    g.App.EXEName = "qvaipf";   // the job program has no viewer
    SaveFile(doc, "All", 0, false);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(Copies, ACancelledRunLeavesNoCopy)
{
    const QString doc = makeDocument("TR000123.TIF", 3);
    QList<int> seen;
    // Progress is reported before the first page and after each one. The report of 2 returns
    // false, so 3 is never seen and the two finished pages must be discarded.
    hooks().progress = [&](int done, int total) {
        seen << done;
        EXPECT_EQ(total, 3);
        return done < 2;
    };
    ScriptedPrompter boxes;
    EXPECT_EQ(SaveFile(doc, "All", 0, false), "");
    EXPECT_EQ(seen, (QList<int>{0, 1, 2}));
    EXPECT_TRUE(outputFiles().isEmpty());
}
