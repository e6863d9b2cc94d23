// The main program's start over the records of killed deletes: its window shows first, and the pass
// over the records runs after it on a thread of its own, with its progress in a status bar and its
// findings in the trace. A delete of a document the pass has not come to settles it first; closing
// the window stops the pass between two deletes with nothing half done.

#include "tests/main/left_deletes_site.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace left_deletes_start;

namespace {

class LeftDeletesAtStart : public ::testing::TestWithParam<bool> {};

} // namespace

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
