// Import runs that do not go through: a run killed anywhere, rows the database refuses (alone and
// in a group), and a database that goes away in the middle; each leaves no row without its file,
// and a second run stores the rest.

#include "tests/batch/import_file_fixture.h"
#include "import_fixture.h"
#include "batch/frm_import.h"
#include "batch/import_store.h"
#include "find/export_file.h"
#include "find/frm_export.h"
#include "common/criteria.h"
#include "common/image_names.h"
#include "common/long_run.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/image_moves.h"
#include "database/images.h"
#include "database/info_entries.h"
#include "database/records.h"
#include "platform/sys/work_files.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_prompter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QScopeGuard>
#include <QTest>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace mdlDataAccess;

// A run killed at any moment, or between a group's files and its rows, leaves at most files
// without rows and hidden copies, never rows without their file; a second run then stores every
// document of the export file with its rows.
TEST_P(ImportFileTest, ARunKilledAnywhereAndASecondRunStoreEveryDocument)
{
    const int documents = importstore::Group::mostDocuments() + 60;   // a full group and part of the next
    QByteArray file;
    QStringList names;
    for (int n = 1; n <= documents; ++n) {
        exported(n, file);
        names << mdlCommon::GetImageName(n, QString("4"));
        if (n % 7 == 0) {
            names << mdlCommon::GetImageName(n, QString("4"), QString("OR"));
            MakeDocument(m_export + "/" + names.last());
        }
    }
    writeExport(file);
    auto reset = [&] {
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& name : QDir(m_data).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_data + "/" + name);
    };
    auto runImportIn = [&](bool killAtCommit) {
        if (killAtCommit)
            importstore::Group::commitHook() = [] { ::raise(SIGKILL); };
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        runImport();
        ::_exit(0);
    };
    // Runs an import in a child process; `killAfter` (microseconds) kills it then unless it is
    // below 0. The child's run time in microseconds, or -1 when it was killed.
    auto child = [&](bool killAtCommit, int killAfter) {
        // The child opens a connection of its own. One held here would be this process's own
        // server session: a child killed on it would leave its transaction open there, or its
        // answer unread, for this process's next run.
        mdlDataAccess::EndConnection();
        QElapsedTimer t;
        t.start();
        const pid_t pid = ::fork();
        if (pid == 0)
            runImportIn(killAtCommit);
        EXPECT_GT(pid, 0);
        if (killAfter >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(killAfter));
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status))
            return qint64(-1);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return t.nsecsElapsed() / 1000;
    };

    qint64 whole = child(false, -1);
    ASSERT_GT(whole, 0);
    ASSERT_EQ(storedNumbers().size(), documents);
    QRandomGenerator rng(20261214);
    int kills = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        reset();
        const bool atCommit = round == 0;
        // A random moment in the first half of a run (a run may end before it: it is then checked alike).
        const qint64 ran = child(atCommit, atCommit ? -1 : int(rng.bounded(whole / 2)));
        if (ran < 0)
            ++kills;
        else
            whole = std::min(whole, ran);   // runs go faster now: the next kill comes sooner
        if (atCommit) {
            ASSERT_EQ(kills, 1);
        }
        // Rows only with their files.
        for (int n : storedNumbers()) {
            const QString name = mdlCommon::GetImageName(n, QString("4"));
            ASSERT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << n;
        }
        if (atCommit) {
            // The first group's files are there, whole, and its rows are not (a group ends at its
            // size or its time, whichever comes first).
            EXPECT_TRUE(storedNumbers().isEmpty());
            const QStringList placed = QDir(m_data).entryList(QDir::Files);
            EXPECT_GT(placed.size(), 0);
            EXPECT_LE(placed.size(), 2 * importstore::Group::mostDocuments());
            for (const QString& name : placed)
                ASSERT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << name.toStdString();
        }

        ScriptedPrompter boxes;
        boxes.queue(ui::vbIgnore);   // the numbers stored before the kill
        // The next run is that of another process, or of this one an hour on: either cleans the
        // folder of what the killed run left (this process cleaned it in the round before).
        sys::setCleanUpClock(qint64(::time(nullptr)) + (round + 1) * 2 * 60 * 60);
        QPointer<frmImport> w = runImport();
        sys::setCleanUpClock(std::nullopt);
        if (boxes.seen().isEmpty())
            boxes.clear();
        EXPECT_TRUE(w->txtStatus->text().endsWith(" skipped, 0 failed")) << w->txtStatus->text().toStdString();
        QList<int> all;
        for (int n = 1; n <= documents; ++n)
            all << n;
        ASSERT_EQ(storedNumbers(), all);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Info]"), documents);
        QStringList stored = QDir(m_data).entryList(QDir::Files | QDir::Hidden);
        stored.removeAll(".quorva~clean-up~stamp");   // a folder of this size says when it was cleaned
        stored.sort();
        QStringList expected = names;
        expected.sort();
        EXPECT_EQ(stored, expected);   // nothing else: no hidden copy left
        for (const QString& name : names)
            ASSERT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << name.toStdString();
        delete w.data();
    }
    EXPECT_GE(kills, 3);
}

TEST_P(ImportFileTest, RowsThatFailLeaveNoFileBehind)
{
    // The database refuses one entry of document 4.
    if (postgres()) {
        exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN IF NEW.\"Heat #\" = ''BAD'' THEN "
             "RAISE EXCEPTION ''refused''; END IF; RETURN NEW; END'");
        exec("CREATE TRIGGER refuse BEFORE INSERT ON [Info] FOR EACH ROW EXECUTE FUNCTION refuse()");
    } else {
        exec("CREATE TRIGGER refuse BEFORE INSERT ON Info WHEN NEW.[Heat #] = 'BAD' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    QByteArray file;
    exported(4, file, {"H", "BAD"});
    MakeDocument(m_export + "/OR000004.TIF");
    exported(5, file);
    writeExport(file);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbRetry);
    QPointer<frmImport> w = runImport();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Can't Add");
    EXPECT_TRUE(boxes.seen()[0].text.contains("refused"));
    EXPECT_EQ(storedNumbers(), QList<int>({5}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Info] WHERE [Image #] = 4"), 0);
    EXPECT_FALSE(QFile::exists(m_data + "/TR000004.TIF"));
    EXPECT_FALSE(QFile::exists(m_data + "/OR000004.TIF"));
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1 imported, 0 skipped, 1 failed");
}

TEST_P(ImportFileTest, RowsThatFailInAGroupTakeOnlyTheirDocumentOut)
{
    // Documents go in many at a time. The database refuses document 4's entry as it is written,
    // or (PostgreSQL) only when the group is committed, which sends the whole group through the
    // one-document way again.
    struct Case {
        const char* what;
        const char* trigger;
    };
    std::vector<Case> cases = {{"at the row", nullptr}};
    if (postgres()) {
        exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN IF NEW.\"Heat #\" = ''BAD'' THEN "
             "RAISE EXCEPTION ''refused''; END IF; RETURN NEW; END'");
        cases[0].trigger = "CREATE TRIGGER refuse BEFORE INSERT ON [Info] FOR EACH ROW EXECUTE FUNCTION refuse()";
        cases.push_back({"at the commit", "CREATE CONSTRAINT TRIGGER refuse AFTER INSERT ON [Info] DEFERRABLE "
                                          "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse()"});
    } else {
        cases[0].trigger = "CREATE TRIGGER refuse BEFORE INSERT ON Info WHEN NEW.[Heat #] = 'BAD' BEGIN "
                           "SELECT RAISE(ABORT, 'refused'); END";
    }
    QByteArray file;
    for (int n = 1; n <= 6; ++n)
        exported(n, file, n == 4 ? QStringList{"H", "BAD"} : QStringList{"H"});
    MakeDocument(m_export + "/OR000004.TIF");
    MakeDocument(m_export + "/OR000002.TIF");
    writeExport(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(c.trigger);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbRetry);
        QPointer<frmImport> w = runImport();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "Can't Add");
        EXPECT_TRUE(boxes.seen()[0].text.contains("refused"));
        EXPECT_EQ(storedNumbers(), QList<int>({1, 2, 3, 5, 6}));
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Info]"), 5);
        for (int n : {1, 2, 3, 5, 6}) {
            const QString name = mdlCommon::GetImageName(n, QString("4"));
            EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << n;
        }
        EXPECT_EQ(Bytes(m_data + "/OR000002.TIF"), Bytes(m_export + "/OR000002.TIF"));
        // Nothing of document 4, and no copy left waiting beside the documents.
        QStringList left = QDir(m_data).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        EXPECT_EQ(left, QStringList({"OR000002.TIF", "TR000001.TIF", "TR000002.TIF", "TR000003.TIF", "TR000005.TIF",
                                     "TR000006.TIF"}));
        EXPECT_EQ(w->txtStatus->text(), "Importing finished: 5 imported, 0 skipped, 1 failed");
        exec("DROP TRIGGER refuse" + QString(postgres() ? " ON [Info]" : ""));
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& name : QDir(m_data).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_data + "/" + name);
    }
}

// A group whose rows are refused at its end goes in one document at a time; when two of them are
// refused and the first box is answered Abort, both are counted as failed, not imported.
TEST_P(ImportFileTest, AbortAfterAGroupGaveDocumentsBackCountsEveryOneOfThem)
{
    if (!postgres())
        GTEST_SKIP() << "a refusal at the end of a group needs constraints the commit checks (PostgreSQL)";
    exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN IF NEW.\"Heat #\" = ''BAD'' THEN "
         "RAISE EXCEPTION ''refused''; END IF; RETURN NEW; END'");
    exec("CREATE CONSTRAINT TRIGGER refuse AFTER INSERT ON [Info] DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
         "EXECUTE FUNCTION refuse()");
    QByteArray file;
    for (int n = 1; n <= 6; ++n)
        exported(n, file, {n == 2 || n == 4 ? "BAD" : "H"});
    writeExport(file);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbAbort);
    QPointer<frmImport> w = runImport();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Can't Add");
    EXPECT_EQ(storedNumbers(), QList<int>({1, 3, 5, 6}));
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 4 imported, 0 skipped, 2 failed");
    for (const char* name : {"TR000002.TIF", "TR000004.TIF"})
        EXPECT_FALSE(QFile::exists(m_data + "/" + name)) << name;
}

// The database goes away in the middle of a run (the server ends every session and takes no new
// one; the SQLite file takes no more writes): one box, the run stops, and the count says what was
// stored. Once the database is back, a second run stores the rest, taking up the files the first
// left without rows.
TEST_P(ImportFileTest, ADatabaseThatGoesAwayIsOneBoxAndTheCountSaysWhatWasStored)
{
    const int documents = 12;
    QByteArray file;
    for (int n = 1; n <= documents; ++n)
        exported(n, file);
    writeExport(file);
    // Document 1 goes in on its own (a file lies under its name), before the database goes.
    WriteBytes(m_data + "/TR000001.TIF", "left by a killed run");
    const QString database = postgresDatabase();
    bool away = false;
    auto takeAway = [&] {
        if (postgres()) {
            ASSERT_TRUE(serverExec("ALTER DATABASE " + database + " ALLOW_CONNECTIONS false"));
            ASSERT_TRUE(serverExec("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = '" +
                                   database + "'"));
        } else {
            away = QProcess::execute("chattr", {"+i", g.DatabasePath}) == 0;
            return;
        }
        away = true;
    };
    auto bringBack = [&] {
        if (!away)
            return;
        if (postgres())
            serverExec("ALTER DATABASE " + database + " ALLOW_CONNECTIONS true");
        else
            QProcess::execute("chattr", {"-i", g.DatabasePath});
        away = false;
    };
    auto atTheEnd = qScopeGuard(bringBack);
    bool tried = false;
    LongRun::stepHook() = [&](int done) {
        if (done == 5 && !tried) {
            tried = true;
            takeAway();
        }
    };
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    QPointer<frmImport> w = runImport();
    LongRun::stepHook() = nullptr;
    if (!away)
        GTEST_SKIP() << "the database file cannot be made to refuse writes here (chattr)";
    bringBack();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].style, ui::vbOKOnly | ui::vbCritical);
    EXPECT_TRUE(boxes.seen()[0].text.contains("StoreDocument")) << boxes.seen()[0].text.toStdString();
    const QList<int> stored = storedNumbers();
    // "Importing finished: <imported> imported, <skipped> skipped, <failed> failed"
    const QStringList tally = w->txtStatus->text().split(' ');
    ASSERT_EQ(tally.size(), 8) << w->txtStatus->text().toStdString();
    EXPECT_EQ(tally[2].toInt(), stored.size()) << w->txtStatus->text().toStdString();
    EXPECT_EQ(tally[4].toInt(), 0);
    EXPECT_GE(tally[6].toInt(), 1);
    EXPECT_LE(stored.size() + tally[6].toInt(), documents);
    EXPECT_TRUE(stored.contains(1));
    for (int n : stored) {
        const QString name = mdlCommon::GetImageName(n, QString("4"));
        EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << n;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Info]"), stored.size());
    delete w.data();

    ScriptedPrompter again;
    again.queue(ui::vbIgnore);   // the numbers stored before
    w = runImport();
    QList<int> all;
    for (int n = 1; n <= documents; ++n)
        all << n;
    EXPECT_EQ(storedNumbers(), all);
    EXPECT_EQ(w->txtStatus->text(), QString("Importing finished: %1 imported, %2 skipped, 0 failed")
                                         .arg(documents - stored.size())
                                         .arg(stored.size()));
    for (int n : all) {
        const QString name = mdlCommon::GetImageName(n, QString("4"));
        EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << n;
    }
}
