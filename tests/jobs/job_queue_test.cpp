// The fax and e-mail jobs of rorizu and qvaipf, installed beside their settings, as an order
// system drives them: a record goes whole or not at all, a run whose outcome cannot be written
// does nothing, and the queue of documents without a recipient lasts from run to run until a send
// takes it, never twice and never to a recipient of another record.

#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"
#include "database/connection.h"

#include <QFile>
#include <QProcess>
#include <optional>

namespace {

std::string all(const ProgramRun& run) { return run.err.toStdString(); }

const QString kFaxNo = "555-0100";
const QString kAddress = "buyer@example.test";

// A command file for a FAX or EMAIL job; an empty recipient only queues.
QString jobFile(const JobSite& site, const QString& job, const QString& what, const QString& subject, const QString& recipient)
{
    QStringList lines{"Job=" + job, what, "Message=" + subject};
    lines << (job == "FAX" ? "ToFaxNo=" : "EmailToAddress=") + recipient;
    return site.commandFile(job + ".cmd", lines);
}

// The faxes to `number` and the pages of each.
QList<int> faxPages(const JobSite& site, const QString& number)
{
    QList<int> pages;
    for (const FaxJobSeen& fax : site.faxes())
        if (fax.number == number)
            pages << fax.pages;
    return pages;
}

} // namespace

// A record of two documents, one of them gone or damaged: neither fax nor message goes, the
// status names the document and what is wrong, and the run fails. Run again once the document is
// back, the job sends the whole record once.
TEST_F(MailJobTest, ARecordWithADocumentGoneOrDamagedSendsNothing)
{
    const struct {
        const char* program;
        const char* job;
        bool gone;   // else damaged: a file that is no picture
        const char* why;
    } cases[] = {
        {"interface/rorizu", "FAX", true, "not on disk"},   {"jobs/qvaipf", "FAX", true, "not on disk"},
        {"interface/rorizu", "EMAIL", true, "not on disk"}, {"jobs/qvaipf", "EMAIL", true, "not on disk"},
        {"interface/rorizu", "FAX", false, ""},             {"jobs/qvaipf", "FAX", false, ""},
        {"interface/rorizu", "EMAIL", false, "copy"},       {"jobs/qvaipf", "EMAIL", false, "copy"},
    };
    site.setIni("Info", "PDF", "True");   // e-mail attachments are PDF copies
    qint32 image = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.job + (c.gone ? ", gone" : ", damaged"));
        const QString heat = "H" + QString::number(image);
        const qint32 good = image++, bad = image++;
        site.addPages(good, heat, 1, QDate(2014, 1, 1));
        site.addPages(bad, heat, 2, QDate(2014, 1, 2));
        const QString badFile = site.data + QString("TR%1.TIF").arg(bad, 6, 10, QChar('0'));
        const QByteArray whole = Installation::readFile(badFile);
        if (c.gone)
            QFile::remove(badFile);
        else
            site.inst.writeFile(QDir(site.inst.root()).relativeFilePath(badFile), "no picture");
        const QString subject = uniqueSubject("Whole");
        const QString file = jobFile(site, c.job, "Heat=" + heat, subject, QString(c.job) == "FAX" ? kFaxNo : kAddress);
        const ProgramRun run = RunProgram(c.program, site, {file}, {"Cancel", "Cancel"});
        const QString status = site.ini("Interface", "Job");
        EXPECT_TRUE(status.startsWith("Error - ")) << status.toStdString() << all(run);
        EXPECT_TRUE(status.contains("image " + QString::number(bad)) && status.contains(badFile) && status.contains(c.why))
            << status.toStdString();
        EXPECT_EQ(run.exitCode, 1) << all(run);
        EXPECT_TRUE(faxPages(site, kFaxNo).isEmpty()) << all(run);
        EXPECT_TRUE(receivedWith(maildir, subject).isEmpty()) << all(run);

        // The order system runs the job again once the document is back.
        QFile::remove(badFile);
        site.inst.writeFile(QDir(site.inst.root()).relativeFilePath(badFile), whole);
        const ProgramRun again = RunProgram(c.program, site, {file});
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(again);
        if (QString(c.job) == "FAX") {
            EXPECT_EQ(faxPages(site, kFaxNo), QList<int>{3}) << "the whole record, once";
        } else {
            const QList<Received> got = receivedWith(maildir, subject);
            ASSERT_EQ(got.size(), 1) << all(again);
            EXPECT_EQ(got[0].attachmentOrder.size(), 2) << got[0].attachmentOrder.join(", ").toStdString();
        }
        site.clearFaxes();
    }
}

// A run that cannot write its first status ("Error") does no job: nothing is faxed or mailed,
// the run fails and says so. rorizu replying into its command file does no job either when that
// file does not take its exit status.
TEST_F(MailJobTest, ARunThatCannotWriteItsStatusSendsNothing)
{
    site.addPages(5, "H5", 1);
    const struct {
        const char* program;
        const char* job;
        bool commandFile;   // else the settings file refuses
        bool immutable;     // else mode 444
    } cases[] = {
        {"jobs/qvaipf", "FAX", false, false},        {"jobs/qvaipf", "EMAIL", false, true},
        {"interface/rorizu", "EMAIL", false, false}, {"interface/rorizu", "FAX", false, true},
        {"interface/rorizu", "EMAIL", true, false},  {"interface/rorizu", "FAX", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.job + (c.commandFile ? ", command file" : ", settings")
                     + (c.immutable ? " immutable" : " mode 444"));
        const QString subject = uniqueSubject("Untold");
        const QString file = jobFile(site, c.job, "ImgNum=5", subject, QString(c.job) == "FAX" ? kFaxNo : kAddress);
        site.setIni("Interface", "Job", "OK");
        std::optional<Unwritable> refusing;
        refusing.emplace(c.commandFile ? file : site.inst.path("Quorva.ini"), c.immutable);
        if (!refusing->ok()) {
            // The immutable attribute needs the superuser and a file system that has it.
            if (!c.immutable)
                ADD_FAILURE() << "the file could not be made read-only";
            continue;
        }
        const ProgramRun run = RunProgram(c.program, site, {file});
        refusing.reset();
        QFile::setPermissions(site.inst.path("Quorva.ini"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        EXPECT_FALSE(run.crashed);
        EXPECT_NE(run.exitCode, 0) << all(run);
        EXPECT_TRUE(run.err.contains("no job was run", Qt::CaseInsensitive)) << all(run);
        EXPECT_TRUE(faxPages(site, kFaxNo).isEmpty()) << all(run);
        EXPECT_TRUE(receivedWith(maildir, subject).isEmpty()) << all(run);
        if (c.commandFile) {
            const QString status = site.ini("Interface", "Job");
            EXPECT_TRUE(status.startsWith("Error - The exit status could not be written to [Return] ExitStatus of " + file))
                << "never the last run's OK, and why: " << status.toStdString();
        }
    }
}

// A FAX or an EMAIL without a recipient queues its record in the settings file and ends OK; the
// next run's send takes the queue with its own record in one fax or message, whichever of the two
// programs runs. A send that fails between them leaves the queue for the send after it: the
// queued record goes with that one, and nothing of the failed record reaches its recipient.
TEST_F(MailJobTest, AQueuedRecordGoesWithTheNextSendThatGoesAndAFailedRecordNever)
{
    site.addPages(2, "H2", 1);
    site.addPages(4, "H4", 2);
    site.addPages(6, "H6", 4);
    const struct {
        const char* job;
        const char* queuing;
        const char* sending;
        bool failedBetween;
    } cases[] = {
        {"FAX", "interface/rorizu", "jobs/qvaipf", false},  {"FAX", "jobs/qvaipf", "interface/rorizu", false},
        {"EMAIL", "interface/rorizu", "jobs/qvaipf", false}, {"EMAIL", "jobs/qvaipf", "interface/rorizu", false},
        {"FAX", "jobs/qvaipf", "jobs/qvaipf", true},         {"EMAIL", "interface/rorizu", "interface/rorizu", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.job) + " queued by " + c.queuing + ", sent by " + c.sending + (c.failedBetween ? ", a failed send between" : ""));
        const bool fax = QString(c.job) == "FAX";
        const QString files = fax ? "FaxFiles" : "EmailFiles";
        const QString queued = uniqueSubject("Queued");
        const ProgramRun first = RunProgram(c.queuing, site, {jobFile(site, c.job, "ImgNum=2", queued, "")});
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(first);
        EXPECT_EQ(first.exitCode, 0) << all(first);
        EXPECT_EQ(site.ini("Interface", files), site.data + "TR000002.TIF;All");
        EXPECT_TRUE(site.faxes().isEmpty());
        EXPECT_TRUE(receivedWith(maildir, queued).isEmpty());

        if (c.failedBetween) {
            const QString failed = uniqueSubject("Failed");
            const ProgramRun run = RunProgram(c.sending, site, {jobFile(site, c.job, "ImgNum=4", failed, fax ? "call Alice" : "alice at example")});
            EXPECT_NE(run.exitCode, 0) << all(run);
            EXPECT_TRUE(site.faxes().isEmpty());
            EXPECT_TRUE(receivedWith(maildir, failed).isEmpty());
            EXPECT_EQ(site.ini("Interface", files), site.data + "TR000002.TIF;All") << "a failed send keeps the queue, without its own record";
        }

        const QString sent = uniqueSubject("Sent");
        const QString what = c.failedBetween ? "ImgNum=6" : "ImgNum=4";
        const ProgramRun run = RunProgram(c.sending, site, {jobFile(site, c.job, what, sent, fax ? kFaxNo : kAddress)});
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
        EXPECT_EQ(run.exitCode, 0) << all(run);
        EXPECT_EQ(site.ini("Interface", files), "");
        const QStringList expected = c.failedBetween ? QStringList{"TR000002.TIF", "TR000006.TIF"} : QStringList{"TR000002.TIF", "TR000004.TIF"};
        if (fax) {
            EXPECT_EQ(faxPages(site, kFaxNo), QList<int>{c.failedBetween ? 5 : 3}) << all(run);
        } else {
            const QList<Received> got = receivedWith(maildir, sent);
            ASSERT_EQ(got.size(), 1) << all(run);
            EXPECT_EQ(got[0].attachmentOrder, expected);
        }
        site.clearFaxes();
    }
}

// Runs at once on one workstation: one queues a record without a recipient while two others
// send their own records. The queued record goes with exactly one of the sends, or waits in the
// queue; each send carries its own record and never the other's.
TEST_F(MailJobTest, RunsAtOnceSendEachQueuedDocumentOnceAndNoRecordToAnotherRecipient)
{
    site.addPages(2, "H2", 1);
    site.addPages(4, "H4", 2);
    site.addPages(6, "H6", 4);
    mdlDataAccess::CloseConnection();
    for (const char* job : {"FAX", "EMAIL"}) {
        const bool fax = QString(job) == "FAX";
        const QString files = fax ? "FaxFiles" : "EmailFiles";
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(job) + " round " + std::to_string(round));
            const QString queued = uniqueSubject("Q"), four = uniqueSubject("Four"), six = uniqueSubject("Six");
            const QString a = site.commandFile("q.cmd", {"Job=" + QString(job), "ImgNum=2", "Message=" + queued});
            const QString b = site.commandFile("b.cmd", {"Job=" + QString(job), "ImgNum=4", "Message=" + four, "ToFaxNo=555-0004",
                                                         "EmailToAddress=four@example.test"});
            const QString c = site.commandFile("c.cmd", {"Job=" + QString(job), "ImgNum=6", "Message=" + six, "ToFaxNo=555-0006",
                                                         "EmailToAddress=six@example.test"});
            const auto runs = {StartInstalled(round % 2 ? "jobs/qvaipf" : "interface/rorizu", site.inst, {a}),
                               StartInstalled("jobs/qvaipf", site.inst, {b}), StartInstalled("interface/rorizu", site.inst, {c})};
            for (const auto& p : runs) {
                ASSERT_TRUE(p->waitForFinished(120000));
                EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            }
            int queuedSent = site.ini("Interface", files).contains("TR000002.TIF") ? 1 : 0;
            if (fax) {
                const QList<int> toFour = faxPages(site, "555-0004"), toSix = faxPages(site, "555-0006");
                ASSERT_EQ(toFour.size(), 1);
                ASSERT_EQ(toSix.size(), 1);
                EXPECT_TRUE(toFour[0] == 2 || toFour[0] == 3) << toFour[0];
                EXPECT_TRUE(toSix[0] == 4 || toSix[0] == 5) << toSix[0];
                queuedSent += (toFour[0] - 2) + (toSix[0] - 4);
            } else {
                const QList<Received> toFour = receivedWith(maildir, four), toSix = receivedWith(maildir, six);
                ASSERT_EQ(toFour.size(), 1);
                ASSERT_EQ(toSix.size(), 1);
                for (const auto& [got, own] : {std::pair{toFour[0], QString("TR000004.TIF")}, std::pair{toSix[0], QString("TR000006.TIF")}}) {
                    QStringList others = got.attachmentOrder;
                    EXPECT_EQ(others.removeAll(own), 1) << got.attachmentOrder.join(", ").toStdString();
                    queuedSent += int(others.removeAll("TR000002.TIF"));
                    EXPECT_TRUE(others.isEmpty()) << got.attachmentOrder.join(", ").toStdString();
                }
            }
            EXPECT_EQ(queuedSent, 1) << "the queued record went once, or waits";
            site.setIni("Interface", files, "");
            site.setIni("Interface", fax ? "FaxMessages" : "EmailMessages", "");
            site.clearFaxes();
        }
    }
}

// A run killed while it stores its record leaves the stored queue as it was or with the record
// whole: never a file without its message, so no later document is sent under another's header
// values (the messages pair with the files by their places in the lists).
TEST(OrderSystem, ARunKilledWhileItQueuesLeavesNoFileWithoutItsMessage)
{
    if (!TracerWorks())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    const QString calls = "rename,renameat,renameat2";
    bool reachedTheEnd = false;
    int kills = 0;
    for (int when = 1; when <= 12 && !reachedTheEnd; ++when) {
        SCOPED_TRACE(when);
        JobSite site;
        site.addPages(2, "H2", 1);
        site.addPages(4, "H4", 1);
        const ProgramRun first = site.run({site.commandFile("q2.cmd", {"Job=EMAIL", "ImgNum=2", "Order=SO2"})});
        ASSERT_EQ(site.ini("Interface", "EmailFiles"), site.data + "TR000002.TIF;All") << all(first);
        // Killed at each rename the run makes in turn (its settings and saved command files).
        const ProgramRun killed = RunInstalledUnder({"strace", "-f", "-o", "/dev/null", "-e", "trace=" + calls, "-e", "inject=" + calls + ":signal=KILL:when=" + QString::number(when)},
                                                    "jobs/qvaipf", site.inst, {site.commandFile("q4.cmd", {"Job=EMAIL", "ImgNum=4", "Order=SO4"})});
        reachedTheEnd = !killed.crashed;
        kills += killed.crashed ? 1 : 0;
        const QString files = site.ini("Interface", "EmailFiles"), messages = site.ini("Interface", "EmailMessages");
        if (files == site.data + "TR000002.TIF;All") {
            EXPECT_TRUE(messages.section(';', 0, 0).contains("SO2")) << messages.toStdString();
        } else {
            EXPECT_EQ(files, site.data + "TR000002.TIF;All;" + site.data + "TR000004.TIF;All") << all(killed);
            EXPECT_EQ(messages.split(';').size(), 2) << messages.toStdString();
            EXPECT_TRUE(messages.section(';', 1).contains("SO4")) << messages.toStdString();
        }
    }
    EXPECT_TRUE(reachedTheEnd) << "every rename of the run was tried";
    EXPECT_GE(kills, 3) << "the status, the record's messages and its files are written by renames";
}

// A run whose reading of the stored queue fails (the settings file's opening refused once, as a
// share may refuse it) neither queues nor sends: the stored queue is never written as if it were
// empty, and the run fails naming the queue and why. Each run is traced first to find that
// opening (the first of the settings file after the queue's lock is taken; the lock file is
// opened through its folder, so the trace takes every opening); then the same run from the same
// settings is refused it.
TEST_F(MailJobTest, ARunThatCannotReadTheStoredQueueLeavesItAsItWas)
{
    if (!TracerWorks())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    site.addPages(2, "H2", 1);
    site.addPages(4, "H4", 1);
    const struct {
        const char* program;
        bool sends;   // else the run only queues its record
    } cases[] = {{"jobs/qvaipf", false}, {"jobs/qvaipf", true}, {"interface/rorizu", false}, {"interface/rorizu", true}};
    const QString ini = site.inst.path("Quorva.ini");
    const QByteArray named = '"' + QFile::encodeName(ini) + '"';
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.sends ? " sending" : " queuing"));
        site.setIni("Interface", "EmailFiles", "");
        const ProgramRun first = site.run({jobFile(site, "EMAIL", "ImgNum=2", uniqueSubject("Queued"), "")});
        const QString queued = site.data + "TR000002.TIF;All";
        ASSERT_EQ(site.ini("Interface", "EmailFiles"), queued) << all(first);
        const QString messages = site.ini("Interface", "EmailMessages");
        const QByteArray settings = Installation::readFile(ini);
        const QString recipient = c.sends ? kAddress : QString();

        const QString log = site.inst.path("trace.log");
        const ProgramRun traced = RunInstalledUnder({"strace", "-f", "-qq", "-o", log, "-e", "trace=openat,openat2"}, c.program,
                                                    site.inst, {jobFile(site, "EMAIL", "ImgNum=4", uniqueSubject("Traced"), recipient)});
        ASSERT_EQ(site.ini("Interface", "Job"), "OK") << all(traced);
        int opens = 0, queueRead = 0;
        for (const QByteArray& line : Installation::readFile(log).split('\n')) {
            if (line.contains("openat2(") && line.contains(named))
                ++opens;
            else if (queueRead == 0 && line.contains("queue~lock\", O_RDWR") && !line.contains(" = -1 "))
                queueRead = opens + 1;
        }
        ASSERT_GT(queueRead, 0) << "the run takes the queue's lock";
        ASSERT_LE(queueRead, opens) << "the run reads the queue under its lock";

        site.inst.writeFile("Quorva.ini", settings);
        const QString subject = uniqueSubject("Refused");
        const ProgramRun refused = RunInstalledUnder(
            {"strace", "-f", "-qq", "-o", "/dev/null", "-P", ini, "-e", "inject=openat2:error=EIO:when=" + QString::number(queueRead)},
            c.program, site.inst, {jobFile(site, "EMAIL", "ImgNum=4", subject, recipient)});
        EXPECT_FALSE(refused.crashed);
        EXPECT_NE(refused.exitCode, 0) << all(refused);
        EXPECT_EQ(site.ini("Interface", "EmailFiles"), queued) << all(refused);
        EXPECT_EQ(site.ini("Interface", "EmailMessages"), messages);
        const QString status = site.ini("Interface", "Job");
        EXPECT_TRUE(status.startsWith("Error")) << status.toStdString();
        EXPECT_TRUE(status.contains("queue of " + ini + " could not be read: Input/output error")) << status.toStdString();
        EXPECT_TRUE(receivedWith(maildir, subject).isEmpty()) << all(refused);
    }
}

// The same for a print, in both programs: no cover sheet and no document reach the printer.
TEST_F(PrintQueueTest, ARunThatCannotWriteItsStatusPrintsNothing)
{
    site.addPages(5, "H5", 1);
    site.setIni("Info", "Printer", printer);
    QStringList titles;
    for (const char* program : {"interface/rorizu", "jobs/qvaipf"}) {
        SCOPED_TRACE(program);
        const QString reference = uniqueReference("Untold");
        titles << "Cover Sheet " + reference;
        const QString file = site.commandFile("print.cmd", {"Job=PRINT", "ImgNum=5", "Message=" + reference});
        std::optional<Unwritable> refusing;
        refusing.emplace(site.inst.path("Quorva.ini"), false);
        ASSERT_TRUE(refusing->ok());
        const ProgramRun run = RunProgram(program, site, {file});
        refusing.reset();
        QFile::setPermissions(site.inst.path("Quorva.ini"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        EXPECT_NE(run.exitCode, 0) << all(run);
        EXPECT_TRUE(run.err.contains("no job was run", Qt::CaseInsensitive)) << all(run);
    }
    EXPECT_TRUE(watch.jobs(titles + QStringList{"TR000005"}, 1, 3000).isEmpty());
}

// Through the workstation's mail client ([Email] EmailClient) a record goes whole too: one
// message with every document, never one message per document; and nothing when one of them is
// gone. The client (xdg-email for rorizu, which shows its window; sendmail for qvaipf) is a
// stand-in that notes each message and how many files it carries.
TEST_F(MailJobTest, ThroughTheMailClientARecordGoesInOneMessageOrNone)
{
    site.setIni("Email", "EmailClient", "True");
    const QString bin = site.inst.path("bin");
    QDir().mkpath(bin);
    const QString log = bin + "/client.log";
    for (const auto& [name, counting] : {std::pair{"sendmail", "grep -ci '^Content-Disposition: attachment'"},
                                         std::pair{"xdg-email", "printf '%s\\n' \"$@\" | grep -c -- '^--attach$'"}}) {
        const QString script = site.inst.writeFile(QString("bin/") + name, QString("#!/bin/sh\necho \"%1 $(%2)\" >> '%3'\n")
                                                                               .arg(name, counting, log)
                                                                               .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment env;
    env.insert("PATH", bin + ":" + qEnvironmentVariable("PATH"));
    const struct {
        const char* program;
        int gone;   // the record's first or second document, 0 for none
        const char* expected;
    } cases[] = {
        {"jobs/qvaipf", 0, "sendmail 2\n"}, {"interface/rorizu", 0, "xdg-email 2\n"},
        {"jobs/qvaipf", 1, ""},             {"interface/rorizu", 1, ""},
        {"jobs/qvaipf", 2, ""},             {"interface/rorizu", 2, ""},
    };
    qint32 image = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ", gone: " + std::to_string(c.gone));
        const QString heat = "H" + QString::number(image);
        site.addPages(image, heat, 1, QDate(2014, 1, 1));
        site.addPages(image + 1, heat, 1, QDate(2014, 1, 2));
        if (c.gone)
            QFile::remove(site.data + QString("TR%1.TIF").arg(image + c.gone - 1, 6, 10, QChar('0')));
        image += 2;
        QFile::remove(log);
        const ProgramRun run = RunProgram(c.program, site, {jobFile(site, "EMAIL", "Heat=" + heat, uniqueSubject("Client"), kAddress)},
                                          {"Cancel", "Cancel"}, env);
        EXPECT_EQ(Installation::readFile(log).toStdString(), c.expected) << all(run);
        EXPECT_EQ(run.exitCode, c.gone ? 1 : 0) << all(run);
    }
}

// A send that fails (a recipient that is no fax number or address, one of its own documents
// damaged) leaves the records queued by earlier runs, which ended OK, in the queue for the next
// send, and its status says so, naming them; its own record is not queued.
TEST_F(MailJobTest, AFailedSendKeepsTheQueueForTheNextSend)
{
    site.setIni("Info", "PDF", "True");
    site.addPages(2, "H2", 1);
    site.addPages(4, "H4", 1);
    const QString damaged = site.data + "TR000004.TIF";
    const QByteArray whole = Installation::readFile(damaged);
    const struct {
        const char* program;
        const char* job;
        const char* recipient;
        bool damagedOwn;
    } cases[] = {
        {"jobs/qvaipf", "FAX", "call Alice", false},
        {"interface/rorizu", "EMAIL", "alice at example", false},
        {"interface/rorizu", "EMAIL", "buyer@example.test", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.job + (c.damagedOwn ? ", its own document damaged" : ", a bad recipient"));
        const bool fax = QString(c.job) == "FAX";
        const QString files = fax ? "FaxFiles" : "EmailFiles";
        const ProgramRun queuing = RunProgram(c.program, site, {jobFile(site, c.job, "ImgNum=2", uniqueSubject("Queued"), "")});
        ASSERT_EQ(site.ini("Interface", files), site.data + "TR000002.TIF;All") << all(queuing);
        if (c.damagedOwn)
            site.inst.writeFile(QDir(site.inst.root()).relativeFilePath(damaged), "no picture");
        const ProgramRun run = RunProgram(c.program, site, {jobFile(site, c.job, "ImgNum=4", uniqueSubject("Failed"), c.recipient)},
                                          {"Cancel", "Cancel"});
        site.inst.writeFile(QDir(site.inst.root()).relativeFilePath(damaged), whole);
        const QString status = site.ini("Interface", "Job");
        EXPECT_EQ(run.exitCode, 1) << all(run);
        EXPECT_TRUE(status.contains("stay queued") && status.contains(site.data + "TR000002.TIF")) << status.toStdString();
        EXPECT_EQ(site.ini("Interface", files), site.data + "TR000002.TIF;All");
        EXPECT_EQ(site.ini("Interface", fax ? "FaxSending" : "EmailSending"), "");
        EXPECT_TRUE(site.faxes().isEmpty());
        site.setIni("Interface", files, "");
        site.setIni("Interface", fax ? "FaxMessages" : "EmailMessages", "");
    }
}

// A document that cannot be queued (its folder's name holds the queue's separator ';') is a
// document the job cannot include: nothing of its record is sent, and the status says why.
TEST_F(MailJobTest, ADocumentThatCannotBeQueuedSendsNothing)
{
    const QString folder = site.inst.path("DATA;B") + "/";
    site.addPages(2, "H2", 1, QDate(2014, 1, 1));
    site.addDocument(3, "H2", "P3", " ", QDate(2014, 1, 2), folder);
    writeTextDocument(folder + "TR000003.TIF", QList<QSizeF>(2, {8.5, 11}));
    for (const char* program : {"interface/rorizu", "jobs/qvaipf"})
        for (const char* job : {"FAX", "EMAIL"}) {
            SCOPED_TRACE(std::string(program) + " " + job);
            const bool fax = QString(job) == "FAX";
            const QString subject = uniqueSubject("Semicolon");
            const ProgramRun run = RunProgram(program, site, {jobFile(site, job, "Heat=H2", subject, fax ? kFaxNo : kAddress)});
            const QString status = site.ini("Interface", "Job");
            EXPECT_EQ(run.exitCode, 1) << all(run);
            EXPECT_TRUE(status.startsWith("Error - ") && status.contains(folder + "TR000003.TIF")) << status.toStdString();
            EXPECT_TRUE(faxPages(site, kFaxNo).isEmpty());
            EXPECT_TRUE(receivedWith(maildir, subject).isEmpty());
            site.clearFaxes();
        }
}
