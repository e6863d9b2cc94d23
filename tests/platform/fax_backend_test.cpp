// The two fax backends: the spool folder with its four queues, and the HylaFAX client programs,
// here stand-in scripts that record their argument lists and answer as the real ones do (no
// HylaFAX server runs in the test services).

#include "platform/fax/fax_control.h"
#include "platform/fax/fax_list.h"
#include "platform/fax/hylafax_backend.h"
#include "platform/fax/spool_backend.h"
#include "platform/image/fax_document.h"
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString faxFile(const QTemporaryDir& dir, const QString& name, int pages = 1)
{
    QList<QImage> list;
    for (int i = 0; i < pages; ++i)
        list << samples::textPage(200, i + 1, {8.5, 3});
    const QString path = dir.filePath(name);
    EXPECT_TRUE(img::writeFaxPages(list, path).ok());
    return path;
}

fax::Submission submission(const QString& jobFile, const QString& number = "555-0100")
{
    fax::Submission s;
    s.values.toName = "Jo Ames";
    s.values.toCompany = "Steel Co";
    s.values.toFaxNumber = number;
    s.values.fromName = "Lee";
    s.values.message = "Line one\nLine two";
    s.values.subject = "Requested MTR's";
    s.jobFile = jobFile;
    s.pages = 1;
    return s;
}

QStringList ids(const QList<fax::FaxItem>& items)
{
    QStringList out;
    for (const fax::FaxItem& i : items)
        out << i.id;
    return out;
}

} // namespace

TEST(FaxSpool, JobsMoveBetweenTheFourQueuesAndOutliveTheBackend)
{
    QTemporaryDir dir;
    const QString job = faxFile(dir, "FX140000.FMF");
    const QString spool = dir.filePath("spool");
    QString first, second, third;
    {
        fax::SpoolBackend backend(spool);
        EXPECT_EQ(backend.devices(), QStringList{"Spool"});
        first = backend.submit(submission(job)).id;
        second = backend.submit(submission(job, "555-0101")).id;
        third = backend.submit(submission(job, "555-0102")).id;
        ASSERT_FALSE(third.isEmpty());
        EXPECT_EQ(ids(backend.items(fax::Queue::Pending)), (QStringList{first, second, third}));
        EXPECT_TRUE(backend.moveJob(first, fax::Queue::Sending, "Dialing").ok);
        EXPECT_TRUE(backend.moveJob(first, fax::Queue::Sent, "Sent").ok);
        EXPECT_TRUE(backend.moveJob(second, fax::Queue::Sending, "Dialing").ok);
        EXPECT_TRUE(backend.moveJob(second, fax::Queue::Failed, "No answer").ok);
        EXPECT_FALSE(backend.moveJob("../../etc", fax::Queue::Sent, "x").ok);
        EXPECT_TRUE(backend.deviceStatus(0).contains("1 waiting")) << backend.deviceStatus(0).toStdString();
    }
    // a new backend on the same folder (a restart) finds every job where it was left
    fax::SpoolBackend again(spool);
    const QList<fax::FaxItem> sent = again.items(fax::Queue::Sent);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].id, first);
    EXPECT_EQ(sent[0].status, "Sent");
    EXPECT_EQ(sent[0].tries, 1);
    EXPECT_EQ(sent[0].pagesSent, sent[0].pages);
    EXPECT_EQ(sent[0].values.message, "Line one\nLine two");
    EXPECT_EQ(sent[0].values.toCompany, "Steel Co");
    EXPECT_TRUE(img::readFaxDocument(sent[0].jobFile).ok());   // the job's own copy of the job file
    EXPECT_EQ(ids(again.items(fax::Queue::Failed)), QStringList{second});
    EXPECT_EQ(again.items(fax::Queue::Failed)[0].status, "No answer");
    EXPECT_EQ(ids(again.items(fax::Queue::Pending)), QStringList{third});
    EXPECT_TRUE(again.items(fax::Queue::Sending).isEmpty());

    EXPECT_TRUE(again.remove(sent[0]).ok);
    EXPECT_TRUE(again.items(fax::Queue::Sent).isEmpty());
    fax::FaxItem outside;
    outside.id = "..";
    EXPECT_FALSE(again.remove(outside).ok);
    EXPECT_TRUE(QFileInfo(spool).isDir());
    // a number that is no dial string never reaches the spool
    EXPECT_FALSE(again.submit(submission(job, "-c evil")).ok);
    EXPECT_EQ(again.items(fax::Queue::Pending).size(), 1);
}

TEST(FaxSpool, AFolderThatCannotBeMadeIsNoDevice)
{
    QTemporaryDir dir;
    samples::writeFile(dir.filePath("file"), "x");
    fax::SpoolBackend backend(dir.filePath("file/spool"));
    EXPECT_TRUE(backend.detectDevices().isEmpty());
    EXPECT_EQ(backend.deviceStatus(0), "");
    EXPECT_FALSE(backend.submit(submission(faxFile(dir, "FX1.FMF"))).ok);
}

TEST(FaxControl, SendPutsTheCoverPageInFrontOfTheJobFile)
{
    QTemporaryDir dir;
    fax::FaxControl control(fax::openBackend({dir.filePath("spool"), {}, {}}));
    control.values = submission({}).values;
    control.values.coverPage = dir.filePath("none.cpe");
    EXPECT_TRUE(control.setFaxJobFile(faxFile(dir, "FX140000.FMF", 2)).ok);
    const fax::Result r = control.send();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(control.coverBuiltIn());
    auto& spool = static_cast<fax::SpoolBackend&>(control.backend());
    const QList<fax::FaxItem> pending = spool.items(fax::Queue::Pending);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].pages, 3);
    const QDir job(QDir(spool.folder()).filePath("pending/" + pending[0].id));
    int coverPages = 0;
    EXPECT_TRUE(img::readFaxDocument(job.filePath("cover.fmf"), &coverPages).ok());
    EXPECT_EQ(coverPages, 1);
    // a bad number is refused before anything is drawn or queued
    control.values.toFaxNumber = "-oops";
    EXPECT_FALSE(control.send().ok);
    EXPECT_EQ(spool.items(fax::Queue::Pending).size(), 1);
}

namespace {

// Stand-ins for sendfax, faxstat and faxrm: each writes its arguments, one per line after a
// line "--", to <name>.argv beside it and answers like the HylaFAX client.
class HylafaxStandIns {
public:
    HylafaxStandIns()
    {
        script("sendfax", "echo 'Request id is 42 (group id 42) for host localhost (2 files)'\n");
        script("faxstat",
               "case \"$*\" in\n"
               "*-s*) printf 'HylaFAX scheduler on localhost: Running\\nJID|S|Number|Pages|Tries|Status\\n"
               "42|P|5550100|0:3|0|Blocked by concurrent calls\\n43|R|5550101|1:2|1|\\n';;\n"
               "*-d*) printf 'HylaFAX scheduler on localhost: Running\\n40|D|5550102|2:2|1|\\n"
               "41|F|5550103|0:2|3|No carrier detected\\n';;\n"
               "*) printf 'HylaFAX scheduler on localhost: Running\\n"
               "Modem ttyS0 (+1.555.0100): Running and idle\\nModem ttyS1 (+1.555.0101): Sending job 43\\n';;\n"
               "esac\n");
        script("faxrm", "echo 'Job 42 removed.'\n");
    }
    QString folder() const { return m_dir.path(); }
    // The argument lists of every run of a program, in order.
    QList<QStringList> runs(const QString& program) const
    {
        QList<QStringList> out;
        const QString text = QString::fromUtf8(samples::readFile(m_dir.filePath(program + ".argv")));
        for (const QString& run : text.split("--\n", Qt::SkipEmptyParts)) {
            QStringList args = run.split('\n');
            args.removeLast();
            out << args;
        }
        return out;
    }
    void replace(const QString& program, const QString& body) { script(program, body); }

private:
    void script(const QString& name, const QString& body)
    {
        const QString path = m_dir.filePath(name);
        samples::writeFile(path, ("#!/bin/sh\n{ echo --; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> \"$0.argv\"\n" + body).toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST(FaxHylafax, SendfaxGetsTheCoverFirstAndEveryValueAsItsOwnArgument)
{
    HylafaxStandIns programs;
    QTemporaryDir dir;
    fax::HylafaxBackend backend("faxhost:4559", dir.filePath("register"), programs.folder());
    fax::Submission job = submission(faxFile(dir, "FX140000.FMF"));
    job.values.toName = "Jo @ Ames; $(id)";
    job.values.stationId = "QUORVA";
    job.values.retries = 2;
    job.values.retryInterval = 5;
    job.coverFile = faxFile(dir, "cover.fmf");
    const fax::Result r = backend.submit(job);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.id, "42");
    ASSERT_EQ(programs.runs("sendfax").size(), 1);
    EXPECT_EQ(programs.runs("sendfax")[0],
              (QStringList{"-n", "-h", "faxhost:4559", "-x", "Steel Co", "-f", "Lee", "-r", "Requested MTR's", "-c",
                           "Line one", "Line two", "-S", "QUORVA", "-t", "3", "-I", "5min", "-d",
                           "Jo  Ames; $(id)@555-0100", job.coverFile, job.jobFile}));
    // a number that is no dial string never reaches sendfax
    EXPECT_FALSE(backend.submit(submission(job.jobFile, "-o root")).ok);
    EXPECT_EQ(programs.runs("sendfax").size(), 1);
    // sendfax refusing the job is a failure with its words
    programs.replace("sendfax", "echo 'Can not reach server' >&2; exit 1\n");
    const fax::Result refused = backend.submit(job);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains("Can not reach server"));
}

TEST(FaxHylafax, FaxstatGivesDevicesAndTheFourQueuesAndFaxrmRemoves)
{
    HylafaxStandIns programs;
    QTemporaryDir dir;
    fax::HylafaxBackend backend("localhost", dir.filePath("register"), programs.folder());
    EXPECT_EQ(backend.devices(), (QStringList{"ttyS0", "ttyS1"}));
    EXPECT_EQ(backend.deviceStatus(0), "Running and idle");
    EXPECT_EQ(programs.runs("faxstat")[0], (QStringList{"-h", "localhost"}));

    // job 42 was sent from here: the register gives its values and its job file
    ASSERT_TRUE(backend.submit(submission(faxFile(dir, "FX140000.FMF"))).ok);
    const QList<fax::FaxItem> pending = backend.items(fax::Queue::Pending);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].id, "42");
    EXPECT_EQ(pending[0].values.toName, "Jo Ames");
    EXPECT_EQ(pending[0].pages, 3);
    EXPECT_EQ(pending[0].status, "Blocked by concurrent calls");
    EXPECT_TRUE(img::readFaxDocument(pending[0].jobFile).ok());
    EXPECT_EQ(programs.runs("faxstat").last(), (QStringList{"-h", "localhost", "-s"}));
    // faxstat reads the job format from the .hylarc of the home folder it is given
    EXPECT_EQ(samples::readFile(dir.filePath("register/.hylarc")), "JobFmt: \"%j|%a|%e|%P|%t|%s\"\n");

    const QList<fax::FaxItem> sending = backend.items(fax::Queue::Sending);
    ASSERT_EQ(sending.size(), 1);
    EXPECT_EQ(sending[0].values.toFaxNumber, "5550101");   // a job of another client: what the server tells
    EXPECT_EQ(sending[0].jobFile, "");
    EXPECT_EQ(ids(backend.items(fax::Queue::Sent)), QStringList{"40"});
    const QList<fax::FaxItem> failed = backend.items(fax::Queue::Failed);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].status, "No carrier detected");
    EXPECT_EQ(failed[0].tries, 3);
    EXPECT_EQ(programs.runs("faxstat").last()[2], "-d");

    // a job removed while it waits goes to the server's failed faxes and keeps its register
    // entry; removed from there, the entry goes too
    EXPECT_TRUE(backend.remove(pending[0]).ok);
    EXPECT_EQ(programs.runs("faxrm"), (QList<QStringList>{{"-h", "localhost", "42"}}));
    EXPECT_TRUE(QFile::exists(dir.filePath("register/42.json")));
    fax::FaxItem done = pending[0];
    done.queue = fax::Queue::Failed;
    EXPECT_TRUE(backend.remove(done).ok);
    EXPECT_FALSE(QFile::exists(dir.filePath("register/42.json")));
    fax::FaxItem odd;
    odd.id = "-a";
    EXPECT_FALSE(backend.remove(odd).ok);
    EXPECT_EQ(programs.runs("faxrm").size(), 2);
}

TEST(FaxHylafax, AServerThatCannotBeAskedHasNoDevice)
{
    QTemporaryDir dir;
    fax::HylafaxBackend backend("localhost", dir.filePath("register"), dir.filePath("no-programs"));
    EXPECT_TRUE(backend.devices().isEmpty());
    EXPECT_TRUE(backend.items(fax::Queue::Pending).isEmpty());
    EXPECT_FALSE(backend.submit(submission(faxFile(dir, "FX1.FMF"))).ok);
}

TEST(FaxHylafax, AJobOnTheTestServerIsListedByFaxstatAndRemovedByFaxrm)
{
    const QString server = qEnvironmentVariable("QUORVA_TEST_HYLAFAX");
    if (server.isEmpty())
        GTEST_SKIP() << "no HylaFAX server (QUORVA_TEST_HYLAFAX unset; tools/services starts one as root)";
    QTemporaryDir dir;
    fax::HylafaxBackend backend(server, dir.filePath("register"), {});
    EXPECT_TRUE(backend.devices().isEmpty());   // the test server has no modem
    fax::Submission job = submission(faxFile(dir, "FX140000.FMF", 2));
    job.coverFile = faxFile(dir, "cover.fmf");
    const fax::Result r = backend.submit(job);
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    // the server knows the job: faxstat lists it, waiting for a modem, with both files' pages
    const samples::ToolRun stat = samples::runTool("faxstat", {"-h", server, "-s"});
    EXPECT_TRUE(QRegularExpression("(?m)^" + r.id + "\\s").match(stat.output).hasMatch()) << stat.output.toStdString();
    QList<fax::FaxItem> pending = backend.items(fax::Queue::Pending);
    const auto mine = std::find_if(pending.begin(), pending.end(), [&](const fax::FaxItem& i) { return i.id == r.id; });
    ASSERT_NE(mine, pending.end());
    EXPECT_EQ(mine->values.toFaxNumber, "555-0100");
    EXPECT_EQ(mine->values.toName, "Jo Ames");
    EXPECT_TRUE(img::readFaxDocument(mine->jobFile).ok());

    // removed while it waits, it is a failed fax of the server, still with its values; removed
    // from there, it is gone
    ASSERT_TRUE(backend.remove(*mine).ok);
    pending = backend.items(fax::Queue::Pending);
    EXPECT_TRUE(std::none_of(pending.begin(), pending.end(), [&](const fax::FaxItem& i) { return i.id == r.id; }));
    QList<fax::FaxItem> failed = backend.items(fax::Queue::Failed);
    const auto aborted = std::find_if(failed.begin(), failed.end(), [&](const fax::FaxItem& i) { return i.id == r.id; });
    ASSERT_NE(aborted, failed.end());
    EXPECT_EQ(aborted->values.toName, "Jo Ames");
    EXPECT_FALSE(aborted->status.isEmpty());
    ASSERT_TRUE(backend.remove(*aborted).ok);
    failed = backend.items(fax::Queue::Failed);
    EXPECT_TRUE(std::none_of(failed.begin(), failed.end(), [&](const fax::FaxItem& i) { return i.id == r.id; }));
}
