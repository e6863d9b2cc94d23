// A stored document built to break a reader (a BigTIFF whose first directory lies near 2^63):
// every job of both programs that reads it (a fax, a print, a mail of PDF copies) ends with its
// status and its reply, never by a signal. Beside it, documents large in pages or in bytes, whose
// fax or message takes memory that does not grow with them, and what a fax run killed midway
// leaves for the next run to remove. Documents that ask too much of the drawing are in
// hostile_drawing_test.cpp.

#include "common/settings_file.h"
#include "output/fax_layer.h"
#include "tests/jobs/jobs_fixture.h"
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
#include <functional>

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
    // Each call with the process that made it: strace counts a call's `when` in each process
    // apart (the run, and the drawing helper that reads the job file back).
    QStringList calls, callers;
    {
        JobSite site;
        site.addDocument(1, "H1", "P1");
        site.inst.writeFile("DATA/TR000001.TIF", blankFaxPagesTiff(2));
        const QString log = site.inst.path("calls.log");
        const ProgramRun traced = RunInstalledUnder(QStringList{"strace", "-f", "-qq", "-o", log} + TraceFileArguments(jobFile(site)),
                                                    "jobs/qvaipf", site.inst, {site.commandFile("fax.cmd", fax)});
        static const QRegularExpression call(R"(^(?:(\d+) +)?(\w+)\()");
        for (const QByteArray& line : Installation::readFile(log).split('\n'))
            if (const QRegularExpressionMatch m = call.match(QString::fromUtf8(line)); m.hasMatch()) {
                callers << m.captured(1);
                calls << m.captured(2);
            }
        ASSERT_EQ(site.ini("Interface", "Job"), "OK") << traced.err.toStdString();
    }
    ASSERT_GE(calls.size(), 3) << calls.join(", ").toStdString();
    // The first call of each kind, and the last call (the removal after the send).
    for (qsizetype at = 0; at < calls.size(); ++at) {
        const QString name = calls[at];
        int nth = 0;
        for (qsizetype before = 0; before <= at; ++before)
            nth += calls[before] == name && callers[before] == callers[at] ? 1 : 0;
        if (nth > 1 && at + 1 < calls.size())
            continue;
        SCOPED_TRACE((name + " " + QString::number(nth)).toStdString());
        JobSite site;
        site.addDocument(1, "H1", "P1");
        site.inst.writeFile("DATA/TR000001.TIF", blankFaxPagesTiff(2));
        const ProgramRun killed = RunInstalledUnder(
            QStringList{"strace", "-f", "-o", "/dev/null"} + TraceFileArguments(jobFile(site))
                + QStringList{"-e", "trace=" + name, "-e", QString("inject=%1:signal=KILL:when=%2").arg(name).arg(nth)},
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
