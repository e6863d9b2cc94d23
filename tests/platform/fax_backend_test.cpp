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

#include <pwd.h>
#include <unistd.h>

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
    fax::FaxControl control(fax::openBackend({dir.filePath("spool"), {}, {}, {}}));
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
               "*-s*) printf 'HylaFAX scheduler on localhost: Running\\nJID|S|Number|Pages|Tries|Res|Status\\n"
               "42|W|5550100| 0:0 |0|196|\\n43|R|5550101|1:2|1|196|\\n"
               "44|B|5550104|0:2|0|98|Blocked by concurrent calls\\n';;\n"
               "*-d*) printf 'HylaFAX scheduler on localhost: Running\\n40|D|5550102|2:2|1|196|\\n"
               "41|F|5550103|0:2|3|196|No carrier detected\\n';;\n"
               "*) printf 'HylaFAX scheduler on localhost: Running\\n"
               "Modem ttyS0 (+1.555.0100): Running and idle\\nModem ttyS1 (+1.555.0101): Sending job 43\\n';;\n"
               "esac\n");
        // a job removed while it waits goes to the done queue, from where a second faxrm removes it
        script("faxrm", "if [ -e \"$0.$3\" ]; then rm \"$0.$3\"; echo \"Job $3 removed (from doneq).\"; "
                        "else : > \"$0.$3\"; echo \"Job $3 removed.\"; fi\n");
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
    fax::HylafaxBackend backend("faxhost:4559", dir.filePath("register"), programs.folder(), "qa@example.com");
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
              (QStringList{"-n", "-h", "faxhost:4559", "-m", "-s", "na-let", "-f", "Lee <qa@example.com>", "-x",
                           "Steel Co", "-r", "Requested MTR's", "-c", "Line one", "Line two", "-S", "QUORVA", "-t",
                           "3", "-I", "5min", "-d", "Jo  Ames; $(id)@555-0100", job.coverFile, job.jobFile}));
    // a number that is no dial string never reaches sendfax
    EXPECT_FALSE(backend.submit(submission(job.jobFile, "-o root")).ok);
    EXPECT_EQ(programs.runs("sendfax").size(), 1);
    // sendfax refusing the job is a failure with its words
    programs.replace("sendfax", "echo 'Can not reach server' >&2; exit 1\n");
    const fax::Result refused = backend.submit(job);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains("Can not reach server"));
}

TEST(FaxHylafax, TheFaxGoesAtThePagesResolutionAndLengthAndTheNoticesToAMailbox)
{
    const passwd* pw = getpwuid(geteuid());
    const QString login = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    const struct {
        double linesPerInch, inches;
        QString fromName, notify;
        QStringList expected;   // the arguments after the server
    } cases[] = {
        {196, 10.96, "QA Desk", "qa@example.com", {"-m", "-s", "na-let", "-f", "QA Desk <qa@example.com>"}},
        {196, 13.95, "QA Desk", "qa@example.com", {"-m", "-s", "us-leg", "-f", "QA Desk <qa@example.com>"}},
        {98, 11.0, "QA Desk", "qa@example.com", {"-l", "-s", "na-let", "-f", "QA Desk <qa@example.com>"}},
        // a name cannot smuggle in an address, and what is no mailbox is not taken for one
        {196, 11.0, "Eve <boss@example.com>", "qa@example.com",
         {"-m", "-s", "na-let", "-f", "Eve bossexample.com <qa@example.com>"}},
        {196, 11.0, "", "qa@example.com", {"-m", "-s", "na-let", "-f", "qa@example.com"}},
        {196, 11.0, "QA Desk", "QA Desk", {"-m", "-s", "na-let", "-f", "QA Desk <" + login + ">"}},
        {196, 11.0, "QA Desk", "", {"-m", "-s", "na-let", "-f", "QA Desk <" + login + ">"}},
    };
    if (login.isEmpty())
        GTEST_SKIP() << "this user has no name";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromName.toStdString() + " " + c.notify.toStdString() + " " + std::to_string(c.inches));
        fax::HylafaxBackend backend("faxhost", "/nonexistent", "/nonexistent", c.notify);
        fax::Submission job = submission("/tmp/FX140000.FMF");
        job.values.fromName = c.fromName;
        job.linesPerInch = c.linesPerInch;
        job.pageInches = c.inches;
        EXPECT_EQ(backend.sendArguments(job).mid(3, c.expected.size()), c.expected);
    }
}

TEST(FaxControl, TheBackendLearnsTheResolutionAndLengthOfThePages)
{
    QTemporaryDir dir;
    QList<QImage> pages{samples::textPage(200, 1, {8.5, 11}), samples::textPage(200, 2, {8.5, 14})};
    const QString legal = dir.filePath("FX140001.FMF");
    ASSERT_TRUE(img::writeFaxPages(pages, legal).ok());
    img::FaxDocumentFacts facts;
    ASSERT_TRUE(img::readFaxDocument(legal, &facts).ok());
    EXPECT_EQ(facts.pages, 2);
    EXPECT_EQ(facts.coarsestYDpi, 196);
    EXPECT_NEAR(facts.longestInches, 14 * (1728 / 204.0) / 8.5, 0.01);

    // the spool register keeps what it was handed: the stand-in backend records the submission
    struct Recorder : fax::Backend {
        fax::Submission last;
        QString name() const override { return "recorder"; }
        QStringList detectDevices() override { return {"r"}; }
        QString deviceStatus(int) override { return {}; }
        fax::Result submit(const fax::Submission& job) override { last = job; return fax::Result::success("1"); }
        QList<fax::FaxItem> items(fax::Queue) override { return {}; }
        fax::Result remove(const fax::FaxItem&) override { return fax::Result::success(); }
    };
    auto recorder = std::make_unique<Recorder>();
    Recorder& seen = *recorder;
    fax::FaxControl control(std::move(recorder));
    control.values = submission({}).values;
    ASSERT_TRUE(control.setFaxJobFile(legal).ok);
    ASSERT_TRUE(control.send().ok);
    EXPECT_EQ(seen.last.pages, 2);
    EXPECT_EQ(seen.last.linesPerInch, 196);
    EXPECT_GT(seen.last.pageInches, 13.5);
    ASSERT_TRUE(control.setFaxJobFile(faxFile(dir, "FX140002.FMF")).ok);
    ASSERT_TRUE(control.send().ok);
    EXPECT_LT(seen.last.pageInches, 11.1);   // the cover page and a letter page
}

TEST(FaxHylafax, FaxstatGivesDevicesAndTheFourQueuesAndFaxrmRemoves)
{
    HylafaxStandIns programs;
    QTemporaryDir dir;
    fax::HylafaxBackend backend("localhost", dir.filePath("register"), programs.folder());
    EXPECT_EQ(backend.devices(), (QStringList{"ttyS0", "ttyS1"}));
    EXPECT_EQ(backend.deviceStatus(0), "Running and idle");
    EXPECT_EQ(programs.runs("faxstat")[0], (QStringList{"-h", "localhost"}));

    // job 42 was sent from here: the register gives its values, its pages while the server has
    // not counted them yet, and its job file; the server's state stands where it gives no status
    ASSERT_TRUE(backend.submit(submission(faxFile(dir, "FX140000.FMF"))).ok);
    const QList<fax::FaxItem> pending = backend.items(fax::Queue::Pending);
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].id, "42");
    EXPECT_EQ(pending[0].values.toName, "Jo Ames");
    EXPECT_EQ(pending[0].pages, 1);
    EXPECT_EQ(pending[0].status, "Waiting for a free modem");
    EXPECT_EQ(pending[0].resolution, "196");
    EXPECT_TRUE(img::readFaxDocument(pending[0].jobFile).ok());
    EXPECT_EQ(pending[1].id, "44");
    EXPECT_EQ(pending[1].pages, 2);   // a job of another client: what the server counted
    EXPECT_EQ(pending[1].status, "Blocked by concurrent calls");
    EXPECT_EQ(programs.runs("faxstat").last(), (QStringList{"-h", "localhost", "-s"}));
    // faxstat reads the job format from the .hylarc of the home folder it is given; an older
    // format there is replaced
    EXPECT_EQ(samples::readFile(dir.filePath("register/.hylarc")), "JobFmt: \"%j|%a|%e|%P|%t|%r|%s\"\n");
    samples::writeFile(dir.filePath("register/.hylarc"), "JobFmt: \"%j|%a|%e|%P|%t|%s\"\n");
    backend.items(fax::Queue::Pending);
    EXPECT_EQ(samples::readFile(dir.filePath("register/.hylarc")), "JobFmt: \"%j|%a|%e|%P|%t|%r|%s\"\n");

    const QList<fax::FaxItem> sending = backend.items(fax::Queue::Sending);
    ASSERT_EQ(sending.size(), 1);
    EXPECT_EQ(sending[0].values.toFaxNumber, "5550101");   // a job of another client: what the server tells
    EXPECT_EQ(sending[0].status, "Being sent");
    EXPECT_EQ(sending[0].jobFile, "");
    EXPECT_EQ(ids(backend.items(fax::Queue::Sent)), QStringList{"40"});
    EXPECT_EQ(backend.items(fax::Queue::Sent)[0].status, "Sent");
    const QList<fax::FaxItem> failed = backend.items(fax::Queue::Failed);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].status, "No carrier detected");
    EXPECT_EQ(failed[0].tries, 3);
    EXPECT_EQ(programs.runs("faxstat").last()[2], "-d");

    // a job removed while it waits is removed from the server's done queue too, and its
    // register entry goes with it
    EXPECT_TRUE(backend.remove(pending[0]).ok);
    EXPECT_EQ(programs.runs("faxrm"), (QList<QStringList>{{"-h", "localhost", "42"}, {"-h", "localhost", "42"}}));
    EXPECT_FALSE(QFile::exists(dir.filePath("register/42.json")));
    EXPECT_FALSE(QFile::exists(dir.filePath("register/42.fmf")));
    // a done job needs one faxrm
    EXPECT_TRUE(backend.remove(failed[0]).ok);
    EXPECT_EQ(programs.runs("faxrm").size(), 3);
    fax::FaxItem odd;
    odd.id = "-a";
    EXPECT_FALSE(backend.remove(odd).ok);
    EXPECT_EQ(programs.runs("faxrm").size(), 3);
}

TEST(FaxHylafax, AServerThatCannotBeAskedHasNoDevice)
{
    QTemporaryDir dir;
    fax::HylafaxBackend backend("localhost", dir.filePath("register"), dir.filePath("no-programs"));
    EXPECT_TRUE(backend.devices().isEmpty());
    EXPECT_TRUE(backend.items(fax::Queue::Pending).isEmpty());
    EXPECT_FALSE(backend.submit(submission(faxFile(dir, "FX1.FMF"))).ok);
}

TEST(FaxHylafax, AJobOnTheTestServerIsListedWithItsPagesAndStateAndDeletedWhole)
{
    const QString server = qEnvironmentVariable("QUORVA_TEST_HYLAFAX");
    if (server.isEmpty())
        GTEST_SKIP() << "no HylaFAX server (QUORVA_TEST_HYLAFAX unset; tools/services starts one as root)";
    QTemporaryDir dir;
    const QString reg = dir.filePath("register");
    fax::HylafaxBackend backend(server, reg, {}, "qa@example.com");
    EXPECT_TRUE(backend.devices().isEmpty());   // the test server has no modem
    fax::Submission job = submission(faxFile(dir, "FX140000.FMF", 2));
    job.pages = 2;
    job.values.fromName = "QA Desk";
    job.coverFile = faxFile(dir, "cover.fmf");
    const fax::Result r = backend.submit(job);
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    // the server took it in fine mode, on letter pages, with a mailbox for its notices (its
    // queue file is readable where the test services keep the server's spool folder)
    const QString queueFile = qEnvironmentVariable("QUORVA_SERVICES_DIR") + "/hylafax/spool/sendq/q" + r.id;
    if (!QFile::exists(queueFile))
        ADD_FAILURE() << "the server's queue file " << queueFile.toStdString()
                      << " is not where the test services keep it";
    else {
        const QString q = QString::fromUtf8(samples::readFile(queueFile));
        EXPECT_TRUE(q.contains("\nresolution:196\n")) << q.toStdString();
        EXPECT_TRUE(q.contains("\npagelength:279\n")) << q.toStdString();
        EXPECT_TRUE(q.contains("\nmailaddr:qa@example.com\n")) << q.toStdString();
        EXPECT_TRUE(q.contains("\nsender:QA Desk\n")) << q.toStdString();
    }

    // the server knows the job: faxstat lists it waiting for a modem; the list shows its pages
    // (cover and two) and what the server does with it
    const samples::ToolRun stat = samples::runTool("faxstat", {"-h", server, "-s"});
    EXPECT_TRUE(QRegularExpression("(?m)^" + r.id + "\\s").match(stat.output).hasMatch()) << stat.output.toStdString();
    QList<fax::FaxItem> pending = backend.items(fax::Queue::Pending);
    const auto mine = std::find_if(pending.begin(), pending.end(), [&](const fax::FaxItem& i) { return i.id == r.id; });
    ASSERT_NE(mine, pending.end());
    EXPECT_EQ(mine->values.toFaxNumber, "555-0100");
    EXPECT_EQ(mine->values.toName, "Jo Ames");
    EXPECT_EQ(mine->pages, 3);
    EXPECT_FALSE(mine->status.isEmpty());
    EXPECT_EQ(mine->resolution, "196");
    EXPECT_TRUE(img::readFaxDocument(mine->jobFile).ok());

    // deleted while it waits, it is gone from every queue, and so are its register files
    ASSERT_TRUE(backend.remove(*mine).ok);
    for (fax::Queue q : {fax::Queue::Pending, fax::Queue::Sending, fax::Queue::Sent, fax::Queue::Failed}) {
        const QList<fax::FaxItem> items = backend.items(q);
        EXPECT_TRUE(std::none_of(items.begin(), items.end(), [&](const fax::FaxItem& i) { return i.id == r.id; }))
            << fax::queueName(q).toStdString();
    }
    EXPECT_FALSE(QFile::exists(reg + "/" + r.id + ".json"));
    EXPECT_FALSE(QFile::exists(reg + "/" + r.id + ".fmf"));
}

// The register may sit in a folder other users write too: a link one of them put in place of the
// .hylarc or of the ticket of the next job id leads nowhere, even to a file of this user's.
TEST(FaxHylafax, TheRegisterWritesThroughNoLinkOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    HylafaxStandIns programs;
    QTemporaryDir dir;
    const QString reg = dir.filePath("register");
    ASSERT_TRUE(QDir().mkpath(reg));
    const QByteArray before = "mine\n";
    for (const QString& name : {QString(".hylarc"), QString("42.json")}) {
        const QString mine = dir.filePath("mine-" + name);
        samples::writeFile(mine, before);
        ASSERT_TRUE(QFile::link(mine, QDir(reg).filePath(name)));
        ASSERT_EQ(::lchown(QFile::encodeName(QDir(reg).filePath(name)).constData(), 65534, 65534), 0);
    }
    fax::HylafaxBackend backend("faxhost:4559", reg, programs.folder(), "qa@example.com");
    backend.items(fax::Queue::Pending);
    backend.submit(submission(faxFile(dir, "FX140000.FMF")));
    for (const QString& name : {QString(".hylarc"), QString("42.json")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(samples::readFile(dir.filePath("mine-" + name)), before);
        EXPECT_TRUE(QFileInfo(QDir(reg).filePath(name)).isSymLink());
    }
}
