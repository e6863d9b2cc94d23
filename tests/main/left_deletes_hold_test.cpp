// Passes over the records of killed deletes that hold a folder while they settle it: two or more at
// once, stopped, killed, beside an import's pass, with the database held, and on mounts of a share
// of their own.

#include "tests/main/left_deletes_site.h"

#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <fcntl.h>
#include <map>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace left_deletes_start;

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

// A pass made while DATA is the site's data folder, then the settings changed on the program's
// thread before it runs: it judges DATA by the settings it was made with and settles its records,
// and reads no setting on its own thread (a settings file that cannot be read would be told there
// in a box).
TEST(LeftDeletesHold, APassJudgesFoldersByTheSettingsItWasMadeWith)
{
    struct Change {
        const char* what;
        std::function<void(StartSite&)> make;
    };
    const std::vector<Change> changes{
        {"the workstation's data folder is another",
         [](StartSite& s) {
             QDir().mkpath(s.inst.path("OTHER"));
             s.inst.writeFile("Quorva.ini", "[Info]\r\nDataDir=" + s.inst.path("OTHER/").toUtf8() + "\r\n");
         }},
        {"the server settings file is a folder now",
         [](StartSite& s) {
             g.ServerIniFile = s.inst.path("server/moved.ini");
             QDir().mkpath(g.ServerIniFile);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        StartSite site(false);
        const QString serverIni = g.ServerIniFile;
        site.killedDeletes(site.data, 10, 40, true);
        ScriptedPrompter boxes;   // a box shown fails the test
        mdlCommon::LeftDeletesPass pass;
        change.make(site);
        std::atomic<bool> stop = false;
        std::thread passThread([&] { pass.run(stop, {}); });
        passThread.join();
        g.ServerIniFile = serverIni;
        EXPECT_EQ(StartSite::asides(site.data), 0);
        EXPECT_EQ(site.records(), 0);
    }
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
