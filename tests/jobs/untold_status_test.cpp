// The settings file's lock around a job, as an order system that retries meets it: a run that
// cannot take the lock for its first status does no job, even when the file says "Error" already;
// a run that did its job and then cannot write "OK" says so and leaves a mark, and the retry does
// not do the job again but says it may have been done.

#include "interface/command.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_prompter.h"

#include <QFile>

namespace {

std::string all(const ProgramRun& run) { return run.err.toStdString(); }

QString recipientLine(const QString& kind) { return kind == "FAX" ? "ToFaxNo=555-0100" : "EmailToAddress=buyer@example.test"; }

// How often the job went out: the messages of `subject`, or the faxes in the spool.
int sentCount(const JobSite& site, const QString& maildir, const QString& kind, const QString& subject)
{
    return kind == "FAX" ? int(site.faxes().size()) : int(receivedWith(maildir, subject).size());
}

// Runs the job here with the settings file's lock taken by another process once the job went and
// held past the wait: the job's status cannot be written.
void runWithStatusHeld(const JobSite& site, const QString& command)
{
    std::unique_ptr<ChildProcess> holder;
    mdlInterface::LastStatusHook() = [&] { holder = stoppedHolder(site.inst.path("Quorva.ini"), {}); };
    const QByteArray wait = qgetenv("QUORVA_LOCK_WAIT_MS");
    qputenv("QUORVA_LOCK_WAIT_MS", "1000");
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    site.runHere(command);
    qputenv("QUORVA_LOCK_WAIT_MS", wait);
    mdlInterface::LastStatusHook() = nullptr;
    ASSERT_TRUE(holder);
    EXPECT_EQ(mdlInterface::ExitStatus(), 1);
}

} // namespace

// The lock held by another process through the whole run, the status "Error" already (as a retry
// finds it): no job runs, in either program, and the run fails.
TEST_F(MailJobTest, ASettingsLockHeldThroughTheRunLetsNoJobRunThoughTheFileSaysErrorAlready)
{
    site.addPages(5, "H5", 1);
    const QString ini = site.inst.path("Quorva.ini");
    const struct {
        const char* program;
        const char* kind;
    } cases[] = {{"jobs/qvaipf", "EMAIL"}, {"interface/rorizu", "FAX"}, {"interface/rorizu", "EMAIL"}, {"jobs/qvaipf", "FAX"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.kind);
        site.clearFaxes();
        site.setIni("Interface", "Job", "Error");
        const QString subject = uniqueSubject("Held");
        const QString command = site.commandFile("held.cmd", {"Job=" + QString(c.kind), "ImgNum=5", "Message=" + subject, recipientLine(c.kind)});
        const auto holder = stoppedHolder(ini, {});
        ASSERT_TRUE(holder);
        const ProgramRun run = RunProgram(c.program, site, {command}, {}, shortWait());
        EXPECT_EQ(run.exitCode, 1) << all(run);
        EXPECT_TRUE(run.err.contains("No job was run")) << all(run);
        EXPECT_EQ(sentCount(site, maildir, c.kind, subject), 0);
    }
}

// The lock taken by another process after the job went, held past the wait: the run says on
// standard error that its job went and fails. The order system's retry, once the lock is free,
// sends nothing and says the job may have been done before; a later run of the same command is a
// new job and goes. A reference that reads like a line of the mark is the job's all the same.
TEST_F(MailJobTest, ARetryAfterAStatusThatCouldNotBeWrittenDoesNotSendTwice)
{
    site.addPages(6, "H6", 2);
    const struct {
        const char* kind;
        const char* reference;
    } cases[] = {{"EMAIL", "Retried"}, {"FAX", "Retried"}, {"EMAIL", "Run=1 of the retried"}};
    for (const auto& c : cases) {
        const QString kind = c.kind;
        SCOPED_TRACE(kind.toStdString() + " " + c.reference);
        site.clearFaxes();
        site.setIni("Interface", "Job", "Error");
        const QString subject = uniqueSubject(c.reference);
        const QString command = site.commandFile("retry.cmd", {"Job=" + kind, "ImgNum=6", "Message=" + subject, recipientLine(kind)});
        runWithStatusHeld(site, command);
        EXPECT_EQ(sentCount(site, maildir, kind, subject), 1);
        EXPECT_EQ(site.ini("Interface", "Job"), "Error") << "the lock's holder kept the status from being written";

        const ProgramRun retry = site.run({command});
        const QString status = site.ini("Interface", "Job");
        EXPECT_EQ(retry.exitCode, 0) << all(retry);
        EXPECT_TRUE(status.startsWith("OK - ") && status.contains("may have been done before")) << status.toStdString();
        EXPECT_EQ(sentCount(site, maildir, kind, subject), 1) << "sent twice";

        const ProgramRun again = site.run({command});
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(again);
        EXPECT_EQ(sentCount(site, maildir, kind, subject), 2);
    }
}

// Other jobs run between a job whose status could not be written and its retry, as an order system
// goes on with its next records: another job that goes, in either program, or one whose status
// could not be written either. The retry still finds its own job's mark and sends nothing; the
// other job's retry finds its own.
TEST_F(MailJobTest, ARetryAfterOtherJobsStillDoesNotSendTwice)
{
    site.addPages(6, "H6", 1);
    site.addPages(7, "H7", 1);
    const struct {
        const char* name;
        const char* between;   // the program of the other job; "" for this process with its status held
    } cases[] = {{"another job goes in qvaipf", "jobs/qvaipf"},
                 {"another job goes in rorizu", "interface/rorizu"},
                 {"another job's status cannot be written either", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.setIni("Interface", "Job", "Error");
        const QString subject = uniqueSubject("First");
        const QString command = site.commandFile("first.cmd", {"Job=EMAIL", "ImgNum=6", "Message=" + subject, recipientLine("EMAIL")});
        runWithStatusHeld(site, command);
        ASSERT_EQ(receivedWith(maildir, subject).size(), 1);

        const QString otherSubject = uniqueSubject("Other");
        const QString other = site.commandFile("other.cmd", {"Job=EMAIL", "ImgNum=7", "Message=" + otherSubject, "EmailToAddress=other@example.test"});
        if (QString(c.between).isEmpty()) {
            runWithStatusHeld(site, other);
        } else {
            const ProgramRun between = RunProgram(c.between, site, {other});
            EXPECT_EQ(between.exitCode, 0) << all(between);
            EXPECT_EQ(site.ini("Interface", "Job"), "OK");
        }
        ASSERT_EQ(receivedWith(maildir, otherSubject).size(), 1);

        const ProgramRun retry = site.run({command});
        EXPECT_EQ(retry.exitCode, 0) << all(retry);
        EXPECT_TRUE(site.ini("Interface", "Job").contains("may have been done before")) << site.ini("Interface", "Job").toStdString();
        EXPECT_EQ(receivedWith(maildir, subject).size(), 1) << "sent twice";
        const ProgramRun otherRetry = site.run({other});
        EXPECT_EQ(otherRetry.exitCode, 0) << all(otherRetry);
        EXPECT_EQ(receivedWith(maildir, otherSubject).size(), QString(c.between).isEmpty() ? 1 : 2);
    }
}
