// The fax and e-mail queue's lock, the documents', the settings file's and the command file's
// locks as jobs meet them: a holder that never lets go ends a job at the lock's deadline, waited
// for once, naming the lock and its holder, and a send killed at any step loses no record of the
// queue.

#include "tests/database/held_delete.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_prompter.h"
#include "platform/door/document_lock.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <csignal>
#include <optional>

namespace {

std::string all(const ProgramRun& run) { return run.err.toStdString(); }

// What names the holder of a lock file: "<lock file> is locked: the lock file names process <pid> on
// computer <name>".
QString heldText(const QString& lockFile, const ChildProcess& holder)
{
    return lockFile + " is locked: the lock file names process " + QString::number(holder.pid()) + " on computer "
           + QString::fromLatin1(sys::lockHolderText()).section('~', 0, 0);
}

// Answers as a ScriptedPrompter does, and notes at each box whether another run could take the
// queue's lock of `ini` meanwhile.
class QueueLockAtBoxes : public ScriptedPrompter {
public:
    explicit QueueLockAtBoxes(const QString& ini) : m_ini(sys::linkTarget(sys::nativePath(ini))) { allowDefaults(); }
    int message(const ui::Box& box) override
    {
        const QByteArray wait = qgetenv("QUORVA_LOCK_WAIT_MS");
        qputenv("QUORVA_LOCK_WAIT_MS", "0");
        const sys::PartLock lock(m_ini, "queue");
        qputenv("QUORVA_LOCK_WAIT_MS", wait);
        if (!lock.locked())
            heldAt << box.text;
        return ScriptedPrompter::message(box);
    }
    QStringList heldAt;   // the boxes shown while the queue's lock was held

private:
    QString m_ini;
};

} // namespace

// A send that fails says so in a box, which may wait for its answer as long as nobody is at the
// screen: it waits with the queue's lock let go, so that no other run waits for that answer. The
// box is still shown, and says what the status says.
TEST_F(MailJobTest, ABoxOfAFailedSendWaitsWithTheQueueLetGo)
{
    site.addPages(2, "H2", 1);
    site.addPages(4, "H4", 1);
    const QString queuedDocument = site.data + "TR000002.TIF";
    const QByteArray whole = Installation::readFile(queuedDocument);
    const struct {
        const char* name;
        const char* job;
        const char* recipient;
        bool queuedBeingDeleted;
    } cases[] = {
        {"the mail server refuses", "EMAIL", "buyer@example.test", false},
        {"not a fax number", "FAX", "call Alice", false},
        {"a queued document is being deleted", "FAX", "555-0100", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fax = QString(c.job) == "FAX";
        const QString files = fax ? "FaxFiles" : "EmailFiles";
        site.setIni("Email", "ServerPort", QString::number(closedPort()));
        const ProgramRun queuing = RunProgram("jobs/qvaipf", site, {site.commandFile("q.cmd", {"Job=" + QString(c.job), "ImgNum=2", "Message=" + uniqueSubject("Queued")})});
        ASSERT_EQ(site.ini("Interface", files), queuedDocument + ";All") << all(queuing);
        std::unique_ptr<HeldDelete> deletion;
        if (c.queuedBeingDeleted) {
            deletion = std::make_unique<HeldDelete>(2);
            ASSERT_TRUE(deletion->held());
        }
        QueueLockAtBoxes boxes(site.inst.path("Quorva.ini"));
        const QByteArray wait = qgetenv("QUORVA_LOCK_WAIT_MS");
        qputenv("QUORVA_LOCK_WAIT_MS", "1000");
        site.runHere(site.commandFile("s.cmd", {"Job=" + QString(c.job), "ImgNum=4", "Message=" + uniqueSubject("Failed"),
                                                QString(fax ? "ToFaxNo=" : "EmailToAddress=") + c.recipient}));
        qputenv("QUORVA_LOCK_WAIT_MS", wait);
        const QString status = site.ini("Interface", "Job");
        EXPECT_TRUE(status.contains("stay queued")) << status.toStdString();
        EXPECT_TRUE(boxes.heldAt.isEmpty()) << "shown under the queue's lock: " << boxes.heldAt.join("\n").toStdString();
        ASSERT_FALSE(boxes.seen().isEmpty());
        // The sending routine's own box says the status; the error box, its description.
        const QString said = boxes.seen().back().text;
        const QString description = said.contains("Error Description: ") ? said.section("Error Description: ", 1) : said;
        EXPECT_TRUE(status.contains(description)) << status.toStdString() << "\n" << said.toStdString();
        EXPECT_EQ(site.ini("Interface", files), queuedDocument + ";All");
        site.inst.writeFile(QDir(site.inst.root()).relativeFilePath(queuedDocument), whole);
        site.setIni("Interface", files, "");
        site.setIni("Interface", fax ? "FaxMessages" : "EmailMessages", "");
    }
}

namespace {

// A stored e-mail queue of `records` records, each the document of image 2 as a queueing run
// leaves it, the last of them the document of image 3; `counted`: with each record's count, as
// this version stores them (else as an earlier version did, without).
QStringList storeLongQueue(const JobSite& site, int records, bool counted)
{
    QStringList files, messages, counts;
    for (const qint32 image : {2, 3}) {
        const ProgramRun queuing = RunProgram(
            "jobs/qvaipf", site, {site.commandFile("q.cmd", {"Job=EMAIL", "ImgNum=" + QString::number(image), "Message=" + uniqueSubject("Queued")})});
        EXPECT_EQ(site.ini("Interface", "EmailFiles"), site.data + QString("TR00000%1.TIF;All").arg(image)) << all(queuing);
        for (int i = 0; i < (image == 2 ? records - 1 : 1); ++i) {
            files << site.ini("Interface", "EmailFiles");
            messages << site.ini("Interface", "EmailMessages");
            counts << "1";
        }
        site.setIni("Interface", "EmailFiles", "");
        site.setIni("Interface", "EmailMessages", "");
        site.setIni("Interface", "EmailRecords", "");
    }
    site.setIni("Interface", "EmailFiles", files.join(';'));
    site.setIni("Interface", "EmailMessages", messages.join(';'));
    site.setIni("Interface", "EmailRecords", counted ? counts.join(';') : QString());
    return files;
}

} // namespace

// A send that fails beside a queue of many records names a few of the documents that stay queued
// and counts the rest: the status stays a line an order system can read, and the queue stays whole.
TEST_F(MailJobTest, AFailedSendBesideALongQueueNamesAFewOfItsDocuments)
{
    site.addPages(2, "H2", 1);
    site.addPages(3, "H3", 1);
    site.addPages(4, "H4", 1);
    const int records = 25;
    const QStringList files = storeLongQueue(site, records, true);
    site.setIni("Email", "ServerPort", QString::number(closedPort()));
    const ProgramRun sending = RunProgram(
        "jobs/qvaipf", site, {site.commandFile("s.cmd", {"Job=EMAIL", "ImgNum=4", "Message=" + uniqueSubject("Failed"), "EmailToAddress=buyer@example.test"})});
    const QString status = site.ini("Interface", "Job");
    EXPECT_EQ(sending.exitCode, 1) << all(sending);
    EXPECT_TRUE(status.contains("stay queued")) << status.toStdString();
    EXPECT_EQ(status.count(site.data + "TR00000"), 10) << status.toStdString();
    EXPECT_TRUE(status.contains(QString(" and %1 more").arg(records - 10))) << status.toStdString();
    EXPECT_EQ(site.ini("Interface", "EmailFiles"), files.join(';'));
}

// A queue an earlier version stored (no record counts) is one record: a damaged document in it
// takes all of it out of the queue, named by a few of its documents and the count of the rest,
// and the run's own record goes alone.
TEST_F(MailJobTest, AnEarlierVersionsQueueWithADamagedDocumentLeavesWholeAndNamedInBrief)
{
    site.addPages(2, "H2", 1);
    site.addPages(3, "H3", 1);
    site.addPages(4, "H4", 1);
    const int records = 25;
    storeLongQueue(site, records, false);
    {
        QFile f(site.data + "TR000003.TIF");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    const QString subject = uniqueSubject("Sent");
    const ProgramRun sending = RunProgram(
        "jobs/qvaipf", site, {site.commandFile("s.cmd", {"Job=EMAIL", "ImgNum=4", "Message=" + subject, "EmailToAddress=buyer@example.test"})});
    const QString status = site.ini("Interface", "Job");
    EXPECT_EQ(sending.exitCode, 0) << all(sending);
    EXPECT_TRUE(status.startsWith("OK - ") && status.contains("was left out of the queue")) << status.toStdString();
    EXPECT_TRUE(status.contains("TR000003.TIF") && status.contains("cannot be read whole")) << status.toStdString();
    EXPECT_LE(status.count(site.data + "TR00000"), 11) << status.toStdString();
    EXPECT_TRUE(status.contains(QString(" and %1 more").arg(records - 10))) << status.toStdString();
    const QList<Received> got = receivedWith(maildir, subject);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].attachmentOrder.size(), 1);
    EXPECT_EQ(site.ini("Interface", "EmailFiles"), "");
}

// A run that holds the queue's lock and never lets go (stopped) holds no later FAX or EMAIL up
// for ever, whether it sends or only queues: each ends at the deadline with exit 1 and a status
// naming the queue's lock file and its holder, which standard error says too; nothing is sent or
// queued. A document's lock held so ends a DELETE of that document the same way, and a PATH,
// which takes no lock of it, replies at once.
TEST_F(MailJobTest, ALockHeldForEverEndsTheJobNamingTheLockAndItsHolder)
{
    site.addPages(5, "H5", 1);
    const QString ini = site.inst.path("Quorva.ini");
    {
        const auto holder = stoppedHolder(ini, "queue");
        ASSERT_TRUE(holder);
        const QString named = heldText(sys::lockFileOf(ini + "~queue"), *holder);
        const struct {
            const char* program;
            const char* job;
            bool sends;
        } cases[] = {
            {"interface/rorizu", "FAX", true},
            {"jobs/qvaipf", "FAX", false},
            {"interface/rorizu", "EMAIL", false},
            {"jobs/qvaipf", "EMAIL", true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.program) + " " + c.job + (c.sends ? ", sending" : ", queuing"));
            const bool fax = QString(c.job) == "FAX";
            const QString subject = uniqueSubject("Held");
            QStringList lines{"Job=" + QString(c.job), "ImgNum=5", "Message=" + subject};
            if (c.sends)
                lines << (fax ? "ToFaxNo=555-0100" : "EmailToAddress=buyer@example.test");
            const ProgramRun run = RunProgram(c.program, site, {site.commandFile("held.cmd", lines)}, {}, shortWait());
            const QString status = site.ini("Interface", "Job");
            EXPECT_EQ(run.exitCode, 1) << all(run);
            EXPECT_TRUE(status.startsWith("Error - ") && status.contains(named)) << status.toStdString();
            EXPECT_TRUE(run.err.contains(named)) << all(run);
            EXPECT_TRUE(site.faxes().isEmpty());
            EXPECT_TRUE(receivedWith(maildir, subject).isEmpty());
            EXPECT_EQ(site.ini("Interface", fax ? "FaxFiles" : "EmailFiles"), "");
        }
    }
    const QString document = site.data + "TR000005.TIF";
    const auto holder = stoppedHolder(document, {});
    ASSERT_TRUE(holder);
    const QString named = heldText(sys::lockFileOf(document), *holder);
    for (const char* job : {"PATH", "DELETE"}) {
        SCOPED_TRACE(job);
        const ProgramRun run = RunRorizu(site, {"\"XY\"J" + QString(job) + "\"I5"}, {}, shortWait());
        const QString status = site.ini("Interface", "Job");
        EXPECT_FALSE(run.crashed) << all(run);
        if (QString(job) == "PATH") {
            // A PATH takes no lock of the document: its reply (said on standard error where no
            // order system's window is) is the document's path.
            EXPECT_TRUE(run.err.contains(document)) << all(run);
        } else {
            EXPECT_TRUE(status.startsWith("Error - Can't Delete") && status.contains(named)) << status.toStdString();
            EXPECT_TRUE(run.err.contains(named)) << all(run);
            EXPECT_TRUE(QFile::exists(document));
        }
    }
}

// A run that meets a lock held for ever waits for it once, however often it needs it: the
// settings file's (its status at the start and at the end), the command file's (its exit status
// or its reply, and the exit status again at the end). What it says names the lock and its
// holder: on standard error, and in the status where the status can be written.
TEST_F(MailJobTest, ALockHeldThroughARunIsWaitedForOnceAndNamed)
{
    site.addPages(5, "H5", 1);
    const QString ini = site.inst.path("Quorva.ini");
    QProcessEnvironment env;
    env.insert("QUORVA_LOCK_WAIT_MS", "3000");
    const struct {
        const char* program;
        const char* job;
        bool settings;   // else the command file's lock is held
    } cases[] = {
        {"interface/rorizu", "ADD", true},
        {"jobs/qvaipf", "EMAIL", true},
        {"interface/rorizu", "ADD", false},
        {"interface/rorizu", "PATH", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.job + (c.settings ? ", settings held" : ", command file held"));
        site.setIni("Interface", "Job", "OK");
        const QString file = site.commandFile("held.cmd", {"Job=" + QString(c.job), "ImgNum=5", "Heat=H5", "Part=P5",
                                                           "EmailToAddress=buyer@example.test", "Respond=Y"});
        const QString locked = c.settings ? ini : file;
        auto holder = stoppedHolder(locked, {});
        ASSERT_TRUE(holder);
        const QString named = heldText(sys::lockFileOf(locked), *holder) + "; waited 3 s";
        QElapsedTimer took;
        took.start();
        const ProgramRun run = RunProgram(c.program, site, {file}, {}, env);
        const qint64 ms = took.elapsed();
        holder.reset();
        EXPECT_EQ(run.exitCode, 1) << all(run);
        EXPECT_GE(ms, 3000);
        EXPECT_LT(ms, 5500) << "the lock was waited for more than once: " << all(run);
        EXPECT_TRUE(run.err.contains(named)) << all(run);
        const QString status = site.ini("Interface", "Job");
        if (c.settings) {
            EXPECT_TRUE(run.err.contains("could not be written to [Interface] Job of " + ini + ": Cannot lock " + ini + ": " + named)) << all(run);
            EXPECT_EQ(status, "OK") << "nothing could be written";
        } else {
            EXPECT_TRUE(status.startsWith("Error - ") && status.contains(named)) << status.toStdString();
        }
    }
}

// A send of queued records killed at any step loses none of them: the stored queue stays until
// the send has gone. Killed at each rename the sending run makes in turn (its status, the
// settings it writes, the fax spool, the queue emptied after the send) and at each connection
// (the SMTP server's), the queued document is still queued or was sent; when it was sent and is
// still queued, the queue is marked as being sent, and the next send takes it again and says that
// it may have been sent before.
TEST_F(MailJobTest, ASendKilledAtAnyStepLosesNoQueuedRecord)
{
    if (!TracerWorks())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    site.addPages(2, "H2", 1);
    site.addPages(4, "H4", 2);
    for (const char* job : {"FAX", "EMAIL"}) {
        const bool fax = QString(job) == "FAX";
        const QString files = fax ? "FaxFiles" : "EmailFiles";
        const QString recipient = fax ? "ToFaxNo=555-0100" : "EmailToAddress=buyer@example.test";
        int sentAndQueued = 0;
        // The renames (the settings', the fax spool's), then the connections (the SMTP server's):
        // strace counts each call apart.
        for (const QString calls : {"rename,renameat,renameat2", "connect"}) {
            bool reachedTheEnd = false;
            for (int when = 1; when <= 30 && !reachedTheEnd; ++when) {
                SCOPED_TRACE(std::string(job) + ", killed at call " + std::to_string(when) + " of " + calls.toStdString());
                const QString queued = uniqueSubject("Queued");
                const ProgramRun first = RunProgram("jobs/qvaipf", site, {site.commandFile("q.cmd", {"Job=" + QString(job), "ImgNum=2", "Message=" + queued})});
                ASSERT_EQ(site.ini("Interface", files), site.data + "TR000002.TIF;All") << all(first);
                const QString subject = uniqueSubject("Killed");
                const ProgramRun killed = RunInstalledUnder(
                    {"strace", "-f", "-o", "/dev/null", "-e", "trace=" + calls, "-e", "inject=" + calls + ":signal=KILL:when=" + QString::number(when)},
                    "jobs/qvaipf", site.inst, {site.commandFile("s.cmd", {"Job=" + QString(job), "ImgNum=4", "Message=" + subject, recipient})});
                reachedTheEnd = !killed.crashed;
                // Whether the queued document went with the killed run's send.
                bool sent = false;
                if (fax) {
                    for (const FaxJobSeen& seen : site.faxes())
                        sent = sent || seen.pages == 3;
                } else {
                    for (const Received& got : receivedWith(maildir, subject))
                        sent = sent || got.attachmentOrder.contains("TR000002.TIF");
                }
                const bool stillQueued = site.ini("Interface", files).contains("TR000002.TIF");
                const bool marked = !site.ini("Interface", fax ? "FaxSending" : "EmailSending").isEmpty();
                EXPECT_TRUE(sent || stillQueued) << "the queued record was lost: " << all(killed);
                if (sent && stillQueued)
                    EXPECT_TRUE(marked) << "sent, still queued, and not marked";
                site.clearFaxes();
                if (!stillQueued)
                    continue;
                // The next send takes the queue; where it may have gone already, its status says so.
                sentAndQueued += sent ? 1 : 0;
                const QString again = uniqueSubject("Again");
                const ProgramRun next = RunProgram("jobs/qvaipf", site, {site.commandFile("n.cmd", {"Job=" + QString(job), "ImgNum=4", "Message=" + again, recipient})});
                const QString status = site.ini("Interface", "Job");
                EXPECT_EQ(next.exitCode, 0) << all(next);
                if (marked)
                    EXPECT_TRUE(status.startsWith("OK - ") && status.contains(site.data + "TR000002.TIF") && status.contains("may have been sent"))
                        << status.toStdString();
                else
                    EXPECT_EQ(status, "OK");
                EXPECT_EQ(site.ini("Interface", files), "");
                if (fax) {
                    ASSERT_EQ(site.faxes().size(), 1);
                    EXPECT_EQ(site.faxes()[0].pages, 3) << "the queued record went with it";
                } else {
                    const QList<Received> got = receivedWith(maildir, again);
                    ASSERT_EQ(got.size(), 1) << all(next);
                    EXPECT_TRUE(got[0].attachmentOrder.contains("TR000002.TIF"));
                }
                site.clearFaxes();
            }
            EXPECT_TRUE(reachedTheEnd) << "every call of the run was tried";
        }
        EXPECT_GE(sentAndQueued, 1) << "one kill fell after the send and before the queue was emptied";
    }
}
