// The main program's start over the records of killed deletes: its window shows first, and the pass
// over the records runs after it on a thread of its own, with its progress in a status bar and its
// findings in the trace. A delete of a document the pass has not come to settles it first; closing
// the window stops the pass between two deletes with nothing half done.

#include "common/files.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "database/image_moves.h"
#include "database/left_deletes.h"
#include "database/options.h"
#include "database/records.h"
#include "database/schema.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "database/users.h"
#include "common/version.h"
#include "main/mdi_main.h"
#include "main/mdl_quorva.h"
#include "platform/sys/paths.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/user_space_mount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <algorithm>
#include <fcntl.h>
#include <atomic>
#include <memory>
#include <chrono>
#include <map>
#include <optional>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace mdlDataAccess;

void serverStatement(const QString& statement)
{
    QProcess p;
    p.start("psql", {qEnvironmentVariable("QUORVA_TEST_PG") + " dbname=postgres", "-Atqc", statement});
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// An installation as the main program starts it: settings files that name the database (an SQLite
// file, or a database of its own on the PostgreSQL test server), and the folder DATA.
struct StartSite {
    explicit StartSite(bool postgres)
    {
        if (postgres && qEnvironmentVariableIsEmpty("QUORVA_TEST_PG")) {
            skipped = true;
            return;
        }
        data = inst.path("DATA/");
        QDir().mkpath(data);
        QDir().mkpath(inst.path("TEMP"));
        QDir().mkpath(inst.path("server"));
        const QString server = inst.path("server/Quorva.ini");
        inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + server.toUtf8() + "\r\nDataDir=" + data.toUtf8() + "\r\nTempDir="
                                         + inst.path("TEMP").toUtf8() + "\r\n");
        g.AppPath = inst.root();
        g.IniFile = inst.path("Quorva.ini");
        g.ServerIniFile = server;
        if (postgres) {
            static int serial = 0;
            postgresDatabase = QString("quorva_start_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
            serverStatement("CREATE DATABASE " + postgresDatabase);
            g.DatabaseType = "SQL";
            g.OverrideConnection = qEnvironmentVariable("QUORVA_TEST_PG") + " dbname=" + postgresDatabase;
            inst.writeFile("server/Quorva.ini", "[Data]\r\nDatabaseType=SQL\r\nOverrideConnection=" + g.OverrideConnection.toUtf8() + "\r\n");
        } else {
            g.DatabaseType = "Access";
            g.DatabasePath = inst.path("server/Quorva.mdb");
            inst.writeFile("server/Quorva.ini", "[Data]\r\nDatabaseType=Access\r\nDataBase=" + g.DatabasePath.toUtf8() + "\r\n");
        }
        SetConnection();
        EXPECT_TRUE(CreateSchema());
        dtvOptions.NextName = 1;
        dtvOptions.Version = mdlCommon::ProgramVersionText();
        EXPECT_TRUE(AddOptions(false, true));
        dtvUser.MachineName = mdlCommon::RetrieveComputerName();
        dtvUser.UserName = "Tester";
        EXPECT_TRUE(AddUser(false, false));
    }
    ~StartSite()
    {
        if (QPointer<mdiMain> frame = mdiMain::instance())
            delete frame.data();
        ResetDataAccess();
        if (!postgresDatabase.isEmpty())
            serverStatement("DROP DATABASE IF EXISTS " + postgresDatabase + " WITH (FORCE)");
    }

    // Records of deletes killed once they had set their files aside (`committed`: their rows are
    // gone; else their document's rows stand), one document file each, `folder`/TR<number>.TIF,
    // for the numbers from `first` on; each file lies under its set-aside name. In one transaction.
    void killedDeletes(const QString& folder, qint32 first, int count, bool committed) const
    {
        OpenConnection();
        detail::WriteTransaction t;
        for (qint32 image = first; image < first + count; ++image) {
            const QString token = detail::NewDeletionToken();
            const QString path = detail::RecordedPath(sys::nativePath(folder + QString("TR%1.TIF").arg(image, 6, 10, QChar('0'))));
            const QString aside = detail::SetAsidePath(path, token);
            QFile file(aside);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("document " + QByteArray::number(image)) > 0) << aside.toStdString();
            t.change("INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)",
                     {TextValue(token), image, TextValue(path), TextValue(aside), BoolValue(committed)});
            if (!committed) {
                t.change("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
                         "VALUES (?, ?, ' ', ?, 'G', '4')",
                         {image, TextValue(folder), DateValue(QDateTime(QDate(2014, 5, 1), QTime(0, 0)))});
                t.change("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) "
                         "VALUES ('H', 'P', 'PO', 'V', 'M', ?, ?)",
                         {DateValue(QDateTime(QDate(2014, 5, 1), QTime(10, 0))), image});
            }
        }
        t.commit();
        CloseConnection();
    }
    // The records of the image (all records for 0), read on a connection of the test's own.
    int records(qint32 image = 0) const
    {
        OpenConnection();
        int n = 0;
        QSqlQuery q = RunQuery(image ? "SELECT COUNT(*) FROM [Set Aside] WHERE [Image #] = ?" : "SELECT COUNT(*) FROM [Set Aside]",
                               image ? QVariantList{image} : QVariantList{});
        if (q.next())
            n = q.value(0).toInt();
        q = QSqlQuery();
        CloseConnection();
        return n;
    }
    // Files under a set-aside name in the folder (lock files aside).
    static int asides(const QString& folder)
    {
        const QStringList names = QDir(folder).entryList({".quorva~*"}, QDir::Files | QDir::Hidden);
        return int(std::count_if(names.begin(), names.end(), [](const QString& name) { return !name.endsWith("~lock"); }));
    }
    QString trace() const { return QString::fromLatin1(Installation::readFile(inst.path("trace.log"))); }
    // Starts the main program with its trace on; true when its window showed.
    bool start() const
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // "Now adding debug messages to"
        return mdlQuorva::Main("/d=" + inst.path("trace.log"));
    }

    Installation inst;
    QString data, postgresDatabase;
    bool skipped = false;
};

QString statusText(mdiMain* frame)
{
    const QStatusBar* bar = frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    return bar && bar->isVisible() ? bar->currentMessage() : QString();
}

class LeftDeletesAtStart : public ::testing::TestWithParam<bool> {};

} // namespace

// The site's share as a workstation reaches it: its folder backing/ (with a folder f0/ in it) through
// a user-space mount at share/, which can be stopped as a server that no longer answers.
struct SiteShare {
    explicit SiteShare(const StartSite& site)
        : path(made(site.inst.path("share/"))), backing(made(site.inst.path("backing/f0/"))), mount(site.inst.path("backing"), path)
    {
    }
    static QString made(const QString& folder)
    {
        QDir().mkpath(folder);
        return folder;
    }
    const QString path, backing;   // share/, and backing/f0/ (the share's f0/ on its server)
    UserSpaceMount mount;
};

// Records of ten folders on a share whose server is stopped, and a delete of document 9 killed
// before its commit: the window shows at once and works while the pass waits for the share, with
// its progress at the frame's foot. A delete of document 9 meanwhile puts its file back and
// deletes it whole. The pass then ends by itself: the share is waited for once, not once a folder,
// and the trace says so; its records stay for a start that reaches it.
TEST_P(LeftDeletesAtStart, TheWindowShowsFirstAndADeleteSettlesItsOwnDocumentBeforeThePassComesToIt)
{
    StartSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    SiteShare share(site);
    if (!share.mount.mounted())
        GTEST_SKIP() << "no user-space mount here (bindfs and /dev/fuse)";
    for (int i = 0; i < 10; ++i) {
        QDir().mkpath(share.path + QString("f%1").arg(i));
        site.killedDeletes(share.path + QString("f%1/").arg(i), 100 + i, 1, true);
    }
    site.killedDeletes(site.data, 9, 1, false);
    ASSERT_EQ(StartSite::asides(site.data), 1);
    share.mount.stop();

    ASSERT_TRUE(site.start());
    QPointer<mdiMain> frame = mdiMain::instance();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->LeftDeletesSettling()) << "the window came after the pass";
    EXPECT_FALSE(site.trace().contains("did not answer")) << "the window came after the pass";
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusText(frame).startsWith("Finishing interrupted deletes: "); }, 4000));
    if (const QStatusBar* bar = frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_LE(bar->fontMetrics().horizontalAdvance("Finishing interrupted deletes: 100%"), bar->width())
            << "the status text is cut in the bar";

    QString why;
    EXPECT_EQ(DeleteDocument(9, false, false, &why), DocumentDeletion::Deleted) << why.toStdString();
    EXPECT_TRUE(frame->LeftDeletesSettling()) << "the pass ended before the delete";
    EXPECT_FALSE(QFile::exists(site.data + "TR000009.TIF"));
    EXPECT_EQ(StartSite::asides(site.data), 0);
    EXPECT_EQ(site.records(9), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->LeftDeletesSettling(); }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(statusText(frame), QString());
    const QString trace = site.trace();
    EXPECT_EQ(trace.count("did not answer within 5 s"), 10) << trace.toStdString();
    EXPECT_EQ(trace.count("another folder of its mount"), 9) << trace.toStdString();
    EXPECT_FALSE(trace.contains("image 9")) << trace.toStdString();
    EXPECT_EQ(site.records(), 10);
    share.mount.resume();
}

// Many records in a folder that answers: the window shows before the pass ends; closing it while
// the pass goes stops the pass between two deletes, and what it settled went with its records in
// one transaction: every record left still has its file set aside, and every file gone, its record.
TEST_P(LeftDeletesAtStart, ClosingTheWindowStopsThePassWithEachRecordAndItsFileTogether)
{
    StartSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    constexpr int kRecords = 30000;
    site.killedDeletes(site.data, 1000, kRecords, true);

    ASSERT_TRUE(site.start());
    QPointer<mdiMain> frame = mdiMain::instance();
    EXPECT_TRUE(frame->isVisible());
    ASSERT_TRUE(frame->LeftDeletesSettling()) << "the window came after the pass";
    ASSERT_TRUE(QTest::qWaitFor([&] { return StartSite::asides(site.data) < kRecords; }, 60000));
    frame->close();
    EXPECT_FALSE(frame->LeftDeletesSettling());
    const int left = site.records();
    EXPECT_GT(left, 0) << "the pass was not stopped";
    EXPECT_LT(left, kRecords);
    EXPECT_EQ(StartSite::asides(site.data), left);
}

// A pass asked to stop on a table the server has no statistics of yet (a PostgreSQL database
// whose records were all written since its last analysis): what it settled is forgotten at once,
// not in seconds, so that the window's close does not give up on it.
TEST_P(LeftDeletesAtStart, AStoppedPassForgetsWhatItSettledAtOnce)
{
    StartSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    constexpr int kRecords = 30000;
    site.killedDeletes(site.data, 1000, kRecords, true);

    std::atomic<bool> stop = false, ended = false;
    mdlCommon::LeftDeletesPass pass;
    std::thread thread([&] {
        pass.run(stop, {});
        ended = true;
    });
    const bool going = QTest::qWaitFor([&] { return StartSite::asides(site.data) < kRecords - 1500; }, 60000);
    QElapsedTimer stopping;
    stopping.start();
    stop = true;
    while (!ended && stopping.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const qint64 took = stopping.elapsed();
    thread.join();
    ASSERT_TRUE(going) << "the pass removed no files";
    EXPECT_LT(took, 1500) << "the pass took that long to stop";
    const int left = site.records();
    EXPECT_LT(left, kRecords);
    EXPECT_EQ(StartSite::asides(site.data), left);
}

// Deletes of documents while the pass settles their killed deletes: each document is settled by one
// of the two, never by both at once, and each delete goes through whole.
TEST_P(LeftDeletesAtStart, DeletesWhileThePassGoesActOnEachRecordOnce)
{
    StartSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    constexpr int kDocuments = 300;
    site.killedDeletes(site.data, 10, kDocuments, false);

    ASSERT_TRUE(site.start());
    QPointer<mdiMain> frame = mdiMain::instance();
    EXPECT_TRUE(frame->LeftDeletesSettling()) << "the window came after the pass";
    for (qint32 image = 10 + kDocuments - 1; image >= 10; --image) {
        QString why;
        EXPECT_EQ(DeleteDocument(image, false, false, &why), DocumentDeletion::Deleted) << image << ": " << why.toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->LeftDeletesSettling(); }, 120000));
    EXPECT_EQ(site.records(), 0);
    EXPECT_EQ(StartSite::asides(site.data), 0);
    EXPECT_EQ(QDir(site.data).entryList({"TR*"}, QDir::Files), QStringList());
    const QString trace = site.trace();
    for (const char* finding : {"none Quorva made", "stays", "stay:", "could not be deleted"})
        EXPECT_FALSE(trace.contains(finding)) << finding << "\n" << trace.toStdString();
}

// Two workstations that start together: their passes go through the same records at once. Every
// file ends as one pass alone leaves it, and neither names a record that the other settled
// meanwhile: neither says a word.
TEST_P(LeftDeletesAtStart, TwoPassesAtOnceSettleEachRecordWithoutAFinding)
{
    StartSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    constexpr int kDocuments = 1500;
    site.killedDeletes(site.data, 10, kDocuments, false);
    site.killedDeletes(site.data, 10 + kDocuments, kDocuments, true);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVA_TEST_PASS_SITE", site.inst.root());
    env.insert("QUORVA_TEST_PASS_DATABASE", GetParam() ? g.OverrideConnection : g.DatabasePath);
    std::vector<std::unique_ptr<QProcess>> passes;
    for (int i = 0; i < 2; ++i) {
        passes.push_back(std::make_unique<QProcess>());
        passes.back()->setProcessEnvironment(env);
        passes.back()->start(QCoreApplication::applicationFilePath(),
                             {"--gtest_also_run_disabled_tests", "--gtest_filter=LeftDeletesPassChild.DISABLED_OnTheSiteNamed"});
    }
    for (const auto& pass : passes) {
        ASSERT_TRUE(pass->waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(pass->readAllStandardOutput());
        EXPECT_EQ(pass->exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        const QString said = QString::fromLocal8Bit(pass->readAllStandardError()).trimmed();
        EXPECT_EQ(said.count('\n') + (said.isEmpty() ? 0 : 1), 0) << said.left(2000).toStdString();
    }
    EXPECT_EQ(site.records(), 0);
    EXPECT_EQ(StartSite::asides(site.data), 0);
    EXPECT_EQ(QDir(site.data).entryList({"TR*"}, QDir::Files).size(), kDocuments);
}

// A pass with thousands of findings, its standard error a pipe read late that another program
// writes its own lines to as well (a shell's "2>&1 | logger", a service's journal): every line
// comes out whole, each finding once.
TEST_P(LeftDeletesAtStart, APassSharingAPipeForStandardErrorWritesEachFindingWhole)
{
    StartSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    constexpr int kDeletes = 3000, kOtherLines = 20000;
    // Deletes killed after their files went: each, once forgotten, is a finding.
    site.killedDeletes(site.data, 1000, kDeletes, true);
    for (const QString& aside : QDir(site.data).entryList({".quorva~*"}, QDir::Files | QDir::Hidden))
        QFile::remove(site.data + aside);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    QProcess pass, other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVA_TEST_PASS_SITE", site.inst.root());
    env.insert("QUORVA_TEST_PASS_DATABASE", GetParam() ? g.OverrideConnection : g.DatabasePath);
    pass.setProcessEnvironment(env);
    for (QProcess* p : {&pass, &other}) {
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setChildProcessModifier([write = ends[1]] { ::dup2(write, 2); });
    }
    pass.start(QCoreApplication::applicationFilePath(),
               {"--gtest_also_run_disabled_tests", "--gtest_filter=LeftDeletesPassChild.DISABLED_OnTheSiteNamed"});
    other.start("sh", {"-c", QString("i=0; while [ $i -lt %1 ]; do echo another program >&2; i=$((i+1)); done").arg(kOtherLines)});
    ::close(ends[1]);
    std::this_thread::sleep_for(std::chrono::seconds(2));   // the reader comes late: the pipe fills
    QByteArray said;
    char chunk[4096];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
        said.append(chunk, n);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::close(ends[0]);
    ASSERT_TRUE(pass.waitForFinished(120000));
    ASSERT_TRUE(other.waitForFinished(120000));
    const QRegularExpression finding(R"(^No file of a delete is in its folder any more; its records go \(image (\d+), (/\S+/)TR0*\1\.TIF )"
                                     R"(set aside as \2\.quorva~\S+~TR0*\1\.TIF\.[A-Z0-9]{16}~QvKept\)\.$)");
    std::map<int, int> told;   // image -> lines
    QStringList torn;
    int others = 0;
    for (const QByteArray& line : said.split('\n')) {
        const QString text = QString::fromLocal8Bit(line);
        if (const QRegularExpressionMatch m = finding.match(text); m.hasMatch())
            ++told[m.captured(1).toInt()];
        else if (text == "another program")
            ++others;
        else if (!line.isEmpty())
            torn << text;
    }
    EXPECT_EQ(torn.size(), 0) << "lines not whole, such as:\n" << torn.mid(0, 3).join('\n').toStdString();
    EXPECT_EQ(told.size(), size_t(kDeletes));
    for (const auto& [image, lines] : told)
        EXPECT_EQ(lines, 1) << "image " << image;
    EXPECT_EQ(others, kOtherLines);
}

namespace {

// Passes over records of the four kinds a killed delete leaves (committed with its kept file,
// never committed with its file set aside, killed before its rename, committed with its files
// gone), each started and killed at its moment (`waitFor` each, given the pass and the folder,
// returns then) if it still runs; then one let run: each document ends as one whole pass leaves
// it, and no record is left.
void expectKilledPassesLeaveWhatOneWholePassLeaves(bool postgres,
                                                   const std::vector<std::function<void(QProcess&, const QString&)>>& waitFor)
{
    StartSite site(postgres);
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    constexpr int kEach = 1500;
    constexpr qint32 kKept = 10, kAside = kKept + kEach, kBefore = kAside + kEach, kGone = kBefore + kEach;
    site.killedDeletes(site.data, kKept, kEach, true);
    site.killedDeletes(site.data, kAside, 2 * kEach, false);
    site.killedDeletes(site.data, kGone, kEach, true);
    for (const QString& aside : QDir(site.data).entryList({".quorva~*"}, QDir::Files | QDir::Hidden)) {
        const qint32 image = aside.mid(aside.indexOf("~TR") + 3, 6).toInt();
        if (image >= kGone)
            QFile::remove(site.data + aside);
        else if (image >= kBefore)
            QFile::rename(site.data + aside, site.data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0')));
    }
    const int records = site.records();
    ASSERT_EQ(records, 4 * kEach);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVA_TEST_PASS_SITE", site.inst.root());
    env.insert("QUORVA_TEST_PASS_DATABASE", postgres ? g.OverrideConnection : g.DatabasePath);
    const auto start = [&](QProcess& pass) {
        pass.setProcessEnvironment(env);
        pass.start(QCoreApplication::applicationFilePath(),
                   {"--gtest_also_run_disabled_tests", "--gtest_filter=LeftDeletesPassChild.DISABLED_OnTheSiteNamed"});
    };
    int killed = 0;
    for (const auto& moment : waitFor) {
        QProcess pass;
        start(pass);
        moment(pass, site.data);
        if (pass.state() != QProcess::NotRunning) {
            pass.kill();
            ++killed;
        }
        pass.waitForFinished(30000);
    }
    QProcess last;
    start(last);
    ASSERT_TRUE(last.waitForFinished(120000));
    EXPECT_EQ(last.exitCode(), 0) << last.readAllStandardOutput().toStdString();
    const QString said = QString::fromLocal8Bit(last.readAllStandardError());
    for (const char* finding : {"none Quorva made", "stays", "stay:", "could not be deleted"})
        EXPECT_FALSE(said.contains(finding)) << finding << "\n" << said.left(3000).toStdString();
    EXPECT_GT(killed, 0) << "no pass was killed on its way";
    EXPECT_EQ(site.records(), 0);
    EXPECT_EQ(StartSite::asides(site.data), 0);
    QStringList expected;
    for (qint32 image = kAside; image < kGone; ++image)
        expected << QString("TR%1.TIF").arg(image, 6, 10, QChar('0'));
    EXPECT_EQ(QDir(site.data).entryList({"TR*"}, QDir::Files, QDir::Name), expected);
}

} // namespace

// Each pass killed once it has gone that far through the files (or at once).
TEST_P(LeftDeletesAtStart, PassesKilledOnTheirWayLeaveWhatOneWholePassLeaves)
{
    std::vector<std::function<void(QProcess&, const QString&)>> moments;
    for (const int files : {0, 200, 1100, 2300})
        moments.push_back([files](QProcess& pass, const QString& data) {
            const int asides = StartSite::asides(data);
            (void)QTest::qWaitFor([&] { return pass.state() == QProcess::NotRunning || StartSite::asides(data) <= asides - files; },
                                  30000);
        });
    expectKilledPassesLeaveWhatOneWholePassLeaves(GetParam(), moments);
}

// The same, each pass killed a while after it started: many times over, the moments falling
// anywhere in its way, its forgettings too.
TEST_P(LeftDeletesAtStart, PassesKilledAtMomentsOfTheirForgettingLeaveWhatOneWholePassLeaves)
{
    std::vector<std::function<void(QProcess&, const QString&)>> moments;
    for (const int ms : {20, 60, 120, 200, 300, 450, 600, 900, 1200, 1900})
        moments.push_back([ms](QProcess& pass, const QString&) { pass.waitForFinished(ms); });
    expectKilledPassesLeaveWhatOneWholePassLeaves(GetParam(), moments);
}

// One of the passes of the tests above (two at once, or one beside another program), in a process of its own (a workstation), on the site the
// environment names.
TEST(LeftDeletesPassChild, DISABLED_OnTheSiteNamed)
{
    const QString root = qEnvironmentVariable("QUORVA_TEST_PASS_SITE"), database = qEnvironmentVariable("QUORVA_TEST_PASS_DATABASE");
    ASSERT_FALSE(root.isEmpty());
    g.AppPath = root;
    g.IniFile = root + "/Quorva.ini";
    g.ServerIniFile = root + "/server/Quorva.ini";
    if (database.contains("dbname=")) {
        g.DatabaseType = "SQL";
        g.OverrideConnection = database;
    } else {
        g.DatabaseType = "Access";
        g.DatabasePath = database;
    }
    SetConnection();
    const std::atomic<bool> stop = false;
    mdlCommon::LeftDeletesPass().run(stop, {});
}

// Many deletes never committed, in one folder: the pass puts every file back under its name and
// forgets every record, and its trace holds its findings, not a line for each record.
TEST_P(LeftDeletesAtStart, ThePassPutsBackAFolderOfDeletesWithoutALineForEach)
{
    StartSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    constexpr int kDocuments = 200;
    site.killedDeletes(site.data, 10, kDocuments, false);

    ASSERT_TRUE(site.start());
    QPointer<mdiMain> frame = mdiMain::instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->LeftDeletesSettling(); }, 60000));
    EXPECT_EQ(site.records(), 0);
    EXPECT_EQ(StartSite::asides(site.data), 0);
    EXPECT_EQ(QDir(site.data).entryList({"TR*"}, QDir::Files).size(), kDocuments);
    const QString trace = site.trace();
    EXPECT_LT(trace.count("GetImageName"), kDocuments) << "a trace line for each record";
}

// A pass held by a share that stopped after it answered (its listing does not come back): closing
// the window waits for it a few seconds, not for half a minute. It ends once the share answers.
TEST_P(LeftDeletesAtStart, ClosingTheWindowWaitsBrieflyForAPassHeldByAShare)
{
    StartSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    SiteShare share(site);
    if (!share.mount.mounted())
        GTEST_SKIP() << "no user-space mount here (bindfs and /dev/fuse)";
    constexpr int kRecords = 3000;
    site.killedDeletes(site.data, 1000, kRecords, true);   // gone through before the share's folder
    site.killedDeletes(share.path + "f0/", 10000, 40, true);

    ASSERT_TRUE(site.start());
    QPointer<mdiMain> frame = mdiMain::instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return StartSite::asides(site.data) < kRecords; }, 30000));
    share.mount.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return StartSite::asides(site.data) == 0; }, 30000));
    QTest::qWait(500);
    ASSERT_TRUE(frame->LeftDeletesSettling()) << "the pass was not held by the share";
    QElapsedTimer closing;
    closing.start();
    frame->close();
    EXPECT_LT(closing.elapsed(), 10000);
    share.mount.resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame || !frame->LeftDeletesSettling(); }, 30000));
}

// A share that stops answering while a pass goes through a folder of it, after the pass settled
// hundreds of its records: while the pass waits for the share, the database stays open to the
// writes of other workstations (a write here waits a few seconds at most), as when it holds none.
TEST_P(LeftDeletesAtStart, APassHeldByAShareLeavesTheDatabaseToOthersMeanwhile)
{
    StartSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    SiteShare share(site);
    if (!share.mount.mounted())
        GTEST_SKIP() << "no user-space mount here (bindfs and /dev/fuse)";
    constexpr int kRecords = 5000;
    site.killedDeletes(share.path + "f0/", 10000, kRecords, true);
    // A document of this workstation's own, in DATA, which the user deletes meanwhile.
    {
        QFile file(site.data + "TR000009.TIF");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("document 9") > 0);
        OpenConnection();
        detail::WriteTransaction t;
        t.change("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) VALUES (9, ?, ' ', ?, 'G', '4')",
                 {TextValue(site.data), DateValue(QDateTime(QDate(2014, 5, 1), QTime(0, 0)))});
        t.commit();
        CloseConnection();
    }

    ASSERT_TRUE(site.start());
    QPointer<mdiMain> frame = mdiMain::instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return StartSite::asides(share.backing) < kRecords - 700; }, 30000));
    share.mount.stop();
    QTest::qWait(1500);
    ASSERT_GT(StartSite::asides(share.backing), 0) << "the pass ended before the share stopped";
    ASSERT_TRUE(frame->LeftDeletesSettling()) << "the pass was not held by the share";

    // Another workstation's write: the rows of the folder DATA deleted and put back (rolled back).
    QString refused;
    if (GetParam()) {
        QProcess p;
        p.start("psql", {g.OverrideConnection, "-Atqc",
                         "BEGIN; SET LOCAL lock_timeout = '3s'; DELETE FROM \"Set Aside\"; ROLLBACK;"});
        p.waitForFinished(30000);
        if (p.exitCode() != 0)
            refused = QString::fromLocal8Bit(p.readAllStandardError());
    } else {
        sqlite3* db = nullptr;
        if (sqlite3_open(QFile::encodeName(g.DatabasePath).constData(), &db) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 3000);
            if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                refused = QString::fromUtf8(sqlite3_errmsg(db));
            else
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    }
    EXPECT_EQ(refused, QString()) << "the held pass keeps the database from other workstations";
    // And the user of this workstation deletes a document of a folder that answers.
    QString why;
    EXPECT_EQ(DeleteDocument(9, false, false, &why), DocumentDeletion::Deleted) << why.toStdString();
    EXPECT_FALSE(QFile::exists(site.data + "TR000009.TIF"));

    share.mount.resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame || !frame->LeftDeletesSettling(); }, 30000));
    EXPECT_EQ(site.records(), 0);
}

// Readers of a document whose killed delete lies on a share that does not answer: the first waits
// for the share, the next ones do not, and none leaves another thread waiting on it.
TEST_P(LeftDeletesAtStart, ReadersOfADocumentOnAStoppedShareWaitForItOnce)
{
    StartSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    SiteShare share(site);
    if (!share.mount.mounted())
        GTEST_SKIP() << "no user-space mount here (bindfs and /dev/fuse)";
    site.killedDeletes(share.path + "f0/", 100, 1, true);
    const auto threads = [] { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const qsizetype before = threads();
    share.mount.stop();
    QElapsedTimer reading;
    reading.start();
    for (int reader = 0; reader < 4; ++reader)
        EXPECT_EQ(mdlCommon::SettleDocument(100), mdlCommon::LeftDelete::None);
    EXPECT_LT(reading.elapsed(), 9000) << "each reader waited for the share";
    EXPECT_LE(threads(), before + 1) << "each reader left a thread waiting on the share";
    share.mount.resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return threads() <= before; }, 10000));
    EXPECT_EQ(mdlCommon::SettleDocument(100), mdlCommon::LeftDelete::None);
    EXPECT_EQ(site.records(), 0) << "the share, answering again, was not asked again";
}

INSTANTIATE_TEST_SUITE_P(Engines, LeftDeletesAtStart, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PostgreSQL" : "SQLite"; });

// ---- Passes that hold a folder while they settle it: two or more at once, stopped, killed,
// beside an import's pass, with the database held, and on mounts of a share of their own.

namespace {

// A pass in a process of its own on the site (a workstation). `mount`: the pass sees the folder
// through a user-space mount of its own (bindfs of the folder over itself, in a mount namespace of
// its own, which takes the locks of files to the folder's own file system as a share takes them to
// its server), as a second workstation sees a share that the first has on its own disk.
std::unique_ptr<QProcess> startPass(const StartSite& site, bool postgres, const QString& mount = {})
{
    auto pass = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVA_TEST_PASS_SITE", site.inst.root());
    env.insert("QUORVA_TEST_PASS_DATABASE", postgres ? g.OverrideConnection : g.DatabasePath);
    pass->setProcessEnvironment(env);
    const QStringList args = {"--gtest_also_run_disabled_tests", "--gtest_filter=LeftDeletesPassChild.DISABLED_OnTheSiteNamed"};
    if (mount.isEmpty()) {
        pass->start(QCoreApplication::applicationFilePath(), args);
    } else {
        const QString script = "m=$1; shift; bindfs --multithreaded --enable-lock-forwarding \"$m\" \"$m\" || exit 90; \"$@\"; rc=$?; fusermount -u \"$m\"; exit $rc";
        pass->start("unshare", QStringList{"-m", "--propagation", "private", "sh", "-c", script, "sh", mount,
                                           QCoreApplication::applicationFilePath()} + args);
    }
    return pass;
}

// The lines a finished pass said on standard error.
QStringList saidBy(QProcess& pass)
{
    return QString::fromLocal8Bit(pass.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
}

// Whether the kernel's table shows a hold on the settling of the folder: a lock on its settling
// lock file.
bool settlingHeld(const QString& folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder + ".quorva~settling~lock").constData(), &st) != 0)
        return false;
    const QString file = QString::asprintf("%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev), (unsigned long)st.st_ino);
    for (const QByteArray& line : Installation::kernelLockTable().split('\n')) {
        const QStringList f = QString::fromLatin1(line).split(' ', Qt::SkipEmptyParts);
        if (f.size() >= 8 && f[1] != "->" && f[5] == file)
            return true;
    }
    return false;
}

// Waits for a pass started with startPass() to end (it may have ended while events were handled).
bool ended(QProcess& pass, int ms = 120000) { return pass.state() == QProcess::NotRunning || pass.waitForFinished(ms); }

int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size()); }

// Records of committed deletes with their kept files, `each` in each of `count` folders F0/, F1/ ...
QStringList committedInFolders(const StartSite& site, int count, int each)
{
    QStringList folders;
    for (int f = 0; f < count; ++f) {
        folders << site.inst.path(QString("F%1/").arg(f));
        QDir().mkpath(folders.back());
        site.killedDeletes(folders.back(), 10 + f * each, each, true);
    }
    return folders;
}

// The SQLite database of the settings in force, held by a write transaction of another connection
// until release().
class HeldDatabase {
public:
    HeldDatabase()
    {
        if (sqlite3_open(QFile::encodeName(g.DatabasePath).constData(), &m_db) == SQLITE_OK)
            m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldDatabase() { sqlite3_close(m_db); }
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;
    bool held() const { return m_held; }
    // Let go without a write (a reader that is stopped meanwhile keeps no commit from ending it).
    void release() const { EXPECT_EQ(sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK); }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

// Stops (SIGSTOP) a pass that is still going; false for one that has ended, whose number is no
// longer its own (0: kill() would stop the whole process group, the test and its runner too).
bool stopPass(QProcess& pass)
{
    const qint64 pid = pass.processId();
    return pass.state() == QProcess::Running && pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0;
}

// An import's document stored in the site's folder DATA under the number of the kept file `kept`
// of a killed delete (whose row was gone): its file and its Images row.
void importUnderTheNumberOf(const StartSite& site, const QString& kept)
{
    const qint32 image = kept.mid(kept.indexOf("~TR") + 3, 6).toInt();
    QFile file(site.data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0')));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("imported") > 0);
    file.close();
    OpenConnection();
    {
        detail::WriteTransaction t;
        t.change("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) VALUES (?, ?, ' ', ?, 'G', '4')",
                 {image, TextValue(site.data), DateValue(QDateTime(QDate(2014, 5, 1), QTime(0, 0)))});
        t.commit();
    }
    CloseConnection();
}

const QRegularExpression kNoFileLeft(R"(^No file of a delete is in its folder any more; its records go \(image (\d+),)");

} // namespace

// A pass stopped (SIGSTOP) while it holds a folder (the database held meanwhile, so that it keeps
// what it settled unforgotten, and keeps going until it is stopped): a second pass passes the
// folder by and ends; the first, killed then, leaves no hold behind, and a third settles every
// record.
TEST(LeftDeletesHold, APassKilledWhileItHoldsAFolderHoldsNothing)
{
    StartSite site(false);
    constexpr int kRecords = 4000;
    site.killedDeletes(site.data, 10, kRecords, true);
    std::optional<HeldDatabase> held(std::in_place);
    ASSERT_TRUE(held->held());
    std::unique_ptr<QProcess> first = startPass(site, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return StartSite::asides(site.data) < kRecords - 300; }, 30000));
    ASSERT_TRUE(stopPass(*first));
    EXPECT_TRUE(settlingHeld(site.data));
    held->release();
    held.reset();
    const int before = StartSite::asides(site.data);
    std::unique_ptr<QProcess> second = startPass(site, false);
    ASSERT_TRUE(ended(*second));
    EXPECT_EQ(saidBy(*second).size(), 0);
    EXPECT_EQ(StartSite::asides(site.data), before) << "the second pass settled in the held folder";
    first->kill();
    first->waitForFinished(10000);
    EXPECT_FALSE(settlingHeld(site.data));
    std::unique_ptr<QProcess> third = startPass(site, false);
    ASSERT_TRUE(ended(*third));
    for (const QString& line : saidBy(*third))
        EXPECT_TRUE(kNoFileLeft.match(line).hasMatch()) << line.left(300).toStdString();   // what the killed pass settled and never forgot
    EXPECT_EQ(site.records(), 0);
    EXPECT_EQ(StartSite::asides(site.data), 0);
}

// An import while the main program's pass goes through a folder: the import's own pass
// (ResolveLeftDeletes, on the program's thread) settles the killed deletes of the folder that the
// start's pass has not come to, before the import stores documents under their numbers.
TEST_P(LeftDeletesAtStart, HoldAnImportsPassBesideTheStartsPassSettlesTheFolder)
{
    StartSite site(GetParam());
    if (site.skipped)
        GTEST_SKIP() << "no PostgreSQL test server";
    constexpr int kRecords = 6000;
    site.killedDeletes(site.data, 10, kRecords, true);
    ASSERT_TRUE(site.start());
    QPointer<mdiMain> frame = mdiMain::instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return StartSite::asides(site.data) < kRecords - 200; }, 60000));
    ASSERT_TRUE(frame->LeftDeletesSettling()) << "the start's pass ended too soon";
    mdlCommon::ResolveLeftDeletes();   // as an import does before it stores its documents
    const bool stillGoing = frame->LeftDeletesSettling();
    const QStringList kept = QDir(site.data).entryList({".quorva~*QvKept"}, QDir::Files | QDir::Hidden);
    EXPECT_LE(kept.size(), 1) << "kept files of killed deletes left when the import's pass returned (the start's pass "
                              << (stillGoing ? "still going" : "over") << ")";
    // The import stores a document under the number of one of them (its row was gone).
    if (!kept.isEmpty())
        importUnderTheNumberOf(site, kept.front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->LeftDeletesSettling(); }, 120000));
    const QString trace = site.trace();
    for (const char* finding : {"stays", "stay set aside", "another file"})
        EXPECT_FALSE(trace.contains(finding)) << finding;
    EXPECT_EQ(site.records(), 0);
}

// The database held by another connection while a pass forgets what it settled: the pass keeps
// its hold on a folder it settled while its forgetting fails (another pass passes the folder by),
// forgets once the database is free, and lets every hold and descriptor go at the end. Folders of
// a few deletes, whose records the pass forgets on its own connection, and of some hundreds,
// whose records it deletes on a second one while it settles.
TEST(LeftDeletesHold, APassWhoseForgettingWaitsForTheDatabaseKeepsItsHoldsThenLetsThemGo)
{
    for (const int each : {40, 400}) {
        SCOPED_TRACE(each);
        StartSite site(false);
        constexpr int kFolders = 3;
        const QStringList folders = committedInFolders(site, kFolders, each);
        const HeldDatabase held;
        ASSERT_TRUE(held.held());
        const int before = openDescriptors();
        std::atomic<bool> stop = false;
        std::thread passThread([&] { mdlCommon::LeftDeletesPass().run(stop, {}); });
        const auto joined = qScopeGuard([&] { stop = true; if (passThread.joinable()) passThread.join(); });
        // The first folder settled; its forgetting waits for the database, and fails.
        ASSERT_TRUE(QTest::qWaitFor([&] { return StartSite::asides(folders[0]) == 0; }, 30000));
        QTest::qWait(6000);
        EXPECT_TRUE(settlingHeld(folders[0])) << "a folder whose records were not forgotten is let go";
        EXPECT_EQ(site.records(), kFolders * each);
        std::unique_ptr<QProcess> other = startPass(site, false);
        QTest::qWait(1500);
        held.release();
        ASSERT_TRUE(ended(*other));
        EXPECT_EQ(saidBy(*other).size(), 0) << "another pass named records this one settled";
        passThread.join();
        EXPECT_EQ(site.records(), 0);
        for (const QString& folder : folders)
            EXPECT_FALSE(settlingHeld(folder)) << folder.toStdString();
        EXPECT_EQ(openDescriptors(), before);
    }
}

// The settings in force name another database (a copy of the site's) after the main program made
// its pass, before the pass runs: the pass goes over the database it was made for, and forgets there
// what it settled (enough records that a second connection forgets them beside it).
TEST(LeftDeletesHold, APassForgetsInTheDatabaseItWasMadeFor)
{
    StartSite site(false);
    constexpr int kRecords = 3000;
    site.killedDeletes(site.data, 10, kRecords, true);
    const QString own = g.DatabasePath, other = site.inst.path("server/Other.mdb");
    ASSERT_TRUE(QFile::copy(own, other));
    mdlCommon::LeftDeletesPass pass;   // its connection: of the settings in force now
    g.DatabasePath = other;
    SetConnection();
    std::atomic<bool> stop = false;
    std::thread passThread([&] { pass.run(stop, {}); });
    passThread.join();
    EXPECT_EQ(StartSite::asides(site.data), 0);
    EXPECT_EQ(site.records(), kRecords) << "the other database's records were forgotten";
    g.DatabasePath = own;
    SetConnection();
    EXPECT_EQ(site.records(), 0) << "records of files the pass settled are left in its database";
}

// A pass held by a share that stops a moment after it settled hundreds of records (its second
// connection commits what it had meanwhile), then the database held by another connection until
// the pass ends, its forgetting failing: each delete of which no file was left is told once, by
// that pass or by the next, which forgets everything.
TEST(LeftDeletesHold, EachFindingIsToldOnceWhenAForgettingFailsAfterPartWasCommitted)
{
    StartSite site(false);
    SiteShare share(site);
    if (!share.mount.mounted())
        GTEST_SKIP() << "no user-space mount here (bindfs and /dev/fuse)";
    constexpr int kDeletes = 6000, kFirst = 10000;
    site.killedDeletes(share.path + "f0/", kFirst, kDeletes, true);
    // The files of the odd ones are gone: each of those is a finding.
    for (const QString& aside : QDir(share.backing).entryList({".quorva~*"}, QDir::Files | QDir::Hidden))
        if (aside.mid(aside.indexOf("~TR") + 3, 6).toInt() % 2)
            QFile::remove(share.backing + aside);
    const int files = StartSite::asides(share.backing);
    std::unique_ptr<QProcess> first = startPass(site, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return StartSite::asides(share.backing) < files - 700; }, 30000));
    share.mount.stop();
    QTest::qWait(1500);
    std::optional<HeldDatabase> held(std::in_place);
    ASSERT_TRUE(held->held());
    share.mount.resume();
    ASSERT_TRUE(ended(*first, 300000));
    held->release();
    held.reset();
    std::unique_ptr<QProcess> second = startPass(site, false);
    ASSERT_TRUE(ended(*second));
    std::map<int, int> told;
    for (QProcess* pass : {first.get(), second.get()})
        for (const QString& line : saidBy(*pass))
            if (const QRegularExpressionMatch m = kNoFileLeft.match(line); m.hasMatch())
                ++told[m.captured(1).toInt()];
    int never = 0, twice = 0;
    for (int image = kFirst + 1; image < kFirst + kDeletes; image += 2) {
        never += told.count(image) == 0;
        twice += told.count(image) && told[image] > 1;
    }
    EXPECT_EQ(never, 0) << "deletes whose finding was never told";
    EXPECT_EQ(twice, 0) << "deletes whose finding was told twice";
    EXPECT_EQ(site.records(), 0);
}

// Two workstations that start together, one on the share's own disk, the other through its mount
// of the share (here a user-space mount of its own): the first is held up (stopped) with records
// it settled not yet forgotten (the database held until then); the second, meanwhile, names none
// of them. (Through the same mount as the first, the second passes the folder by.)
TEST(LeftDeletesHold, TwoWorkstationsOneThroughItsMountOfTheShareSettleWithoutAFinding)
{
    if (QStandardPaths::findExecutable("bindfs").isEmpty() || QStandardPaths::findExecutable("unshare").isEmpty())
        GTEST_SKIP() << "no bindfs or unshare";
    for (const bool ownMount : {false, true}) {
        SCOPED_TRACE(ownMount ? "the second through a mount of its own" : "both on the share's disk");
        StartSite site(false);
        constexpr int kDocuments = 6000;
        site.killedDeletes(site.data, 10, kDocuments, true);
        std::optional<HeldDatabase> held(std::in_place);
        ASSERT_TRUE(held->held());
        std::unique_ptr<QProcess> near = startPass(site, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return StartSite::asides(site.data) < kDocuments - 300; }, 30000));
        ASSERT_TRUE(stopPass(*near));
        EXPECT_TRUE(settlingHeld(site.data));
        held->release();
        held.reset();
        std::unique_ptr<QProcess> far = startPass(site, false, ownMount ? site.data.chopped(1) : QString());
        ASSERT_TRUE(ended(*far));
        EXPECT_EQ(far->exitCode(), 0) << far->readAllStandardOutput().toStdString();
        const QStringList farSaid = saidBy(*far);
        EXPECT_EQ(farSaid.size(), 0) << farSaid.mid(0, 1).join('\n').toStdString() << "\nleft: " << StartSite::asides(site.data);
        if (near->processId() > 0)
            ::kill(pid_t(near->processId()), SIGCONT);
        ASSERT_TRUE(ended(*near));
        const QStringList nearSaid = saidBy(*near);
        EXPECT_EQ(nearSaid.size(), 0) << nearSaid.mid(0, 3).join('\n').toStdString();
        EXPECT_EQ(site.records(), 0);
        EXPECT_EQ(StartSite::asides(site.data), 0);
    }
}

// The database held by another connection for a while: the pass goes on settling files between
// its tries to forget them (each try waits for the database), not one delete a try.
TEST(LeftDeletesHold, APassGoesOnSettlingWhileItsForgettingWaitsForTheDatabase)
{
    StartSite site(false);
    constexpr int kFolders = 2, kEach = 40;
    const QStringList folders = committedInFolders(site, kFolders, kEach);
    const HeldDatabase held;
    ASSERT_TRUE(held.held());
    std::atomic<bool> stop = false;
    std::thread passThread([&] { mdlCommon::LeftDeletesPass().run(stop, {}); });
    const bool settled = QTest::qWaitFor([&] { return StartSite::asides(folders[1]) == 0; }, 25000);
    const int left = StartSite::asides(folders[0]) + StartSite::asides(folders[1]);
    held.release();
    passThread.join();
    EXPECT_TRUE(settled) << left << " files of " << kFolders * kEach << " still unsettled after 25 s";
    EXPECT_EQ(site.records(), 0);
}

// The clean-up of lock files (a save in the folder runs it) probes each lock file with a read
// lock for a moment: a pass that comes to the folder at that moment is not shut out of it.
TEST(LeftDeletesHold, AProbeOfTheCleanUpDoesNotShutAPassOut)
{
    StartSite site(false);
    site.killedDeletes(site.data, 10, 5, true);
    const QByteArray lockFile = QFile::encodeName(site.data + ".quorva~settling~lock");
    const int fd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const auto closed = qScopeGuard([&] { ::close(fd); });
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &probe), 0);
    // The probe lets go a moment later, as the clean-up does.
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        probe.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &probe);
    });
    std::atomic<bool> stop = false;
    mdlCommon::LeftDeletesPass().run(stop, {});
    letGo.join();
    EXPECT_EQ(site.records(), 0) << "the folder was passed by";
}

// Something else in the place of the settling's lock file (a link to a file elsewhere, a pipe, a
// folder, a second name of a file): the pass neither follows nor changes it, nor waits on it, and
// settles the folder's records as a pass without a hold does.
TEST(LeftDeletesHold, SomethingElseInThePlaceOfTheLockFileIsLeftAsItIs)
{
    enum Kind { Link, Pipe, Folder, HardLink };
    for (const Kind kind : {Link, Pipe, Folder, HardLink}) {
        SCOPED_TRACE(kind);
        StartSite site(false);
        site.killedDeletes(site.data, 10, 3, true);
        const QString place = site.data + ".quorva~settling~lock";
        const QString elsewhere = site.inst.path("elsewhere");
        ASSERT_TRUE(site.inst.writeFile("elsewhere", "untouched").size() > 0);
        ::chmod(QFile::encodeName(elsewhere).constData(), 0600);
        const QByteArray p = QFile::encodeName(place), e = QFile::encodeName(elsewhere);
        switch (kind) {
        case Link: ASSERT_EQ(::symlink(e.constData(), p.constData()), 0); break;
        case Pipe: ASSERT_EQ(::mkfifo(p.constData(), 0600), 0); break;
        case Folder: ASSERT_EQ(::mkdir(p.constData(), 0700), 0); break;
        case HardLink: ASSERT_EQ(::link(e.constData(), p.constData()), 0); break;
        }
        struct stat was {};
        ASSERT_EQ(::lstat(p.constData(), &was), 0);
        std::atomic<bool> stop = false;
        mdlCommon::LeftDeletesPass().run(stop, {});
        EXPECT_EQ(site.records(), 0);
        struct stat now {};
        ASSERT_EQ(::lstat(p.constData(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_mode, was.st_mode);
        EXPECT_EQ(Installation::readFile(elsewhere), "untouched");
        struct stat target {};
        ASSERT_EQ(::stat(e.constData(), &target), 0);
        EXPECT_EQ(target.st_mode & 07777, 0600u);
    }
}

// An import on one workstation while another's start pass holds the folder (held up a moment): the
// import's own pass (ResolveLeftDeletes) leaves no kept file of a killed delete in the folder
// before the import stores documents, and the other pass, going on, names none of them.
TEST(LeftDeletesHold, AnImportBesideAnotherWorkstationsPassHoldingTheFolder)
{
    StartSite site(false);
    constexpr int kRecords = 4000;
    site.killedDeletes(site.data, 10, kRecords, true);
    // The database held until the other pass is stopped: it keeps what it settled unforgotten,
    // and is still going then.
    std::optional<HeldDatabase> held(std::in_place);
    ASSERT_TRUE(held->held());
    std::unique_ptr<QProcess> other = startPass(site, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return StartSite::asides(site.data) < kRecords - 300; }, 30000));
    ASSERT_TRUE(stopPass(*other));
    held->release();
    held.reset();
    ASSERT_TRUE(settlingHeld(site.data));
    const pid_t stopped = pid_t(other->processId());
    std::thread resume([stopped] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(stopped, SIGCONT);
    });
    mdlCommon::ResolveLeftDeletes();   // as an import does before it stores its documents
    resume.join();
    const QStringList kept = QDir(site.data).entryList({".quorva~*QvKept"}, QDir::Files | QDir::Hidden);
    EXPECT_LE(kept.size(), 1) << "kept files of killed deletes left when the import's pass returned";
    if (!kept.isEmpty())
        importUnderTheNumberOf(site, kept.back());
    ASSERT_TRUE(ended(*other));
    const QStringList said = saidBy(*other);
    EXPECT_EQ(said.size(), 0) << said.mid(0, 2).join('\n').toStdString();
    EXPECT_EQ(site.records(), 0);
}
