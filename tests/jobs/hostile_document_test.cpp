// A stored document built to break a reader (a BigTIFF whose first directory lies near 2^63):
// every job of both programs that reads it (a fax, a print, a mail of PDF copies) ends with its
// status and its reply, never by a signal.

#include "common/settings_file.h"
#include "output/fax_layer.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/jobs/program_watch.h"
#include "tests/output/mail_support.h"
#include "tests/support/hostile_files.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <functional>

#include <sched.h>

namespace {

using namespace hostile;

// A PDF whose page tree lists page 3 `times` times; the page draws `content` with the image /Im1
// of `width` x `height` grey pixels among its resources.
QByteArray pdfBomb(int times, const QByteArray& content, int width = 1, int height = 1)
{
    return pdfFile({"<< /Type /Catalog /Pages 2 0 R >>",
                    "<< /Type /Pages /Kids [" + QByteArray("3 0 R ").repeated(times) + "] /Count "
                        + QByteArray::number(times) + " >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> >> "
                    "/Contents 4 0 R >>",
                    pdfStream("", content),
                    pdfStream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height "
                                  + QByteArray::number(height) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                              QByteArray(1000, '\x80'))});
}

struct Hostile {
    const char* name;
    QByteArray bytes;
    bool pdf = false;
};

QList<Hostile> hostileDocuments()
{
    const QByteArray draw = "q 612 0 0 792 0 0 cm /Im1 Do Q\n";
    return {
        {"BigTIFF, first directory near 2^63", bigTiffHeader(kHuge)},
        {"20000 directories sharing one strip", sharedStripTiff(20000)},
        {"one page listed 20000 times", pdfBomb(20000, "0 g"), true},
        {"an image drawn 20000 times", pdfBomb(1, draw.repeated(20000), 1700, 2200), true},
        {"2000000 unbalanced q", pdfBomb(1, QByteArray("q ").repeated(2000000)), true},
    };
}

} // namespace

// Each job ends with its status, not by a signal nor by the test's time limit on a run (which
// ends a program that runs on as crashed).
TEST(HostileDocument, EveryJobThatReadsItEndsWithItsStatus)
{
    const struct { const char* program; const char* job; } jobs[] = {
        {"qvaipf", "FAX"}, {"rorizu", "FAX"}, {"rorizu", "PRINT"},
    };
    for (const Hostile& document : hostileDocuments()) {
        for (const auto& c : jobs) {
            SCOPED_TRACE(std::string(document.name) + ": " + c.program + " " + c.job);
            JobSite site;
            site.addDocument(1, "H1", "P1");
            if (document.pdf) {
                site.exec("UPDATE [Images] SET [Type] = 'P' WHERE [Image #] = 1");
                QFile::remove(site.inst.path("DATA/TR000001.TIF"));
            }
            site.inst.writeFile(document.pdf ? "DATA/TR000001.PDF" : "DATA/TR000001.TIF", document.bytes);
            site.setIni("Interface", "Job", "from an earlier run");
            const QString command = site.commandFile(
                "job.cmd", {QString("Job=") + c.job, "ImgNum=1", "Pages=1", "ToFaxNo=555-1234"});
            const ProgramRun run = QString(c.program) == "qvaipf" ? site.run({command}) : RunRorizu(site, {command});
            EXPECT_FALSE(run.crashed) << run.err.toStdString();
            const QString status = site.ini("Interface", "Job");
            EXPECT_NE(status, "from an earlier run") << run.err.toStdString();
            EXPECT_NE(status, "OK") << run.err.toStdString();
            if (QString(c.program) == "rorizu")
                EXPECT_FALSE(mdlCommon::GetIni(command, "Return", "ExitStatus").isEmpty()) << run.err.toStdString();
        }
    }
}

// A TIFF built to break its reader, faxed by qvaipf with 1 GB of address space: each job ends by
// itself, after little processor time, with an error that names the document and says why; the
// reading happens in the drawing helper, whose end is the document's refusal and never the job's.
TEST(HostileDocument, AHostileTiffFaxedEndsWithTheDocumentAndTheReasonNamed)
{
    if (!QFileInfo::exists("/usr/bin/time") || !QFileInfo::exists("/usr/bin/prlimit"))
        GTEST_SKIP() << "no /usr/bin/time or prlimit to run the program under its limits";
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;   // in the status
        bool helperDies = false;
    } cases[] = {
        {"1000 pages of 11800 x 11800 sharing one strip", sharedStripTiff(1000, 11800, 11800), "more than a document may"},
        {"a chain of directories that loops", loopingTiff(3), "runs in a loop"},
        {"a chain of 200000 directories", sharedStripTiff(200000), "more than 32767 pages"},
        {"tags that claim 2^31 values", tiffWithEntries({{270, 2, 0x7FFFFFFF, 8}, {700, 1, 0x7FFFFFFF, 8}, {33432, 12, 0x10000000, 8}}),
         "age 1"},
        {"a strip past the end of the file", tiffWithEntries({}, 0x7FFFFF00, 4096), "age 1"},
        {"a page the helper dies on", sharedStripTiff(2), "signal 11", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobSite site;
        site.addDocument(1, "H1", "P1");
        site.inst.writeFile("DATA/TR000001.TIF", c.bytes);
        QProcessEnvironment env;
        if (c.helperDies)
            env.insert("QUORVA_RENDER_TEST_FAULT", "1");
        const QString command = site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=1", "ToFaxNo=555-1234"});
        const ProgramRun run = RunInstalledUnder({"/usr/bin/prlimit", "--as=1073741824:1073741824", "/usr/bin/time", "-f",
                                                  "used %U %S"},
                                                 "jobs/qvaipf", site.inst, {command}, {}, env);
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        const QString status = site.ini("Interface", "Job");
        EXPECT_TRUE(status.startsWith("Error") && status.contains("TR000001") && status.contains(c.reason))
            << status.toStdString();
        EXPECT_TRUE(site.faxes().isEmpty());
        // Processor time, not the clock: the program and its helpers together.
        const QRegularExpressionMatch used = QRegularExpression("used ([0-9.]+) ([0-9.]+)").match(run.err);
        ASSERT_TRUE(used.hasMatch()) << run.err.toStdString();
        EXPECT_LT(used.captured(1).toDouble() + used.captured(2).toDouble(), 60) << "seconds of processor time";
    }
}

TEST_F(MailJobTest, AHostileDocumentSendsNothingAndTheStatusSaysSo)
{
    site.setIni("Info", "PDF", "True");   // the attachments are PDF copies, which read the file
    site.addDocument(1, "H1", "P1");
    site.inst.writeFile("DATA/TR000001.TIF", bigTiffHeader(kHuge));
    const QString subject = uniqueSubject("Hostile");
    const ProgramRun run = site.run({site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=1", "Message=" + subject,
                                                                   "EmailToAddress=buyer@example.test"})});
    EXPECT_FALSE(run.crashed) << run.err.toStdString();
    EXPECT_TRUE(receivedWith(maildir, subject).isEmpty()) << "the document is there: no could-not-be-found message";
    EXPECT_TRUE(site.ini("Interface", "Job").startsWith("Error - No copy could be made (image 1,")) << run.err.toStdString();
}

namespace {

// A TIFF of `pages` blank fax pages that all point at one G4 strip: each of its 2200 rows is the
// one-bit code "as the row above", so the strip is 275 bytes of ones. Every page is a valid page
// of a size any scanner makes; the file is small, the pages many.
QByteArray blankFaxPagesTiff(int pages)
{
    const QByteArray strip(275, '\xFF');
    QByteArray out = "II" + le16(42) + le32(8 + quint32(strip.size())) + strip;
    auto entry = [](quint16 tag, quint16 type, quint32 value) {
        return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(quint16(value)) + le16(0) : le32(value));
    };
    for (int i = 0; i < pages; ++i) {
        const quint32 next = i + 1 < pages ? quint32(out.size() + 2 + 8 * 12 + 4) : 0;
        out += le16(8) + entry(256, 4, 1728) + entry(257, 4, 2200) + entry(258, 3, 1) + entry(259, 3, 4)
               + entry(262, 3, 0) + entry(273, 4, 8) + entry(278, 4, 2200) + entry(279, 4, quint32(strip.size()))
               + le32(next);
    }
    return out;
}

// Two blank pages followed by `size` bytes that no directory points at (and that base64 cannot
// shorten): a large file whose document stays two pages.
QByteArray largeDocument(qsizetype size)
{
    QByteArray tail(size, '\0');
    for (qsizetype i = 0; i < tail.size(); i += 8)
        qToLittleEndian<quint64>(quint64(i) * 0x9E3779B97F4A7C15ull, tail.data() + i);
    return blankFaxPagesTiff(2) + tail;
}

} // namespace

// A fax of many pages is written page by page: the job's memory does not grow with the pages of
// its documents. (The document limits bound each document's pages, not a job's: a record of
// several long documents is one fax.) 600 blank pages held at once take about 280 MB.
TEST(HostileDocument, AFaxOfManyPagesTakesMemoryThatDoesNotGrowWithItsPages)
{
    if (!QFileInfo::exists("/usr/bin/time"))
        GTEST_SKIP() << "no /usr/bin/time to measure the program's memory";
    for (const char* program : {"jobs/qvaipf", "interface/rorizu"}) {
        SCOPED_TRACE(program);
        JobSite site;
        site.addDocument(1, "H1", "P1");
        site.inst.writeFile("DATA/TR000001.TIF", blankFaxPagesTiff(600));
        const QString command = site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=1", "ToFaxNo=555-1234"});
        const ProgramRun run =
            RunInstalledUnder({"/usr/bin/time", "-f", "peak %M KB"}, program, site.inst, {command});
        ASSERT_EQ(site.ini("Interface", "Job"), "OK") << run.err.toStdString();
        ASSERT_EQ(site.faxes().size(), 1);
        EXPECT_EQ(site.faxes()[0].pages, 600);
        const QRegularExpressionMatch peak = QRegularExpression("peak (\\d+) KB").match(run.err);
        ASSERT_TRUE(peak.hasMatch()) << run.err.toStdString();
        EXPECT_LT(peak.captured(1).toLongLong(), 200 * 1024) << "KB at the peak";
    }
}

// A message is sent from its documents' files: the job's memory does not grow with the size of
// what it attaches (a record of several large documents is one message). Today a 60 MB document
// takes about four times its size.
TEST_F(MailJobTest, AMessageOfALargeDocumentTakesMemoryThatDoesNotGrowWithIt)
{
    if (!QFileInfo::exists("/usr/bin/time"))
        GTEST_SKIP() << "no /usr/bin/time to measure the program's memory";
    constexpr qsizetype kSize = 60 << 20;
    site.setIni("Email", "AttachmentLimit", "100");   // more than a message carries unless the site says so
    site.addDocument(1, "H1", "P1");
    site.inst.writeFile("DATA/TR000001.TIF", largeDocument(kSize));
    const QString subject = uniqueSubject("Large");
    const ProgramRun run = RunInstalledUnder({"/usr/bin/time", "-f", "peak %M KB"}, "jobs/qvaipf", site.inst,
                                             {site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=1", "Message=" + subject,
                                                                            "EmailToAddress=buyer@example.test"})});
    ASSERT_EQ(site.ini("Interface", "Job"), "OK") << run.err.toStdString();
    ASSERT_EQ(receivedWith(maildir, subject).size(), 1);
    // The message goes at once: every later look into the sink reads each message it holds.
    for (const char* box : {"/new", "/cur"})
        for (const QFileInfo& message : QDir(maildir + box).entryInfoList(QDir::Files))
            if (message.size() > kSize && Installation::readFile(message.filePath()).contains(subject.toUtf8()))
                QFile::remove(message.filePath());
    const QRegularExpressionMatch peak = QRegularExpression("peak (\\d+) KB").match(run.err);
    ASSERT_TRUE(peak.hasMatch()) << run.err.toStdString();
    EXPECT_LT(peak.captured(1).toLongLong(), 150 * 1024) << "KB at the peak, for a document of 60 MB";
}

// The same message handed to sendmail (the mail program of the workstation) goes to it a piece
// at a time.
TEST_F(MailJobTest, AMessageOfALargeDocumentGoesToSendmailInPieces)
{
    if (!QFileInfo::exists("/usr/bin/time"))
        GTEST_SKIP() << "no /usr/bin/time to measure the program's memory";
    constexpr qsizetype kSize = 60 << 20;
    site.setIni("Email", "AttachmentLimit", "100");   // more than a message carries unless the site says so
    site.addDocument(1, "H1", "P1");
    site.inst.writeFile("DATA/TR000001.TIF", largeDocument(kSize));
    site.setIni("Email", "EmailClient", "True");
    const QString bin = site.inst.path("bin");
    QDir().mkpath(bin);
    const QString sendmail = site.inst.writeFile("bin/sendmail", QString("#!/bin/sh\n/usr/bin/wc -c > '%1/sendmail.size'\n").arg(bin).toUtf8());
    QFile::setPermissions(sendmail, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env;
    env.insert("PATH", bin + ":" + qEnvironmentVariable("PATH"));
    const ProgramRun run = RunInstalledUnder({"/usr/bin/time", "-f", "peak %M KB"}, "jobs/qvaipf", site.inst,
                                             {site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=1", "Message=Large",
                                                                            "EmailToAddress=buyer@example.test"})},
                                             {}, env);
    ASSERT_EQ(site.ini("Interface", "Job"), "OK") << run.err.toStdString();
    EXPECT_GT(Installation::readFile(bin + "/sendmail.size").trimmed().toLongLong(), kSize * 4 / 3);
    const QRegularExpressionMatch peak = QRegularExpression("peak (\\d+) KB").match(run.err);
    ASSERT_TRUE(peak.hasMatch()) << run.err.toStdString();
    EXPECT_LT(peak.captured(1).toLongLong(), 150 * 1024) << "KB at the peak, for a document of 60 MB";
}

namespace {

// What fax runs left: job files, work files and owners' records in the temporary folder, jobs
// staged in the spool.
QStringList faxLeftovers(const JobSite& site)
{
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QStringList left = QDir(site.temp).entryList({"*.FMF", "*.fmf"}, all);
    for (const QString& name : QDir(site.temp + "/.quorva~fax~jobs").entryList(all))
        left << "records/" + name;
    for (const QString& name : QDir(frmCommon::FaxBackendConfig().spoolFolder + "/incoming").entryList(all))
        left << "incoming/" + name;
    return left;
}

} // namespace

// A fax run killed while it writes its job file leaves what it made in the temporary folder; the
// next run there removes it (it is the killed run's own), as it removes a killed run's work folder.
TEST(HostileDocument, TheNextRunRemovesWhatAFaxRunKilledWhileWritingItsJobFileLeft)
{
    JobSite site;
    site.addDocument(1, "H1", "P1");
    site.inst.writeFile("DATA/TR000001.TIF", blankFaxPagesTiff(600));
    const QString command = site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=1", "ToFaxNo=555-1234"});
    QProcess run;
    run.setProgram(InstallProgram(site.inst, "jobs/qvaipf"));
    run.setArguments({command});
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.remove("QUORVA");
    e.remove("DISPLAY");
    e.insert("QUORVA_ANSWERS", site.inst.writeFile("answers.txt", "\n"));
    run.setProcessEnvironment(e);
    run.start();
    ASSERT_TRUE(run.waitForStarted());
    const auto madeSoFar = [&] { return QDir(site.temp).entryList(QDir::Files | QDir::Hidden); };
    QElapsedTimer waited;
    waited.start();
    while (madeSoFar().filter(".FMF").isEmpty() && run.state() == QProcess::Running && waited.elapsed() < 60000)
        QThread::msleep(5);
    run.kill();
    run.waitForFinished();
    const QStringList left = madeSoFar();
    ASSERT_FALSE(left.filter(".FMF").isEmpty()) << "the run was not caught writing its job file";
    const ProgramRun next = site.run({site.commandFile("next.cmd", {"Job=FAX", "ImgNum=1", "Pages=1", "ToFaxNo=555-1234"})});
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << next.err.toStdString();
    EXPECT_EQ(faxLeftovers(site), QStringList()) << "left by the killed run: " << left.join(", ").toStdString();
}

// A fax run killed at the calls that touch its job file's name, from the call that gives the name
// to the removal after the send (the file read, copied into the spool): the next fax run leaves
// nothing of it.
TEST(HostileDocument, TheNextFaxRunLeavesNothingOfARunKilledAfterNamingItsJobFile)
{
    if (!TracerWorks())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    const QStringList fax{"Job=FAX", "ImgNum=1", "Pages=1", "ToFaxNo=555-1234"};
    const auto jobFile = [](const JobSite& site) {
        return site.temp + "/" + frmCommon::FaxJobFileName(QDate::currentDate().day() * 10000);
    };
    QStringList calls;
    {
        JobSite site;
        site.addDocument(1, "H1", "P1");
        site.inst.writeFile("DATA/TR000001.TIF", blankFaxPagesTiff(2));
        const QString log = site.inst.path("calls.log");
        const ProgramRun traced = RunInstalledUnder({"strace", "-f", "-qq", "-o", log, "-P", jobFile(site)}, "jobs/qvaipf",
                                                    site.inst, {site.commandFile("fax.cmd", fax)});
        static const QRegularExpression call(R"(^(?:\d+ +)?(\w+)\()");
        for (const QByteArray& line : Installation::readFile(log).split('\n'))
            if (const QRegularExpressionMatch m = call.match(QString::fromUtf8(line)); m.hasMatch())
                calls << m.captured(1);
        ASSERT_EQ(site.ini("Interface", "Job"), "OK") << traced.err.toStdString();
    }
    ASSERT_GE(calls.size(), 3) << calls.join(", ").toStdString();
    // The first call of each kind, and the last call (the removal after the send).
    for (qsizetype at = 0; at < calls.size(); ++at) {
        const QString name = calls[at];
        const int nth = int(calls.mid(0, at + 1).count(name));
        if (nth > 1 && at + 1 < calls.size())
            continue;
        SCOPED_TRACE((name + " " + QString::number(nth)).toStdString());
        JobSite site;
        site.addDocument(1, "H1", "P1");
        site.inst.writeFile("DATA/TR000001.TIF", blankFaxPagesTiff(2));
        const ProgramRun killed = RunInstalledUnder(
            {"strace", "-f", "-o", "/dev/null", "-P", jobFile(site), "-e", "trace=" + name, "-e",
             QString("inject=%1:signal=KILL:when=%2").arg(name).arg(nth)},
            "jobs/qvaipf", site.inst, {site.commandFile("fax.cmd", fax)});
        // The job file is read back by the drawing helper: a call of the helper's ends the helper,
        // and the run then ends by itself with its error.
        const QStringList left = faxLeftovers(site);
        if (killed.crashed)
            EXPECT_FALSE(left.isEmpty());
        else
            EXPECT_TRUE(site.ini("Interface", "Job").startsWith("Error")) << killed.err.toStdString();
        const ProgramRun next = site.run({site.commandFile("next.cmd", fax)});
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << next.err.toStdString();
        EXPECT_EQ(faxLeftovers(site), QStringList()) << "left by the killed run: " << left.join(", ").toStdString();
    }
}

namespace {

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
