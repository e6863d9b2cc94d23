// Documents whose drawing asks for more than a page or a document may, or whose structure no
// reader may follow to its end: a fax, a print, a mail of PDF copies and the interface program's
// viewer each end with the page or the document named and why, and no process of theirs ever
// holds 1 GB; a page that is merely slow to draw still prints on a busy machine.

#include "tests/jobs/jobs_fixture.h"
#include "tests/jobs/program_watch.h"
#include "tests/output/mail_support.h"
#include "tests/support/hostile_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include <sched.h>

namespace {

using namespace hostile;

// The peak resident size that /usr/bin/time reported for the program and the children it waited
// for (the drawing helpers), in KB; -1 when it said none.
long long peakKb(const ProgramRun& run)
{
    const QRegularExpressionMatch peak = QRegularExpression("peak (\\d+) KB").match(run.err);
    return peak.hasMatch() ? peak.captured(1).toLongLong() : -1;
}

// Each document is made only for its own case (some take seconds to compress).
struct Costly {
    const char* name;
    std::function<QByteArray()> make;
    const char* page;   // the page the status names (that of many slow pages depends on the machine)
};

// Documents whose drawing asks for more than a page or a document may, each drawn by another
// route; the count before drawing sees some of them, the limits of the drawing helper the rest.
const QList<Costly>& costlyDocuments()
{
    static const QList<Costly> documents{
        {"a tiling pattern of a 0.01 pt step", [] { return drawnPdf(tilingPattern("0.01"), Route::Page); }, "Page 1 "},
        {"a glyph drawing a 10^8-pixel image 2000 times, in a pattern",
         [] { return drawnPdf(glyphDrawingImage(2000), Route::Pattern); }, "Page 1 "},
        {"a clip path of 950000 segments, in an annotation",
         [] { return drawnPdf(longClipPath(950000), Route::Annotation); }, "Page 1 "},
        {"1.5 GB of blanks in two Flate layers, in a glyph",
         [] { return drawnPdf(inflatingContent(1536ll << 20), Route::Glyph); }, "Page 1 "},
        {"a JPEG 2000 image of 60000 x 60000, in a pattern", [] { return drawnPdf(hugeImage("/JPXDecode"), Route::Pattern); },
         "Page 1 "},
        {"a JBIG2 page of 60000 x 60000, in an annotation",
         [] { return drawnPdf(hugeImage("/JBIG2Decode"), Route::Annotation); }, "Page 1 "},
        // Those the renderer would leave out for want of memory, drawing the rest of the page.
        {"a sampled shading of 16000 x 16000, in a glyph", [] { return drawnPdf(sampledShading(16000), Route::Glyph); },
         "Page 1 "},
        {"a progressive JPEG of 60000 x 60000 that says it is 100 x 100",
         [] { return drawnPdf(hugeImage("/DCTDecode", 100), Route::Page); }, "Page 1 "},
        {"a JPEG 2000 image of 60000 x 60000 that says it is 100 x 100, in an annotation",
         [] { return drawnPdf(hugeImage("/JPXDecode", 100), Route::Annotation); }, "Page 1 "},
        {"40 pages that each take seconds to draw", [] { return pagesDrawing(tilingPattern("0.05"), 40); }, "Page "},
    };
    return documents;
}

// Document 1 of the site, a PDF.
void addPdfDocument(JobSite& site)
{
    site.addDocument(1, "H1", "P1");
    site.exec("UPDATE [Images] SET [Type] = 'P' WHERE [Image #] = 1");
    QFile::remove(site.inst.path("DATA/TR000001.TIF"));
}

// The cases run one document each, so that each ends well within the suite's limit on a busy
// machine.
std::string documentName(const ::testing::TestParamInfo<int>& info)
{
    return "Document" + std::to_string(info.param);
}

} // namespace

// A fax of a document that asks for more than a page may sends nothing: the job ends with its
// status, which names the page and why, and no process of it ever held 1 GB.
class HostileFax : public ::testing::TestWithParam<int> {};

TEST_P(HostileFax, AFaxOfAPageBeyondThePageLimitsEndsWithThePageNamed)
{
    if (!QFileInfo::exists("/usr/bin/time"))
        GTEST_SKIP() << "no /usr/bin/time to measure the program's memory";
    {
        const Costly& c = costlyDocuments().at(GetParam());
        SCOPED_TRACE(c.name);
        JobSite site;
        addPdfDocument(site);
        site.inst.writeFile("DATA/TR000001.PDF", c.make());
        const QString command = site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=1", "ToFaxNo=555-1234"});
        const ProgramRun run = RunInstalledUnder({"/usr/bin/time", "-f", "peak %M KB"}, "jobs/qvaipf", site.inst, {command});
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        const QString status = site.ini("Interface", "Job");
        EXPECT_TRUE(status.startsWith("Error") && status.contains(c.page)) << status.toStdString();
        EXPECT_TRUE(site.faxes().isEmpty());
        const long long peak = peakKb(run);
        EXPECT_GT(peak, 0) << run.err.toStdString();
        EXPECT_LT(peak, 1'000'000) << "KB at the peak";
    }
}

INSTANTIATE_TEST_SUITE_P(HostileDocument, HostileFax, ::testing::Range(0, int(costlyDocuments().size())), documentName);

// Documents whose structure no reader may follow to its end, faxed by the program held to 1 GB of
// address space: each job ends by itself with a status that names the document and why, and the
// program itself never reads the structure (a page tree 100000 levels deep overflowed its stack,
// one page listed 10^6 times took 3 GB).
TEST(HostileDocument, AFaxOfADocumentNoReaderMayFollowEndsNamingTheDocumentAndWhy)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool pdf;
        const char* says;
    } cases[] = {
        {"a page tree 100000 levels deep", deepPageTree(100000), true, "nested more than 256 levels deep"},
        {"one page listed 1000000 times", onePageListed(1000000), true, "more than 32767 pages"},
        {"1000 pages of 11800 x 11800 sharing one strip", sharedStripTiff(1000, 11800, 11800), false,
         "million pixels together"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobSite site;
        if (c.pdf)
            addPdfDocument(site);
        else
            site.addDocument(1, "H1", "P1");
        site.inst.writeFile(c.pdf ? "DATA/TR000001.PDF" : "DATA/TR000001.TIF", c.bytes);
        const QString command = site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=1", "ToFaxNo=555-1234"});
        const ProgramRun run = RunInstalledUnder({"prlimit", "--as=1073741824", "--"}, "jobs/qvaipf", site.inst, {command});
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        const QString status = site.ini("Interface", "Job");
        EXPECT_TRUE(status.startsWith("Error") && status.contains("TR000001") && status.contains(c.says))
            << status.toStdString();
        EXPECT_TRUE(site.faxes().isEmpty());
    }
}

// A page whose image the renderer cannot read (data its decoder does not know) is neither faxed
// nor printed without it: each job says which document, which page and why.
TEST_F(PrintQueueTest, AJobOfAPageWithAnImageTheRendererCannotReadNamesThePage)
{
    addPdfDocument(site);
    site.inst.writeFile("DATA/TR000001.PDF",
                        pageOfOneImage("/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode", QByteArray(200, '\x10')));
    for (const char* job : {"FAX", "PRINT"}) {
        SCOPED_TRACE(job);
        const QString command = site.commandFile("job.cmd", {QString("Job=") + job, "ImgNum=1", "ToFaxNo=555-1234"});
        const ProgramRun run = RunInstalledUnder({"prlimit", "--as=1073741824", "--"}, "jobs/qvaipf", site.inst, {command});
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        const QString status = site.ini("Interface", "Job");
        EXPECT_TRUE(status.startsWith("Error") && status.contains("image 1") && status.contains("TR000001") && status.contains("Page 1 ")
                    && status.contains("cannot read part of it"))
            << status.toStdString();
    }
    EXPECT_TRUE(site.faxes().isEmpty());
}

// A print of such a document prints nothing, and its status names the stored document (not the
// run's work copy, gone by then), the page and why, as a fax's does.
TEST_F(PrintQueueTest, APrintOfAPageBeyondThePageLimitsNamesTheDocumentThePageAndWhy)
{
    addPdfDocument(site);
    const QList<Costly> documents = costlyDocuments();
    for (const Costly& c : {documents[0], documents[7]}) {
        for (const QString program : {"qvaipf", "rorizu"}) {
            SCOPED_TRACE(c.name + (" by " + program).toStdString());
            site.inst.writeFile("DATA/TR000001.PDF", c.make());
            const QString command = site.commandFile("print.cmd", {"Job=PRINT", "ImgNum=1"});
            const ProgramRun run = program == "qvaipf" ? site.run({command}) : RunRorizu(site, {command}, {"OK"});
            EXPECT_FALSE(run.crashed) << run.err.toStdString();
            const QString status = site.ini("Interface", "Job");
            EXPECT_TRUE(status.startsWith("Error - The document (image 1, TR000001.PDF) could not be opened: Page 1 "))
                << status.toStdString();
            EXPECT_TRUE(status.contains("than a page may")) << status.toStdString();
        }
    }
}

// The same documents mailed as PDF copies: nothing is attached, and the status names the page,
// not the mail settings.
class HostileMail : public MailJobTest, public ::testing::WithParamInterface<int> {};

TEST_P(HostileMail, AMessageOfAPageBeyondThePageLimitsEndsWithThePageNamed)
{
    if (!QFileInfo::exists("/usr/bin/time"))
        GTEST_SKIP() << "no /usr/bin/time to measure the program's memory";
    site.setIni("Info", "PDF", "True");
    addPdfDocument(site);
    {
        const Costly& c = costlyDocuments().at(GetParam());
        SCOPED_TRACE(c.name);
        site.inst.writeFile("DATA/TR000001.PDF", c.make());
        const QString subject = uniqueSubject("Costly");
        const ProgramRun run = RunInstalledUnder({"/usr/bin/time", "-f", "peak %M KB"}, "jobs/qvaipf", site.inst,
                                                 {site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=1", "Message=" + subject,
                                                                                "EmailToAddress=buyer@example.test"})});
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        const QString status = site.ini("Interface", "Job");
        EXPECT_TRUE(status.startsWith("Error") && status.contains(c.page)) << status.toStdString();
        EXPECT_FALSE(status.contains("mail", Qt::CaseInsensitive)) << status.toStdString();
        for (const Received& got : receivedWith(maildir, subject))
            EXPECT_TRUE(got.attachmentOrder.isEmpty());
        const long long peak = peakKb(run);
        EXPECT_GT(peak, 0) << run.err.toStdString();
        EXPECT_LT(peak, 1'000'000) << "KB at the peak";
    }
}

INSTANTIATE_TEST_SUITE_P(MailJobTest, HostileMail, ::testing::Values(0, 2, 7, int(costlyDocuments().size()) - 1),
                         documentName);

// The limits are on work, not on time: a page that takes about a second to draw prints while four
// busy processes share the job's one processor with it (the job, its drawing helper and the loads
// are all held to that processor, so the page gets a fifth of it: a limit on the wall clock would
// refuse it).
TEST_F(PrintQueueTest, APageThatTakesASecondToDrawPrintsBesideFourBusyProcesses)
{
    addPdfDocument(site);
    site.inst.writeFile("DATA/TR000001.PDF", drawnPdf(tilingPattern("0.3"), Route::Page));
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int processor = 0;
    while (!CPU_ISSET(processor, &allowed))
        ++processor;
    const QStringList pinned = {"taskset", "-c", QString::number(processor)};
    QList<QProcess*> busy;
    for (int i = 0; i < 4; ++i) {
        busy << new QProcess;
        busy.last()->start(pinned[0], pinned.mid(1) + QStringList{"/bin/sh", "-c", "while :; do :; done"});
        ASSERT_TRUE(busy.last()->waitForStarted());
    }
    const ProgramRun run = RunInstalledUnder(pinned, "jobs/qvaipf", site.inst,
                                             {site.commandFile("print.cmd", {"Job=PRINT", "ImgNum=1", "Message=" + uniqueReference("Busy")})});
    for (QProcess* p : busy) {
        p->kill();
        p->waitForFinished();
        delete p;
    }
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << run.err.toStdString();
}

// The interface program's viewer shows such a document with a box that names the page and says
// why, and none of its processes ever held 1 GB. VIEW draws the first page: the document whose
// pages each take seconds is not among these (its first page is drawn).
class HostileView : public ::testing::TestWithParam<int> {};

TEST_P(HostileView, ViewingAPageBeyondThePageLimitsNamesThePage)
{
    if (!QFileInfo::exists("/usr/bin/time"))
        GTEST_SKIP() << "no /usr/bin/time to measure the program's memory";
    {
        const Costly& c = costlyDocuments().at(GetParam());
        SCOPED_TRACE(c.name);
        JobSite site;
        addPdfDocument(site);
        site.inst.writeFile("DATA/TR000001.PDF", c.make());
        const Viewed viewed = viewUntilTheFirstBox(site, site.commandFile("view.cmd", {"Job=VIEW", "ImgNum=1"}));
        ASSERT_FALSE(viewed.boxes.isEmpty()) << viewed.err.toStdString();
        EXPECT_TRUE(viewed.boxes[0].contains(c.page)) << viewed.err.toStdString();
        EXPECT_GT(viewed.peakKb, 0) << viewed.err.toStdString();
        EXPECT_LT(viewed.peakKb, 1'000'000) << "KB at the peak";
    }
}

// The document whose pages each take seconds (the last) is not among these: its first page is drawn.
INSTANTIATE_TEST_SUITE_P(HostileDocument, HostileView, ::testing::Range(0, int(costlyDocuments().size()) - 1),
                         documentName);
