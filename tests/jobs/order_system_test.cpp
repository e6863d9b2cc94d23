// rorizu and qvaipf as an order system drives them, installed beside their settings: each run
// sends only its own record's documents, what a run writes back (the job status, the reply, the
// exit status) is what happened, and a job's pages and files go only where the job says.

#include "common/settings_file.h"
#include "database/connection.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <memory>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const kPrograms[] = {"interface/rorizu", "jobs/qvaipf"};

std::string all(const ProgramRun& run) { return run.err.toStdString(); }

// A loopback server that takes connections and never answers.
class SilentServer {
public:
    SilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 4) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        m_port = ntohs(a.sin_port);
    }
    ~SilentServer()
    {
        if (m_client >= 0)
            ::close(m_client);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }
    // True once a client has connected within `ms`.
    bool waitForConnection(int ms)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1)
            return false;
        m_client = ::accept(m_fd, nullptr, nullptr);
        return m_client >= 0;
    }

private:
    int m_fd = -1, m_client = -1, m_port = 0;
};

} // namespace

// A message that did not go leaves nothing behind: the next record's message carries only its own
// document.
TEST_F(MailJobTest, AFailedMessageLeavesNothingForTheNextRecordsMessage)
{
    site.addPages(2, "H2", 1);
    site.addPages(4, "H4", 1);
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        const QString failed = uniqueSubject("Alice");
        const ProgramRun first = RunProgram(program, site, {site.commandFile("first.cmd", {"Job=EMAIL", "ImgNum=2",
                                                                                          "Message=" + failed,
                                                                                          "EmailToAddress=alice at example"})});
        EXPECT_NE(site.ini("Interface", "Job"), "OK") << all(first);
        EXPECT_NE(first.exitCode, 0) << all(first);
        EXPECT_TRUE(receivedWith(maildir, failed).isEmpty());

        const QString sent = uniqueSubject("Bob");
        const ProgramRun second = RunProgram(program, site, {site.commandFile("second.cmd", {"Job=EMAIL", "ImgNum=4",
                                                                                            "Message=" + sent,
                                                                                            "EmailToAddress=bob@example.test"})});
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(second);
        EXPECT_EQ(second.exitCode, 0) << all(second);
        const QList<Received> got = receivedWith(maildir, sent);
        ASSERT_EQ(got.size(), 1) << all(second);
        EXPECT_EQ(got[0].attachmentOrder, QStringList{"TR000004.TIF"});
    }
}

// The same for a fax: the number of the first job is no dial string, and its document never
// reaches the next record's fax.
TEST(OrderSystem, AFailedFaxLeavesNothingForTheNextRecordsFax)
{
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        JobSite site;
        site.addPages(2, "H2", 2);
        site.addPages(4, "H4", 1);
        const ProgramRun first = RunProgram(program, site, {site.commandFile("first.cmd", {"Job=FAX", "ImgNum=2",
                                                                                          "ToFaxNo=call Alice"})});
        EXPECT_TRUE(site.ini("Interface", "Job").startsWith("Error - Not a fax number")) << all(first);
        EXPECT_NE(first.exitCode, 0) << all(first);
        EXPECT_TRUE(site.faxes().isEmpty());

        const ProgramRun second = RunProgram(program, site, {site.commandFile("second.cmd", {"Job=FAX", "ImgNum=4",
                                                                                            "ToFaxNo=555-1234"})});
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(second);
        EXPECT_EQ(second.exitCode, 0) << all(second);
        const QList<FaxJobSeen> sent = site.faxes();
        ASSERT_EQ(sent.size(), 1) << all(second);
        EXPECT_EQ(sent[0].pages, 1) << "the second record's one page, nothing of the first's two";
    }
}

// Order systems run jobs side by side: two qvaipf e-mail jobs started together on one
// workstation (one settings file) each send their own record's documents to their own recipient.
TEST_F(MailJobTest, TwoJobsStartedTogetherNeverExchangeDocuments)
{
    site.addPages(3, "HEAT2", 1, QDate(2014, 1, 2));
    site.addPages(2, "HEAT2", 1, QDate(2014, 1, 1));
    site.addPages(4, "H4", 1);
    mdlDataAccess::CloseConnection();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const QString one = uniqueSubject("One"), two = uniqueSubject("Two");
        const QString a = site.commandFile("a.cmd", {"Job=EMAIL", "Heat=HEAT2", "Message=" + one, "EmailToAddress=one@example.test"});
        const QString b = site.commandFile("b.cmd", {"Job=EMAIL", "ImgNum=4", "Message=" + two, "EmailToAddress=two@example.test"});
        const auto first = StartInstalled("jobs/qvaipf", site.inst, {a});
        const auto second = StartInstalled("jobs/qvaipf", site.inst, {b});
        for (QProcess* p : {first.get(), second.get()}) {
            ASSERT_TRUE(p->waitForFinished(60000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
        const QList<Received> gotOne = receivedWith(maildir, one), gotTwo = receivedWith(maildir, two);
        ASSERT_EQ(gotOne.size(), 1);
        ASSERT_EQ(gotTwo.size(), 1);
        EXPECT_EQ(gotOne[0].attachmentOrder, (QStringList{"TR000003.TIF", "TR000002.TIF"}));
        EXPECT_EQ(gotTwo[0].attachmentOrder, QStringList{"TR000004.TIF"});
    }
}

// A reply that cannot be written into the command file is said and fails the run. The path
// that never arrived leaves the status an error that says so; a job whose exit status cannot be
// written is not done at all, and its status says why.
TEST(OrderSystem, AReplyThatCannotBeWrittenIsSaidAndFailsTheRun)
{
    const struct {
        const char* job;
        bool immutable;
        const char* status;   // how it begins; the command file follows
    } cases[] = {{"PATH", false, "Error - The reply Path="},
                 {"ADD", false, "Error - The exit status could not be written to [Return] ExitStatus of "},
                 {"PATH", true, "Error - The reply Path="}};
    for (const auto [job, immutable, status] : cases) {
        SCOPED_TRACE(std::string(job) + (immutable ? ", immutable" : ", mode 444"));
        JobSite site;
        site.addDocument(5, "H1", "P1");
        const QString file = site.commandFile("order.cmd", {"Job=" + QString(job), "ImgNum=5", "Heat=H9", "Part=P9"});
        const QByteArray before = Installation::readFile(file);
        const Unwritable refusing(file, immutable);
        if (!refusing.ok()) {
            // The immutable attribute needs the superuser and a file system that has it.
            if (!immutable)
                ADD_FAILURE() << "the command file could not be made read-only";
            continue;
        }
        const ProgramRun run = RunProgram("interface/rorizu", site, {file});
        EXPECT_FALSE(run.crashed);
        EXPECT_NE(run.exitCode, 0) << all(run);
        EXPECT_TRUE(run.err.contains(file)) << "the failed write names the file: " << all(run);
        const QString said = site.ini("Interface", "Job");
        EXPECT_TRUE(said.startsWith(status) && said.contains(file)) << said.toStdString();
        EXPECT_EQ(Installation::readFile(file), before);
        EXPECT_EQ(site.rows("SELECT COUNT(*) FROM [Info] WHERE [Heat #] = ?", {"H9"})[0][0].toInt(), 0) << "nothing was added";
    }
}

// A status that cannot be written is said on standard error and fails the run: the order system
// never takes the last run's OK for this one's outcome.
TEST(OrderSystem, AStatusThatCannotBeWrittenIsSaidAndFailsTheRun)
{
    const struct {
        const char* program;
        QStringList command;
        bool immutable;
    } cases[] = {
        {"interface/rorizu", {"Job=ADD", "ImgNum=42", "Heat=H9", "Part=P9"}, false},
        {"interface/rorizu", {"Job=PATH", "ImgNum=5"}, false},
        {"jobs/qvaipf", {"Job=FAX", "ImgNum=5", "ToFaxNo=call Alice"}, false},
        {"jobs/qvaipf", {"Job=FAX", "ImgNum=5", "ToFaxNo=call Alice"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + (" " + c.command.join(' ')).toStdString() + (c.immutable ? ", immutable" : ", mode 444"));
        JobSite site;
        site.addPages(5, "H1", 1);
        site.setIni("Interface", "Job", "OK");
        const QString file = site.commandFile("order.cmd", c.command);
        const Unwritable refusing(site.inst.path("Quorva.ini"), c.immutable);
        if (!refusing.ok()) {
            // The immutable attribute needs the superuser and a file system that has it.
            if (!c.immutable)
                ADD_FAILURE() << "the settings file could not be made read-only";
            continue;
        }
        const ProgramRun run = RunProgram(c.program, site, {file});
        EXPECT_FALSE(run.crashed);
        EXPECT_NE(run.exitCode, 0) << all(run);
        EXPECT_TRUE(run.err.contains("could not be written to [Interface] Job of " + site.inst.path("Quorva.ini"))) << all(run);
    }
}

// The status says "Error" from the first moment: a run stopped while it opens the database (here
// a PostgreSQL server that takes the connection and never answers) leaves no earlier OK.
TEST(OrderSystem, TheStatusSaysErrorWhileTheDatabaseOpens)
{
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        SilentServer silent;
        ASSERT_NE(silent.port(), 0);
        Installation inst;
        const QString settings = inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + inst.path("server/Quorva.ini").toUtf8()
                                                                  + "\r\nDataDir=" + inst.path("DATA").toUtf8() + "\r\nTempDir="
                                                                  + inst.path("TEMP").toUtf8() + "\r\n[Interface]\r\nJob=OK\r\n");
        inst.writeFile("server/Quorva.ini", "[Data]\r\nDatabaseType=SQL\r\nServer=127.0.0.1:" + QByteArray::number(silent.port())
                                                + "\r\nUserID=nobody\r\n");
        const auto run = StartInstalled(program, inst, {inst.writeFile("order.cmd", "[Command]\r\nJob=PRINT\r\nImgNum=5\r\n")});
        const bool connected = silent.waitForConnection(30000);
        const QString status = mdlCommon::GetIni(settings, "Interface", "Job");
        run->kill();
        run->waitForFinished();
        ASSERT_TRUE(connected) << run->readAllStandardError().toStdString();
        EXPECT_EQ(status, "Error");
    }
}

// REMOVE finds the entry ADD stored, whose heat was longer than its column, and says so when
// there is none to remove.
TEST(OrderSystem, RemoveComparesTheEntryAsAddStoredIt)
{
    JobSite site;
    site.addDocument(5, "H1", "P1");
    const QString heat = QString(60, 'H');
    const auto runJob = [&](const char* job) {
        return RunProgram("interface/rorizu", site,
                          {site.commandFile("order.cmd", {"Job=" + QString(job), "ImgNum=5", "Heat=" + heat, "Part=P2"})});
    };
    const auto entries = [&] { return site.rows("SELECT COUNT(*) FROM [Info] WHERE [Image #] = 5")[0][0].toInt(); };
    ProgramRun run = runJob("ADD");
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
    EXPECT_EQ(entries(), 2);
    run = runJob("REMOVE");
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
    EXPECT_EQ(run.exitCode, 0) << all(run);
    EXPECT_EQ(entries(), 1);
    run = runJob("REMOVE");
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << "an entry that is not there: " << all(run);
    EXPECT_EQ(entries(), 1);
}

// A job that finds the record by its heat finds the entry ADD stored with that heat, longer than
// its column: the search cuts the heat as the insert did.
TEST(OrderSystem, AJobFindsTheEntryAddStoredWithALongHeat)
{
    for (const char* program : {"jobs/qvaipf", "interface/rorizu"}) {
        SCOPED_TRACE(program);
        JobSite site;
        site.addPages(5, "H1", 2);
        const QString heat = QString(60, 'H');
        const ProgramRun add = RunProgram("interface/rorizu", site, {site.commandFile("add.cmd", {"Job=ADD", "ImgNum=5", "Heat=" + heat, "Part=P2"})});
        ASSERT_EQ(site.ini("Interface", "Job"), "OK") << all(add);
        const ProgramRun run = RunProgram(program, site, {site.commandFile("fax.cmd", {"Job=FAX", "Heat=" + heat, "Part=P2", "ToFaxNo=555-1234"})});
        const QList<FaxJobSeen> sent = site.faxes();
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
        ASSERT_EQ(sent.size(), 1) << all(run);
        EXPECT_EQ(sent[0].pages, 2) << "the stored document, not the could-not-be-found fax: " << sent[0].message.toStdString();
    }
}

// Every page of a print job goes to the printer the job chose, the missing-report page too: the
// second queue is the configured one, and the system has no default printer of its choosing.
TEST_F(PrintQueueTest, TheMissingReportGoesToTheConfiguredPrinter)
{
    const QString second = qEnvironmentVariable("QUORVA_TEST_PRINTER2");
    if (second.isEmpty())
        GTEST_SKIP() << "no second print queue: start it with tools/services (QUORVA_TEST_PRINTER2)";
    const struct {
        const char* program;
        const char* key;
        const char* what;
    } cases[] = {
        {"interface/rorizu", "Printer", "ImgNum=42"},   // no such document: the missing-file page
        {"jobs/qvaipf", "ServerPrinter", "Heat=H99"},   // no search, no document: the missing-report page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const QString reference = uniqueReference("Missing");
        site.setIni("Info", "Printer", "");
        site.setIni("Info", "ServerPrinter", "");
        site.setIni("Info", c.key, second);
        site.setIni("Info", "DontCheckMissing", "True");
        site.setIni("Interface", "LastMessage", reference);   // no cover sheet
        const PrintWatch onSecond(second, pdfOut);
        const ProgramRun run = RunProgram(c.program, site, {site.commandFile("print.cmd", {"Job=PRINT", c.what, "Message=" + reference})});
        const QStringList jobs = onSecond.jobs({"Missing Test Report " + reference}, 1);
        ASSERT_EQ(jobs.size(), 1) << all(run);
        // CUPS lists the job as completed a moment after its PDF is there.
        QString queue;
        for (int tries = 0; tries < 100 && queue.isEmpty(); ++tries) {
            queue = PrintWatch::queueOf(jobs[0]);
            if (queue.isEmpty())
                QThread::msleep(100);
        }
        EXPECT_EQ(queue, second);
    }
}

// A job that looks for a document's volume reads the label without libblkid's cache file: it
// writes nothing outside its installation and folders (BLKID_FILE moves that file here).
TEST(OrderSystem, AJobWritesNoVolumeCache)
{
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        JobSite site;
        site.addDocument(5, "H1", "P1");
        QFile::remove(site.data + "TR000005.TIF");   // the volume is looked at
        const QString cache = site.inst.path("blkid.tab");
        QProcessEnvironment env;
        env.insert("BLKID_FILE", cache);
        // An e-mail job without a recipient locates the document and sends nothing.
        const ProgramRun run = RunProgram(program, site, {site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=5"})},
                                          {"Cancel", "Cancel"}, env);
        const QString status = site.ini("Interface", "Job");
        EXPECT_TRUE(status.contains("Image file not on disk") || status.contains("Volume ID doesn't match"))
            << "the volume was looked at: " << all(run);
        EXPECT_FALSE(QFileInfo::exists(cache)) << all(run);
    }
}

// Two fax jobs started together on one workstation (one temporary folder) each send a fax of
// their own record's pages to their own number, and each says OK.
TEST(OrderSystem, TwoFaxJobsStartedTogetherNeverExchangeDocuments)
{
    JobSite site;
    site.addPages(2, "H2", 3);
    site.addPages(4, "H4", 5);
    mdlDataAccess::CloseConnection();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const QString a = site.commandFile("a.cmd", {"Job=FAX", "ImgNum=2", "ToFaxNo=555-0002"});
        const QString b = site.commandFile("b.cmd", {"Job=FAX", "ImgNum=4", "ToFaxNo=555-0004"});
        const auto first = StartInstalled("jobs/qvaipf", site.inst, {a});
        const auto second = StartInstalled("interface/rorizu", site.inst, {b});
        for (QProcess* p : {first.get(), second.get()}) {
            ASSERT_TRUE(p->waitForFinished(60000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
    }
    const QList<FaxJobSeen> sent = site.faxes();
    EXPECT_EQ(sent.size(), 12);
    for (const FaxJobSeen& fax : sent)
        EXPECT_EQ(fax.pages, fax.number == "555-0002" ? 3 : 5) << fax.number.toStdString();
}

// A temporary folder that takes no new file (full, or mounted read-only) leaves the job's
// documents without their work copies: a run that printed or sent less than it was asked says so
// in its status and its exit status, as rorizu's run and a run whose document has no copy do.
TEST_F(PrintQueueTest, ATemporaryFolderThatTakesNoFileIsTheStatusOfThePrint)
{
    site.addPages(5, "H5", 2);
    const QString file = site.commandFile("print.cmd", {"Job=PRINT", "ImgNum=5", "Message=" + uniqueReference("NoTemp")});
    site.setIni("Interface", "Job", "from an earlier run");
    const Unwritable refusing(site.temp, true);
    if (!refusing.ok())
        GTEST_SKIP() << "the immutable attribute cannot be set here";
    const ProgramRun run = site.run({file});
    if (watch.jobs({"TR000005.TIF"}, 1, 2000).isEmpty()) {
        EXPECT_NE(site.ini("Interface", "Job"), "OK") << "the document was not printed: " << all(run);
        EXPECT_NE(run.exitCode, 0) << all(run);
    }
}

// The same for a fax: a fax that went without the record's document is not OK.
TEST(OrderSystem, ATemporaryFolderThatTakesNoFileIsTheStatusOfTheFax)
{
    JobSite site;
    site.addPages(5, "H5", 2);
    const QString file = site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=5", "ToFaxNo=555-1234"});
    site.setIni("Interface", "Job", "from an earlier run");
    const Unwritable refusing(site.temp, true);
    if (!refusing.ok())
        GTEST_SKIP() << "the immutable attribute cannot be set here";
    const ProgramRun run = site.run({file});
    const QList<FaxJobSeen> sent = site.faxes();
    if (sent.isEmpty() || sent[0].pages != 2) {
        EXPECT_NE(site.ini("Interface", "Job"), "OK") << "the fax went without the document: " << all(run);
        EXPECT_NE(run.exitCode, 0) << all(run);
    }
}

// A job that needs the temporary folder and cannot write there ends failed and sends nothing: no
// fax or message with a could-not-be-found text (the document is there), no path reply; the status
// names what could not be written. A caller that runs the job again then sends nothing twice. An
// EMAIL of the original files reads the stored documents themselves and needs no temporary file:
// it goes whole.
TEST_F(MailJobTest, ADocumentTheTemporaryFolderCannotCopySendsNothing)
{
    site.addPages(731, "H731", 2);
    const QString stored = site.data + "TR000731.TIF";
    const struct {
        const char* program;
        const char* job;
        QString status;   // how it starts; "OK" for a job that went
    } cases[] = {
        {"interface/rorizu", "FAX", "Error - Cannot write in " + site.temp},
        {"jobs/qvaipf", "FAX", "Error - Cannot write in " + site.temp},
        {"interface/rorizu", "EMAIL", "OK"},
        {"jobs/qvaipf", "EMAIL", "OK"},
        {"interface/rorizu", "PATH", "Error - Can't copy " + stored},
    };
    const Unwritable refusing(site.temp, true);
    if (!refusing.ok())
        GTEST_SKIP() << "the immutable attribute cannot be set here";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.job);
        const QString subject = uniqueSubject("NoCopy");
        const QString file = site.commandFile("order.cmd", {QString("Job=") + c.job, "ImgNum=731", "Message=" + subject,
                                                            "ToFaxNo=555-0731", "EmailToAddress=carol@example.test"});
        site.setIni("Interface", "Job", "from an earlier run");
        const ProgramRun run = RunProgram(c.program, site, {file});
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(site.ini("Interface", "Job").startsWith(c.status)) << site.ini("Interface", "Job").toStdString() << all(run);
        const bool went = c.status == "OK";
        EXPECT_EQ(run.exitCode, went ? 0 : 1) << all(run);
        EXPECT_TRUE(site.faxes().isEmpty()) << all(run);
        EXPECT_EQ(receivedWith(maildir, subject).size(), went ? 1 : 0) << all(run);
        EXPECT_TRUE(mdlCommon::GetIni(file, "Return", "Path").isEmpty()) << all(run);
    }
}

// The same for a print, in both programs: neither the document nor a page saying that it is
// missing comes out, and no cover sheet stands alone.
TEST_F(PrintQueueTest, ADocumentTheTemporaryFolderCannotCopyPrintsNothing)
{
    site.addPages(732, "H732", 2);
    site.setIni("Info", "Printer", printer);
    const Unwritable refusing(site.temp, true);
    if (!refusing.ok())
        GTEST_SKIP() << "the immutable attribute cannot be set here";
    QStringList references;
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        const QString reference = uniqueReference("NoCopy");
        references << "Cover Sheet " + reference << "Missing Test Report " + reference;
        const QString file = site.commandFile("print.cmd", {"Job=PRINT", "ImgNum=732", "Message=" + reference});
        site.setIni("Interface", "Job", "OK");
        const ProgramRun run = RunProgram(program, site, {file});
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(site.ini("Interface", "Job").startsWith("Error - Can't copy " + site.data + "TR000732.TIF"))
            << site.ini("Interface", "Job").toStdString() << all(run);
        EXPECT_EQ(run.exitCode, 1) << all(run);
    }
    EXPECT_TRUE(watch.jobs(references + QStringList{"TR000732"}, 1, 2000).isEmpty());
}

// A job's working copy of its document is the run's own: a user's file of the document's name in
// the temporary folder stays as it was, and the run leaves no copy behind.
TEST(OrderSystem, AJobLeavesAFileOfItsDocumentsNameInTheTemporaryFolderAlone)
{
    const struct {
        const char* program;
        QStringList command;
    } cases[] = {
        {"interface/rorizu", {"Job=PATH", "ImgNum=5"}},
        {"interface/rorizu", {"Job=FAX", "ImgNum=5", "ToFaxNo=555-0005"}},
        {"jobs/qvaipf", {"Job=FAX", "ImgNum=5", "ToFaxNo=555-0005"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + (" " + c.command.join(' ')).toStdString());
        JobSite site;
        site.addPages(5, "H5", 1);
        const QString users = site.inst.writeFile(QDir(site.inst.root()).relativeFilePath(site.temp) + "/TR000005.TIF", "the user's own");
        const ProgramRun run = RunProgram(c.program, site, {site.commandFile("order.cmd", c.command)});
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
        EXPECT_EQ(Installation::readFile(users), "the user's own");
        const QStringList left = QDir(site.temp).entryList({"*TR000005*"}, QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, QStringList{"TR000005.TIF"}) << all(run);
    }
}
