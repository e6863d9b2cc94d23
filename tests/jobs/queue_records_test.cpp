// The fax and e-mail queue as records go into it and come out of it, on both engines: nothing goes
// into it that was not read whole, a record that can no longer go is taken out whole and named
// while the rest goes, and a record changed under a job (a document's row gone after the search)
// sends or prints nothing of it.

#include "interface/command.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"
#include "tests/support/scripted_prompter.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

namespace {

std::string all(const ProgramRun& run) { return run.err.toStdString(); }

QString fileOf(const JobSite& site, qint32 image) { return site.data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0')); }

// A document damaged where it lies: its second half cut off.
void damage(const QString& file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() / 2));
}

class QueueRecords : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        site = std::make_unique<JobSite>(GetParam());
        if (site->skipped)
            GTEST_SKIP() << "no PostgreSQL test server (QUORVA_TEST_PG)";
        if (!UseMailSink(*site, &maildir))
            GTEST_SKIP() << "no SMTP sink: start it with tools/services (QUORVA_TEST_SMTP)";
    }
    // A FAX or EMAIL of the record of heat `heat`; without `recipient` it only queues.
    ProgramRun job(const char* program, const QString& kind, const QString& heat, const QString& subject, bool recipient) const
    {
        QStringList lines{"Job=" + kind, "Heat=" + heat, "Message=" + subject};
        if (recipient)
            lines << (kind == "FAX" ? "ToFaxNo=555-0100" : "EmailToAddress=buyer@example.test");
        return RunProgram(program, *site, {site->commandFile("job.cmd", lines)});
    }
    // The file names attached to the one message of `subject`, or the pages of the one fax.
    QStringList sent(const QString& kind, const QString& subject) const
    {
        if (kind == "FAX") {
            const QList<FaxJobSeen> faxes = site->faxes();
            return faxes.size() == 1 ? QStringList{QString::number(faxes[0].pages) + " pages"}
                                     : QStringList{QString::number(faxes.size()) + " faxes"};
        }
        const QList<Received> got = receivedWith(maildir, subject);
        if (got.size() != 1)
            return {QString::number(got.size()) + " messages"};
        QStringList names = got[0].attachmentOrder;
        names.sort();
        return names;
    }
    std::unique_ptr<JobSite> site;
    QString maildir;
};

// Records A (1 page), B (documents of 4 and 8 pages, the second of which cannot go) and C (2 pages)
// are queued, then D (1 page) is sent and after it E (1 page). B damaged before its queueing run is
// refused by that run; B's document deleted, or damaged, after B was queued is taken out of the
// queue whole by D's send, which names it. Either way D's send takes A, C and D whole and nothing
// of B, and E's send finds the queue empty.
TEST_P(QueueRecords, ARecordThatCannotGoLeavesTheQueueWholeAndTheRestGoes)
{
    enum How { DamagedBeforeQueueing, DeletedAfterQueueing, DamagedAfterQueueing };
    const struct {
        const char* kind;
        How how;
        const char* queuing;
        const char* sending;
    } cases[] = {
        {"EMAIL", DamagedBeforeQueueing, "jobs/qvaipf", "interface/rorizu"},
        {"FAX", DamagedBeforeQueueing, "interface/rorizu", "jobs/qvaipf"},
        {"EMAIL", DeletedAfterQueueing, "interface/rorizu", "jobs/qvaipf"},
        {"FAX", DeletedAfterQueueing, "jobs/qvaipf", "interface/rorizu"},
        {"EMAIL", DamagedAfterQueueing, "jobs/qvaipf", "jobs/qvaipf"},
        {"FAX", DamagedAfterQueueing, "interface/rorizu", "interface/rorizu"},
    };
    JobSite& s = *site;
    qint32 first = 10;
    for (const auto& c : cases) {
        const QString kind = c.kind;
        SCOPED_TRACE(kind.toStdString() + (c.how == DamagedBeforeQueueing ? ", damaged before queueing"
                                           : c.how == DeletedAfterQueueing ? ", deleted after queueing"
                                                                            : ", damaged after queueing"));
        const qint32 a = first, b1 = first + 1, b2 = first + 2, cc = first + 3, d = first + 4, e = first + 5;
        const QString tag = QString::number(first);
        first += 10;
        s.addPages(a, "A" + tag, 1);
        s.addPages(b1, "B" + tag, 4, QDate(2014, 1, 2));
        s.addPages(b2, "B" + tag, 8, QDate(2014, 1, 1));
        s.addPages(cc, "C" + tag, 2);
        s.addPages(d, "D" + tag, 1);
        s.addPages(e, "E" + tag, 1);
        const QString files = kind == "FAX" ? "FaxFiles" : "EmailFiles";
        s.clearFaxes();

        ProgramRun run = job(c.queuing, kind, "A" + tag, uniqueSubject("A"), false);
        ASSERT_EQ(run.exitCode, 0) << all(run);
        const QString afterA = s.ini("Interface", files);
        ASSERT_EQ(afterA, fileOf(s, a) + ";All");

        if (c.how == DamagedBeforeQueueing)
            damage(fileOf(s, b2));
        run = job(c.queuing, kind, "B" + tag, uniqueSubject("B"), false);
        if (c.how == DamagedBeforeQueueing) {
            const QString status = s.ini("Interface", "Job");
            EXPECT_EQ(run.exitCode, 1) << all(run);
            EXPECT_TRUE(status.startsWith("Error - ") && status.contains(fileOf(s, b2)) && status.contains("not queued"))
                << status.toStdString();
            EXPECT_EQ(s.ini("Interface", files), afterA) << "nothing of the refused record was queued";
        } else {
            ASSERT_EQ(run.exitCode, 0) << all(run);
            if (c.how == DeletedAfterQueueing) {
                const ProgramRun deleted = RunRorizu(s, {"\"XY\"JDELETE\"I" + QString::number(b2)});
                ASSERT_TRUE(s.ini("Interface", "Job").startsWith("OK")) << all(deleted);
            } else {
                damage(fileOf(s, b2));
            }
        }
        run = job(c.queuing, kind, "C" + tag, uniqueSubject("C"), false);
        ASSERT_EQ(run.exitCode, 0) << all(run);

        const QString subjectD = uniqueSubject("D");
        run = job(c.sending, kind, "D" + tag, subjectD, true);
        const QString status = s.ini("Interface", "Job");
        EXPECT_EQ(run.exitCode, 0) << all(run);
        EXPECT_TRUE(status.startsWith("OK")) << status.toStdString();
        if (c.how != DamagedBeforeQueueing) {
            // B is named whole: both its documents, and what is wrong with the one that cannot go.
            EXPECT_TRUE(status.contains("was left out of the queue") && status.contains(fileOf(s, b1))
                        && status.contains("image " + QString::number(b2)))
                << status.toStdString();
        }
        const QStringList whole = kind == "FAX" ? QStringList{"4 pages"}
                                                : QStringList{QFileInfo(fileOf(s, a)).fileName(), QFileInfo(fileOf(s, cc)).fileName(),
                                                              QFileInfo(fileOf(s, d)).fileName()};
        EXPECT_EQ(sent(kind, subjectD), whole);
        EXPECT_EQ(s.ini("Interface", files), "");

        s.clearFaxes();
        const QString subjectE = uniqueSubject("E");
        run = job(c.sending, kind, "E" + tag, subjectE, true);
        EXPECT_EQ(s.ini("Interface", "Job"), "OK") << all(run);
        EXPECT_EQ(sent(kind, subjectE), kind == "FAX" ? QStringList{"1 pages"} : QStringList{QFileInfo(fileOf(s, e)).fileName()});
        s.clearFaxes();
    }
}

// A record of three documents whose middle one is deleted by another program after the job's
// search found it and before the job reads it (the job held at that step): nothing of the record
// is mailed, faxed or printed, and the status names the document that went.
TEST_P(QueueRecords, ADocumentWhoseRowGoesAfterTheSearchStopsTheJob)
{
    JobSite& s = *site;
    const QString printer = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    s.setIni("Info", "ServerPrinter", printer);
    qint32 first = 40;
    for (const char* kind : {"EMAIL", "FAX", "PRINT"}) {
        SCOPED_TRACE(kind);
        if (QString(kind) == "PRINT" && printer.isEmpty()) {
            ADD_FAILURE() << "no print queue: start it with tools/services (QUORVA_TEST_PRINTER)";
            continue;
        }
        const QString heat = "R" + QString::number(first);
        for (qint32 i = 0; i < 3; ++i)
            s.addPages(first + i, heat, 1 + i, QDate(2014, 1, 3 - i));
        const qint32 middle = first + 1;
        first += 10;
        s.clearFaxes();
        const QString reference = uniqueReference("Gone");
        PrintWatch watch;
        if (!printer.isEmpty())
            watch = PrintWatch(printer, qEnvironmentVariable("QUORVA_TEST_PDF_OUT"));
        int deleted = -1;
        mdlInterface::RecordSearchedHook() = [&] { deleted = RunRorizu(s, {"\"XY\"JDELETE\"I" + QString::number(middle)}).exitCode; };
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        s.runHere(s.commandFile("gone.cmd", {"Job=" + QString(kind), "Heat=" + heat, "Message=" + reference, "ToFaxNo=555-0100",
                                              "EmailToAddress=buyer@example.test"}));
        mdlInterface::RecordSearchedHook() = nullptr;
        ASSERT_EQ(deleted, 0);
        ASSERT_TRUE(s.rows("SELECT [Image #] FROM [Images] WHERE [Image #] = ?", {middle}).isEmpty());
        const QString status = s.ini("Interface", "Job");
        EXPECT_TRUE(status.startsWith("Error - ") && status.contains("image " + QString::number(middle))) << status.toStdString();
        EXPECT_EQ(mdlInterface::ExitStatus(), 1);
        EXPECT_TRUE(receivedWith(maildir, reference).isEmpty());
        EXPECT_TRUE(s.faxes().isEmpty());
        if (!printer.isEmpty())
            EXPECT_EQ(watch.submitted({"Cover Sheet " + reference, "TR0000"}), QStringList());
        EXPECT_EQ(s.ini("Interface", "EmailFiles") + s.ini("Interface", "FaxFiles"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, QueueRecords, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PostgreSQL" : "SQLite"; });

} // namespace
