// The qvaipf program end to end, started as the record system starts it, with no display: its
// output on the print queue, in the fax spool and at the SMTP sink, its status key, and no reply.

#include "common/process_state.h"
#include "common/settings_file.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"
#include "platform/sys/work_files.h"
#include "tests/support/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

std::string all(const ProgramRun& run) { return run.err.toStdString(); }

QString replies(const QString& commandFile)
{
    QString text = QString::fromLatin1(Installation::readFile(commandFile));
    return text.section("[Return]", 1);
}

} // namespace

TEST_F(PrintQueueTest, QvaipfPrintsTheCoverSheetOnceThenEveryCopyPageByPage)
{
    site.addPages(31001, "H31", 2, QDate(2014, 1, 2));
    site.addPages(31002, "H31", 2, QDate(2014, 1, 1));
    const QString reference = uniqueReference("Cover");
    const QString file = site.commandFile("print.cmd", {"Job=PRINT", "Heat=H31", "Copies=2", "Pages=1,2",
                                                        "Message=" + reference, "Respond=Y"});
    const ProgramRun run = site.run({file});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.boxes.isEmpty()) << all(run);
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
    EXPECT_EQ(site.ini("Interface", "LastMessage"), reference);
    EXPECT_EQ(replies(file), "") << "qvaipf never replies";

    // Newest document first; the cover sheet and the first page leave as one job, then one job a
    // page for each copy.
    const QString cover = "Cover Sheet " + reference;
    const QStringList jobs = printed({{cover, 1}, {"TR031001.TIF", 3}, {"TR031002.TIF", 4}});
    ASSERT_EQ(jobs.size(), 8) << jobs.join("\n").toStdString();
    const QString coverFile = QString(cover).replace(' ', '_');
    QStringList order;
    QList<int> pages;
    for (const QString& job : jobs) {
        const QString name = QFileInfo(job).fileName();
        order << (name.startsWith(coverFile) ? QString("cover") : name.left(8));
        pages << pageCount(job);
    }
    EXPECT_EQ(order, (QStringList{"cover", "TR031001", "TR031001", "TR031001", "TR031002", "TR031002", "TR031002", "TR031002"}));
    EXPECT_EQ(pages, (QList<int>{2, 1, 1, 1, 1, 1, 1, 1}));
}

TEST_F(PrintQueueTest, WithoutTheSearchAJobWithNoImageNumberPrintsTheMissingReport)
{
    site.addPages(31011, "H32", 1);
    site.setIni("Info", "DontCheckMissing", "True");
    const QString reference = uniqueReference("Missing");
    site.runHere(site.commandFile("print.cmd", {"Job=PRINT", "Heat=H32", "Message=" + reference}));
    EXPECT_EQ(site.ini("Interface", "Job"), "OK");
    const QStringList jobs = printed({{"Cover Sheet " + reference, 1}});
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(pageCount(jobs[0]), 2) << "the cover sheet and the missing report";
    EXPECT_TRUE(printed({{"TR031011.TIF", 0}}).isEmpty());
}

// A run killed while it printed left its work folder in the temporary folder, with a copy in it;
// the next run removes it, and keeps the folder of a run that is still going (this process).
TEST_F(PrintQueueTest, TheNextRunRemovesTheWorkFolderOfAKilledRunAndKeepsALiveOnes)
{
    site.addPages(31021, "H33", 1);
    const QString gone = site.temp + "/" + ChildProcess::goneWritersCopy("qvaipf");
    const QString live = site.temp + "/" + sys::workFilePrefix("qvaipf") + "Cd34Ef";
    for (const QString& folder : {gone, live}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        site.inst.writeFile(QDir(site.inst.root()).relativeFilePath(folder + "/TM031021.TIF"), "a print copy");
    }
    const QString file = site.commandFile("print.cmd", {"Job=PRINT", "Heat=H33", "Message=" + uniqueReference("Killed")});
    const ProgramRun run = site.run({file});
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo::exists(live + "/TM031021.TIF"));
    EXPECT_EQ(QDir(site.temp).entryList({".quorva~*"}, QDir::AllEntries | QDir::Hidden), QStringList{QFileInfo(live).fileName()})
        << "the run's own folder went at its end";
}

TEST(Qvaipf, FaxesAThreeDocumentJobInOneFax)
{
    JobSite site;
    site.addPages(1, "H1", 1, QDate(2014, 1, 1));
    site.addPages(2, "H1", 2, QDate(2014, 1, 2));
    site.addPages(3, "H1", 1, QDate(2014, 1, 3));
    const QString day = QString("%1").arg(QDate::currentDate().day(), 2, 10, QChar('0'));
    site.inst.writeFile("TEMP/FX" + day + "0000.FMF", "an earlier job file");
    const ProgramRun run = site.run({site.commandFile("fax.cmd", {"Job=FAX", "Heat=H1", "ToFaxNo=555-1234", "ToName=Jo Ames"})});
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
    EXPECT_TRUE(run.boxes.isEmpty()) << all(run);
    const QList<FaxJobSeen> sent = site.faxes();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].pages, 4);
    EXPECT_EQ(sent[0].toName, "Jo Ames");
    EXPECT_EQ(site.ini("Interface", "FaxFiles"), "");
    // the job file went once the fax control had its own copy; another run's stays
    EXPECT_FALSE(QFile::exists(site.temp + "/FX" + day + "0001.FMF"));
    EXPECT_TRUE(QFile::exists(site.temp + "/FX" + day + "0000.FMF"));
}

TEST(Qvaipf, EmailsWithoutAWindow)
{
    const QString smtp = qEnvironmentVariable("QUORVA_TEST_SMTP");
    if (smtp.isEmpty())
        GTEST_SKIP() << "no SMTP sink: start it with tools/services (QUORVA_TEST_SMTP)";
    JobSite site;
    site.setIni("Email", "EmailServer", smtp.section(':', 0, 0));
    site.setIni("Email", "ServerPort", smtp.section(':', 1));
    site.setIni("Email", "SenderAddress", "scanner@example.test");
    site.addPages(5, "H5", 1);
    const QString subject = uniqueSubject("Qvaipf");
    const ProgramRun run = site.run({"\"JEMAIL\"I5\"Abuyer@example.test\"S" + subject});
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
    EXPECT_TRUE(run.boxes.isEmpty()) << all(run);
    const QList<Received> got = receivedWith(qEnvironmentVariable("QUORVA_TEST_MAILDIR"), subject);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].attachmentOrder, QStringList{"TR000005.TIF"});
}

TEST(Qvaipf, OtherJobsRunNothingShowNothingAndEndInError)
{
    for (const char* job : {"VIEW", "SCAN", "PATH", "PRINT2"}) {
        SCOPED_TRACE(job);
        JobSite site;
        site.addPages(5, "H5", 1);
        site.setIni("Interface", "Job", "OK");
        const QString file = site.commandFile("job.cmd", {"Job=" + QString(job), "ImgNum=5", "Respond=Y"});
        const ProgramRun run = site.run({file});
        EXPECT_EQ(run.exitCode, 1) << "a job that did not end OK";
        EXPECT_TRUE(run.boxes.isEmpty()) << all(run);
        EXPECT_EQ(site.ini("Interface", "Job"), "Error");
        EXPECT_EQ(replies(file), "");
        EXPECT_TRUE(QFile::exists(site.inst.path("qvaipf.INP"))) << "the saved command is written all the same";
    }
}

// A document whose copy cannot be made (its file is no picture) stops the whole send: no fax goes,
// not one of the other documents nor a could-not-be-found text (the document is there), and the
// job's status names it.
TEST(Qvaipf, AFaxWithADocumentWhoseCopyCannotBeMadeSendsNothing)
{
    const struct { const char* name; QList<qint32> good; } cases[] = {{"one of two", {1}}, {"the only one", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobSite site;
        for (qint32 image : c.good)
            site.addPages(image, "H1", 1, QDate(2014, 1, 1));
        site.addDocument(2, "H1", "P2");   // a file that is no picture
        const ProgramRun run = site.run({site.commandFile("fax.cmd", {"Job=FAX", "Heat=H1", "Pages=1", "ToFaxNo=555-1234"})});
        EXPECT_TRUE(site.faxes().isEmpty()) << all(run);
        EXPECT_EQ(site.ini("Interface", "Job"),
                  "Error - No copy could be made (image 2, " + site.data + "TR000002.TIF: Neither a TIFF nor a PDF file); nothing was sent")
            << all(run);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(site.ini("Interface", "FaxFiles"), "") << "emptied for the send";
    }
}

TEST_F(MailJobTest, AMessageWithADocumentWhoseCopyCannotBeMadeSendsNothing)
{
    site.setIni("Info", "PDF", "True");   // the attachments are PDF copies
    site.addPages(1, "H1", 1, QDate(2014, 1, 1));
    site.addDocument(2, "H1", "P2");   // a file that is no picture
    const QString subject = uniqueSubject("Partly");
    const ProgramRun run = site.run({site.commandFile("mail.cmd", {"Job=EMAIL", "Heat=H1", "Message=" + subject,
                                                                   "EmailToAddress=buyer@example.test"})});
    EXPECT_TRUE(receivedWith(maildir, subject).isEmpty()) << all(run);
    EXPECT_EQ(site.ini("Interface", "Job"), "Error - No copy could be made (image 2, " + site.data + "TR000002.TIF: Neither a TIFF nor a PDF file); nothing was sent")
        << all(run);
    EXPECT_EQ(site.ini("Interface", "EmailFiles"), "");
    EXPECT_TRUE(QDir(site.temp).entryList({"*.pdf"}, QDir::Files | QDir::Hidden).isEmpty()) << "no copy is left";
}

// Without the page operations' module a grey page cannot be made black and white: the module is
// named, the job's status is not OK, and the exit status fails; nothing speaks of memory.
TEST(Qvaipf, WithoutThePageModuleTheModuleIsNamed)
{
    JobSite site;
    site.addDocument(1, "H1", "P1");
    QImage grey(240, 120, QImage::Format_Grayscale8);
    grey.fill(128);
    ASSERT_TRUE(grey.save(site.data + "TR000001.TIF", "TIFF"));
    InstallProgram(site.inst, "jobs/qvaipf", {"quorva-lept.so"});
    const ProgramRun run = site.run({site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=1", "Pages=1", "ToFaxNo=555-1234"})});
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1) << all(run);
    ASSERT_FALSE(run.boxes.isEmpty()) << all(run);
    EXPECT_TRUE(run.boxes[0].startsWith("MsgBox [Qvaipf] The module quorva-lept.so cannot be loaded, so pages cannot be "
                                        "converted, turned, straightened or scaled"))
        << all(run);
    EXPECT_FALSE(run.err.contains("memory", Qt::CaseInsensitive)) << all(run);
    EXPECT_TRUE(site.ini("Interface", "Job").startsWith("Error - ")) << all(run);
}
