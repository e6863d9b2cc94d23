// Start-up of the main program: the trace switch, the configuration load with its version
// check and upgrade hand-off, and the end of the program on each path.

#include "common/form_registry.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/version.h"
#include "database/connection.h"
#include "database/options.h"
#include "database/records.h"
#include "database/schema.h"
#include "main/mdl_quorva.h"
#include "main/startup.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using mdlDataAccess::dtvOptions;

namespace {

struct Ended {};   // the program ended at once

// An installation with a server folder and an SQLite database of the given data version.
struct Site {
    Installation inst;
    QString server;   // the hand-off folder, ends with "/"
    explicit Site(const QString& dataVersion)
    {
        server = inst.path("server/");
        QDir().mkpath(server);
        g.AppPath = inst.root();
        inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + (server + "Quorva.ini").toUtf8() + "\r\n");
        inst.writeFile("server/Quorva.ini", "[Data]\r\nDatabaseType=Access\r\nDataBase=" + (server + "Quorva.mdb").toUtf8() + "\r\n");
        g.DatabaseType = "Access";
        g.DatabasePath = server + "Quorva.mdb";
        mdlDataAccess::SetConnection();
        EXPECT_TRUE(mdlDataAccess::CreateSchema());
        dtvOptions.NextName = 1;
        dtvOptions.Version = dataVersion;
        EXPECT_TRUE(mdlDataAccess::AddOptions(false, false));
        g.ServerIniFile = server + "Quorva.ini";
        mdlQuorva::SetEndProgramHandler([] { throw Ended{}; });
    }
    ~Site() { mdlQuorva::SetEndProgramHandler({}); }

    void dropImages()
    {
        mdlDataAccess::CloseConnection();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "drop");
            db.setDatabaseName(g.DatabasePath);
            EXPECT_TRUE(db.open());
            EXPECT_TRUE(QSqlQuery(db).exec("DROP TABLE Images"));
            db.close();
        }
        QSqlDatabase::removeDatabase("drop");
    }

    // An upgrade program that leaves a mark in the folder it runs in when it runs: the path it was
    // started by.
    QString upgradeProgram(const QString& name, bool record)
    {
        const QString path = server + name;
        inst.writeFile("server/" + name, "#!/bin/sh\necho \"$0\" > ran-" + name.toUtf8() + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (record) {
            mdlQuorva::RecordPublishedSha256(name, mdlQuorva::FileSha256(path));
            mdlDataAccess::CloseConnection();
        }
        return path;
    }
};

bool waitForFile(const QString& path)
{
    for (int i = 0; i < 1500 && !QFileInfo::exists(path); ++i)   // a busy machine may take a while
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

} // namespace

TEST(DifferentServerVersion, TheUpgradeProgramThatIsOffered)
{
    struct {
        const char* data;
        const char* program;
        const char* upgrade;
    } cases[] = {
        {"4.03.0000", "4.02.0007", "QVUg4.03"},
        {"4.02.0012", "4.02.0007", "QVAUpgrade"},
        {"10.00.0000", "9.05.0001", "QVUg10.00"},
    };
    for (const auto& c : cases) {
        Site site(c.data);
        g.ProgramVersion = c.program;
        dtvOptions.Version = c.data;
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        mdlQuorva::DifferentServerVersion();
        ASSERT_EQ(boxes.seen().size(), 1) << c.data;
        EXPECT_EQ(boxes.seen()[0].title, "Bad Version");
        EXPECT_EQ(boxes.seen()[0].text, QString("WARNING: This version of Quorva (") + c.program + ")\ris different than the server ("
                                            + c.data + ")!\rCan't upgrade automatically!\rMissing file: '" + site.server + c.upgrade + "'");

        // with the published program in place: No runs on, Cancel ends, Yes starts it and ends
        site.upgradeProgram(c.upgrade, true);
        boxes.clear();
        boxes.queue(ui::vbNo);
        mdlQuorva::DifferentServerVersion();
        EXPECT_TRUE(boxes.seen()[0].text.endsWith("\rHit 'Yes' to upgrade your computer,\r'No' to run without upgrading, or\r'Cancel' to end."));
        EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbYesNoCancel);
        boxes.queue(ui::vbCancel);
        EXPECT_THROW(mdlQuorva::DifferentServerVersion(), Ended);
        EXPECT_FALSE(QFileInfo::exists(site.server + "ran-" + c.upgrade));
        boxes.queue(ui::vbYes);
        EXPECT_THROW(mdlQuorva::DifferentServerVersion(), Ended);
        EXPECT_TRUE(waitForFile(site.server + "ran-" + c.upgrade)) << c.upgrade;
    }
}

TEST(DifferentServerVersion, AnUpgradeProgramThatWasNotPublishedIsNotStarted)
{
    for (const bool recorded : {false, true}) {
        Site site("4.03.0000");
        g.ProgramVersion = "4.02.0007";
        const QString program = site.upgradeProgram("QVUg4.03", recorded);
        if (recorded)   // changed in the shared folder after it was published
            site.inst.writeFile("server/QVUg4.03", "#!/bin/sh\necho tampered > ran-QVUg4.03\n");
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);
        boxes.queue(ui::vbOK);
        mdlQuorva::DifferentServerVersion();
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_EQ(boxes.seen()[1].title, "Can't Upgrade");
        EXPECT_TRUE(boxes.seen()[1].text.contains("is not the one that was published"));
        QThread::msleep(100);
        EXPECT_FALSE(QFileInfo::exists(site.server + "ran-QVUg4.03"));
    }
}

// Any user of the share may change the upgrade program at any moment: what is checked and
// started is a copy in a folder of this user's own, so a change after the check never runs. The
// folder is gone once the program runs.
TEST(DifferentServerVersion, TheUpgradeProgramStartedIsTheCopyThatWasChecked)
{
    Site site("4.03.0000");
    g.ProgramVersion = "4.02.0007";
    const QString program = site.upgradeProgram("QVUg4.03", false);
    site.inst.writeFile("server/QVUg4.03", "#!/bin/sh\nstat -L -c %a \"$0\" > mode-QVUg4.03\ncat \"$0\" > text-QVUg4.03\n"
                                           "echo \"$0\" > ran-QVUg4.03\n");
    mdlQuorva::RecordPublishedSha256("QVUg4.03", mdlQuorva::FileSha256(program));
    mdlDataAccess::CloseConnection();
    // the copies go into this test's own temporary folder
    const QByteArray oldTemp = qgetenv("TMPDIR");
    const QString temp = site.inst.path("tmp");
    QDir().mkpath(temp);
    qputenv("TMPDIR", QFile::encodeName(temp));
    const auto restore = qScopeGuard([&] { oldTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTemp); });
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);
        EXPECT_THROW(mdlQuorva::DifferentServerVersion(), Ended);
        EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList()) << "the copy's folder is gone";
        ASSERT_TRUE(waitForFile(site.server + "ran-QVUg4.03"));
        EXPECT_EQ(Installation::readFile(site.server + "text-QVUg4.03"), Installation::readFile(program));
        EXPECT_EQ(Installation::readFile(site.server + "mode-QVUg4.03").trimmed(), "700") << "only this user may change the copy";
        QFile::remove(site.server + "ran-QVUg4.03");
    }
    // another user swaps a changed program in and out while the upgrade is offered: whether the
    // copy was taken of the published program or of the changed one, the changed one never runs
    const QString changed = site.inst.writeFile("server/changed", "#!/bin/sh\necho changed > changed-ran\n");
    QFile::setPermissions(changed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray from = QFile::encodeName(changed), to = QFile::encodeName(program);
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> stop = false;
        std::thread swapper([&] {
            while (!stop)
                ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE);
        });
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        boxes.queue(ui::vbYes);
        try {
            mdlQuorva::DifferentServerVersion();
        } catch (const Ended&) {
        }
        stop = true;
        swapper.join();
    }
    QThread::msleep(200);
    EXPECT_FALSE(QFileInfo::exists(site.server + "changed-ran"));
}

// A published program that the system cannot run leaves no copy behind, also when the user then
// ends Quorva (which ends the process at once, with no clean-up on the way out).
TEST(DifferentServerVersion, AnUpgradeProgramThatCannotRunLeavesNoCopy)
{
    Site site("4.03.0000");
    g.ProgramVersion = "4.02.0007";
    const QString program = site.upgradeProgram("QVUg4.03", false);
    site.inst.writeFile("server/QVUg4.03", "not a program\n");
    mdlQuorva::RecordPublishedSha256("QVUg4.03", mdlQuorva::FileSha256(program));
    mdlDataAccess::CloseConnection();
    const QString temp = site.inst.path("tmp");
    QDir().mkpath(temp);
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    const auto restore = qScopeGuard([&] { oldTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTemp); });
    QStringList leftAtEnd{"not ended"};
    mdlQuorva::SetEndProgramHandler([&] {
        leftAtEnd = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        throw Ended{};
    });
    ScriptedPrompter boxes;
    boxes.queue(ui::vbYes);
    boxes.queue(ui::vbCancel);
    EXPECT_THROW(mdlQuorva::DifferentServerVersion(), Ended);
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_TRUE(boxes.seen()[1].text.startsWith("The upgrade program could not be run!"));
    EXPECT_EQ(leftAtEnd.join(", ").toStdString(), "");
}

// The upgrade program is started only when nobody but root, the owner the site names and this
// user could have written it or a folder on its way, however well its copy matches the recorded
// hash (whoever has the database login may record one). The other user is `nobody`.
TEST(DifferentServerVersion, AnUpgradeProgramAnotherUserCouldHaveChangedIsNotStarted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give the upgrade program to another user here";
    constexpr uid_t kOtherUser = 65534;   // nobody
    const auto chown = [](const QString& path, uid_t user) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), user, gid_t(-1)), 0) << path.toStdString();
    };
    const auto chmod = [](const QString& path, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    };
    struct {
        const char* what;
        std::function<void(Site&, const QString& program)> arrange;
        const char* refusal;   // %1 the program, %2 its folder; "" when it is started
    } cases[] = {
        {"the file is another user's", [&](Site&, const QString& program) { chown(program, kOtherUser); },
         "The file %1 belongs to nobody"},
        {"every user may write the file", [&](Site&, const QString& program) { chmod(program, 0757); },
         "The file %1 (owner root) may be written by every user"},
        {"the folder is another user's", [&](Site& site, const QString&) { chown(site.server, kOtherUser); },
         "The folder %2 belongs to nobody"},
        {"the folder's group may write it", [&](Site& site, const QString&) { chmod(site.server, 0775); },
         "The folder %2 (owner root) may be written by the group root"},
        {"every user may write the folder", [&](Site& site, const QString&) { chmod(site.server, 0777); },
         "The folder %2 (owner root) may be written by every user"},
        {"a folder on the way is another user's", [&](Site& site, const QString&) { chown(site.inst.root(), kOtherUser); },
         "The folder %3 belongs to nobody"},
        {"a sticky folder of root's", [&](Site& site, const QString&) { chmod(site.server, 01777); }, ""},
        {"the owner the site names",
         [&](Site& site, const QString& program) {
             chown(program, kOtherUser);
             g.IniFile = site.inst.path("Quorva.ini");
             mdlCommon::PutIni(g.IniFile, "Info", "UpgradeOwner", "nobody");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Site site("4.03.0000");
        g.ProgramVersion = "4.02.0007";
        const QString program = site.upgradeProgram("QVUg4.03", true);
        c.arrange(site, program);
        const QString temp = site.inst.path("tmp");
        QDir().mkpath(temp);
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
        const auto restore = qScopeGuard([&] { oldTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTemp); });
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);
        if (QString(c.refusal).isEmpty()) {
            EXPECT_THROW(mdlQuorva::DifferentServerVersion(), Ended);
            EXPECT_TRUE(waitForFile(site.server + "ran-QVUg4.03"));
            EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
            continue;
        }
        boxes.queue(ui::vbOK);
        mdlQuorva::DifferentServerVersion();
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_EQ(boxes.seen()[1].title, "Can't Upgrade");
        const QString refusal = QString(c.refusal)
                                    .replace("%1", program)
                                    .replace("%2", site.server.chopped(1))
                                    .replace("%3", site.inst.root().chopped(1));
        EXPECT_EQ(boxes.seen()[1].text.toStdString(),
                  ("The upgrade program " + program + " was not started: " + refusal
                   + ".\rOnly a program that nobody but root, the owner the site names ([Info] UpgradeOwner) or this "
                     "user could have changed is started.")
                      .toStdString());
        QThread::msleep(100);
        EXPECT_FALSE(QFileInfo::exists(site.server + "ran-QVUg4.03"));
    }
}

TEST(DifferentServerVersion, ANewerProgramUpgradesTheDataAndPublishesItsFiles)
{
    for (const char* data : {"", "7.5", "4.02.0007"}) {
        Site site(data);
        g.ProgramVersion = "4.03.0000";
        dtvOptions.Version = data;
        for (const char* file : {"QVUg4.03", "quorva", "rorizu", "qvaipf", "help/index.html", "QVAUpgrade"})
            site.inst.writeFile(file, QByteArray("content of ") + file);
        mdlQuorva::DifferentServerVersion();
        EXPECT_EQ(dtvOptions.Version, "4.03.0000");
        EXPECT_EQ(mdlCommon::GetIni(g.ServerIniFile, "Info", "Version"), "4.03.0000");
        ASSERT_TRUE(mdlDataAccess::ReadOptions(false));
        EXPECT_EQ(dtvOptions.Version, "4.03.0000");
        for (const char* file : {"QVUg4.03", "quorva", "rorizu", "qvaipf", "help/index.html", "QVAUpgrade"})
            EXPECT_EQ(Installation::readFile(site.server + file), QByteArray("content of ") + file) << file;
        EXPECT_EQ(mdlQuorva::PublishedSha256("QVAUpgrade"), mdlQuorva::FileSha256(site.server + "QVAUpgrade"));
        mdlDataAccess::CloseConnection();
    }
}

TEST(DifferentServerVersion, CopyingStopsAtTheFirstMissingFile)
{
    Site site("4.02.0007");
    g.ProgramVersion = "4.03.0000";
    for (const char* file : {"quorva", "rorizu", "QVAUpgrade"})   // no release upgrade, no qvaipf
        site.inst.writeFile(file, "x");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    mdlQuorva::DifferentServerVersion();
    EXPECT_TRUE(boxes.onlyText().startsWith("An error has occured.\r\n\tProcedure: DifferentServerVersion\r\n"
                                            "\tExtra Info: Copying programs and help files to the server directory\r\n"));
    EXPECT_TRUE(QFileInfo::exists(site.server + "quorva"));
    EXPECT_TRUE(QFileInfo::exists(site.server + "rorizu"));
    EXPECT_FALSE(QFileInfo::exists(site.server + "QVAUpgrade"));
    EXPECT_EQ(dtvOptions.Version, "4.03.0000");
}

TEST(DifferentServerVersion, TheUpgradeProgramsInTheHandOffFolderAreTheOnesOtherWorkstationsStart)
{
    // the upgrading workstation runs from the hand-off folder itself (nothing is copied), or its
    // program folder has no release upgrade while one already waits in the hand-off folder
    for (const bool fromHandOff : {true, false}) {
        SCOPED_TRACE(fromHandOff ? "runs from the hand-off folder" : "release upgrade only in the hand-off folder");
        Site site("4.02.0007");
        g.ProgramVersion = "4.03.0000";
        site.upgradeProgram("QVUg4.03", false);
        if (fromHandOff) {
            site.upgradeProgram("QVAUpgrade", false);
            g.AppPath = site.server;
        } else {
            for (const char* file : {"quorva", "rorizu", "qvaipf", "help/index.html"})
                site.inst.writeFile(file, "x");
            site.inst.writeFile("QVAUpgrade", "#!/bin/sh\necho ran > \"$(dirname \"$0\")/ran-QVAUpgrade\"\n");
        }
        mdlQuorva::DifferentServerVersion();   // no box
        EXPECT_EQ(dtvOptions.Version, "4.03.0000");
        EXPECT_EQ(mdlQuorva::PublishedSha256("QVUg4.03"), mdlQuorva::FileSha256(site.server + "QVUg4.03"));
        EXPECT_EQ(mdlQuorva::PublishedSha256("QVAUpgrade"), mdlQuorva::FileSha256(site.server + "QVAUpgrade"));
        mdlDataAccess::CloseConnection();

        // a workstation with the older program is offered the release upgrade and starts it
        g.ProgramVersion = "4.02.0007";
        g.AppPath = site.inst.root();
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);
        EXPECT_THROW(mdlQuorva::DifferentServerVersion(), Ended);
        EXPECT_TRUE(waitForFile(site.server + "ran-QVUg4.03"));
    }
}

TEST(GetInfo, StartsOnAFreshInstallationAndClosesTheConnection)
{
    Installation inst;
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // initialise the settings
    EXPECT_TRUE(mdlQuorva::GetInfo());
    EXPECT_FALSE(mdlDataAccess::ConnectionOpen());
    EXPECT_EQ(dtvOptions.Version, g.ProgramVersion);
    EXPECT_GT(g.FrameHeightAllowance, 0);
    EXPECT_GT(g.FrameWidthAllowance, 0);
}

TEST(GetInfo, CancelAndBadDataVersionEndTheStart)
{
    {
        Installation inst;
        ScriptedPrompter boxes;
        boxes.queue(ui::vbCancel);   // no settings
        boxes.queue(ui::vbOK);       // "could not be found"
        EXPECT_FALSE(mdlQuorva::GetInfo());
        EXPECT_FALSE(mdlDataAccess::ConnectionOpen());
    }
    {
        // data older than the program whose layout cannot be upgraded
        Site site("4.02.0007");
        g.ProgramVersion = mdlCommon::ProgramVersionText();
        site.dropImages();
        g.IniFile.clear();
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // the upgrade's own error box
        boxes.queue(ui::vbOK);   // Bad Data Version
        EXPECT_FALSE(mdlQuorva::GetInfo());
        EXPECT_FALSE(mdlDataAccess::ConnectionOpen());
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_TRUE(boxes.seen()[0].text.contains("\tProcedure: RevUp\r\n"));
        EXPECT_EQ(boxes.seen()[1].title, "Bad Data Version");
        EXPECT_EQ(boxes.seen()[1].text, "\r\nData failed to upgrade!\r\nThere may be somthing wrong with the install or the access to the data server");
        EXPECT_EQ(boxes.seen()[1].style, ui::vbCritical | ui::vbOKOnly);
    }
}

TEST(Main, TraceSwitchAndStart)
{
    struct {
        const char* args;   // %1 = the trace file
        bool traced;
    } cases[] = {
        {"", false},
        {"/D=%1", false},
        {"x /d=%1 y", true},
    };
    for (const auto& c : cases) {
        Installation inst;
        const QString log = inst.path("run.log");
        ScriptedPrompter boxes;
        if (c.traced)
            boxes.queue(ui::vbOK);   // "Now adding debug messages to"
        boxes.queue(ui::vbOK);       // initialise the settings
        EXPECT_TRUE(mdlQuorva::Main(QString(c.args).arg(log))) << c.args;
        for (const char* form : {"frmEmail", "frmEtest", "frmContactFM"})
            EXPECT_TRUE(mdlCommon::IsFormRegistered(form)) << form;
        EXPECT_EQ(g.TraceOn, c.traced);
        EXPECT_EQ(QFileInfo::exists(log), c.traced);
        if (c.traced) {
            EXPECT_EQ(boxes.seen()[0].text, "Now adding debug messages to " + log);
            EXPECT_TRUE(Installation::readFile(log).startsWith("Main\r\nGetInfo\r\nGetIniInfo\r\n"));
        }
        EXPECT_FALSE(mdlDataAccess::ConnectionOpen());
    }
}
