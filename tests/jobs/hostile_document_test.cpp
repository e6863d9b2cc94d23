// A stored document built to break a reader (a BigTIFF whose first directory lies near 2^63):
// every job of both programs that reads it (a fax, a print, a mail of PDF copies) ends with its
// status and its reply, never by a signal.

#include "common/settings_file.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"

#include <QtEndian>

namespace {

QByteArray bigTiff()
{
    QByteArray bytes = QByteArray("II") + QByteArray(14, '\0');
    qToLittleEndian<quint16>(43, bytes.data() + 2);
    qToLittleEndian<quint16>(8, bytes.data() + 4);
    qToLittleEndian<quint64>(0x7FFFFFFFFFFFFFF8ull, bytes.data() + 8);
    return bytes;
}

} // namespace

TEST(HostileDocument, EveryJobThatReadsItEndsWithItsStatus)
{
    const struct { const char* program; const char* job; } cases[] = {
        {"qvaipf", "FAX"}, {"rorizu", "FAX"}, {"rorizu", "PRINT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.job);
        JobSite site;
        site.addDocument(1, "H1", "P1");
        site.inst.writeFile("DATA/TR000001.TIF", bigTiff());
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

TEST_F(MailJobTest, AHostileDocumentIsNotAttachedAndTheStatusSaysSo)
{
    site.setIni("Info", "PDF", "True");   // the attachments are PDF copies, which read the file
    site.addDocument(1, "H1", "P1");
    site.inst.writeFile("DATA/TR000001.TIF", bigTiff());
    const QString subject = uniqueSubject("Hostile");
    const ProgramRun run = site.run({site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=1", "Message=" + subject,
                                                                   "EmailToAddress=buyer@example.test"})});
    EXPECT_FALSE(run.crashed) << run.err.toStdString();
    const QList<Received> got = receivedWith(maildir, subject);
    ASSERT_EQ(got.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(got[0].attachmentOrder.isEmpty());
    EXPECT_FALSE(got[0].raw.contains("you requested are attached")) << got[0].raw.toStdString();
    EXPECT_TRUE(site.ini("Interface", "Job").startsWith("Error - ")) << run.err.toStdString();
}
