// A module another user placed beside the installed program (or one others may write) is not
// loaded: the job says so, naming the file and what stopped it, and sends nothing.

#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"
#include "tests/support/hostile_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QScopeGuard>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

TEST_F(MailJobTest, AModuleAnotherUserCouldHaveWrittenIsNotLoadedAndTheRunSaysSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user here";
    const struct {
        const char* what;
        std::function<void(const QByteArray& file)> place;
        const char* named;
    } cases[] = {
        {"placed by another user", [](const QByteArray& f) { ASSERT_EQ(::chown(f.constData(), 65534, 65534), 0); }, "belongs to "},
        {"writable by its group", [](const QByteArray& f) { ASSERT_EQ(::chmod(f.constData(), 0775), 0); }, "may be written by the group"},
    };
    site.addPages(1, "H1", 1);
    const QString build = QCoreApplication::applicationDirPath() + "/../../modules/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The program installed with its own modules folder, the mail module a copy of the build's.
        QDir(site.inst.path("modules")).removeRecursively();
        QFile::remove(site.inst.path("modules"));
        InstallProgram(site.inst, "jobs/qvaipf", {"quorva-smtp.so"});
        const QString module = site.inst.path("modules/quorva-smtp.so");
        ASSERT_TRUE(QFile::copy(build + "quorva-smtp.so", module));
        ASSERT_EQ(::chmod(QFile::encodeName(module).constData(), 0755), 0);
        c.place(QFile::encodeName(module));
        const QString subject = uniqueSubject("Placed");
        const ProgramRun ran = site.run({site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=1", "Message=" + subject,
                                                                       "EmailToAddress=buyer@example.test"})});
        const QString status = site.ini("Interface", "Job");
        EXPECT_NE(status, "OK") << ran.err.toStdString();
        const QString said = status + "\n" + ran.err;
        EXPECT_TRUE(said.contains(module + " is not loaded")) << said.toStdString();
        EXPECT_TRUE(said.contains(c.named)) << said.toStdString();
        EXPECT_TRUE(receivedWith(maildir, subject).isEmpty());
    }
}

// The drawing helper loads its PDF side and renderer from its own folder: each is held to the
// modules' rule with the helper itself. A PDF is mailed when all three pass; when one of them is
// another user's, or its group may write it, no document is read and the run names the file.
TEST_F(MailJobTest, TheDrawingHelpersOwnModulesFollowTheModulesRule)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user here";
    const QStringList helper{"quorva-render", "quorva-render-pdf.so", "quorva-render-poppler.so"};
    const struct {
        const char* what;
        const char* file;   // the one of `helper` changed, or none
        std::function<void(const QByteArray& file)> place;
        const char* named;
    } cases[] = {
        {"all the helper's files as installed", nullptr, nullptr, nullptr},
        {"the renderer placed by another user", "quorva-render-poppler.so",
         [](const QByteArray& f) { ASSERT_EQ(::chown(f.constData(), 65534, 65534), 0); }, "belongs to "},
        {"the PDF side writable by its group", "quorva-render-pdf.so",
         [](const QByteArray& f) { ASSERT_EQ(::chmod(f.constData(), 0775), 0); }, "may be written by the group"},
        {"the renderer writable by every user", "quorva-render-poppler.so",
         [](const QByteArray& f) { ASSERT_EQ(::chmod(f.constData(), 0757), 0); }, "may be written by every user"},
    };
    site.addDocument(1, "H1", "P1");
    site.exec("UPDATE [Images] SET [Type] = 'P' WHERE [Image #] = 1");
    QFile::remove(site.inst.path("DATA/TR000001.TIF"));
    site.inst.writeFile("DATA/TR000001.PDF", hostile::pageOfOneImage("/ColorSpace /DeviceGray /BitsPerComponent 8", QByteArray(4, '\0')));
    const QString build = QCoreApplication::applicationDirPath() + "/../../modules/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The program installed with its own modules folder, the helper's files copies of the build's.
        QDir(site.inst.path("modules")).removeRecursively();
        QFile::remove(site.inst.path("modules"));
        InstallProgram(site.inst, "jobs/qvaipf", helper);
        for (const QString& file : helper) {
            const QString copy = site.inst.path("modules/" + file);
            ASSERT_TRUE(QFile::copy(build + file, copy));
            ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
        }
        const QString changed = c.file ? site.inst.path(QString("modules/") + c.file) : QString();
        if (c.place)
            c.place(QFile::encodeName(changed));
        const QString subject = uniqueSubject("Helper");
        const ProgramRun ran = site.run({site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=1", "Message=" + subject,
                                                                       "EmailToAddress=buyer@example.test"})});
        const QString status = site.ini("Interface", "Job");
        const QString said = status + "\n" + ran.err;
        if (!c.file) {
            EXPECT_EQ(status, "OK") << said.toStdString();
            EXPECT_EQ(receivedWith(maildir, subject).size(), 1);
            continue;
        }
        EXPECT_NE(status, "OK") << ran.err.toStdString();
        EXPECT_TRUE(said.contains(changed + " is not loaded")) << said.toStdString();
        EXPECT_TRUE(said.contains(c.named)) << said.toStdString();
        EXPECT_TRUE(receivedWith(maildir, subject).isEmpty());
    }
}

// Qt looks for its plug-ins in the program's folder as well, and reads a qt.conf there that may
// name another plug-in folder: where other users may add files beside an installed program (a
// share every user may write, sticky or not), a plug-in of theirs would run in each job. Neither
// is loaded: the job runs as it does without them.
TEST_F(MailJobTest, AQtPluginPlacedBesideTheProgramIsNotLoaded)
{
    const QString plugin = QCoreApplication::applicationDirPath() + "/planted/libplanted.so";
    ASSERT_TRUE(QFile::exists(plugin)) << plugin.toStdString();
    const QString mark = site.inst.path("planted-loaded");
    qputenv("QUORVA_TEST_PLANTED_MARK", QFile::encodeName(mark));
    const auto unset = qScopeGuard([] { qunsetenv("QUORVA_TEST_PLANTED_MARK"); });
    site.addPages(1, "H1", 1);
    // A plug-in folder of someone's choosing, with Qt's own platforms beside the planted theme.
    const QString chosen = site.inst.path("chosen/");
    QDir().mkpath(chosen + "platformthemes");
    ASSERT_TRUE(QFile::link(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms", chosen + "platforms"));
    ASSERT_TRUE(QFile::copy(plugin, chosen + "platformthemes/libplanted.so"));
    const struct {
        const char* what;
        std::function<void()> place;
    } cases[] = {
        {"a plug-in folder beside the program",
         [&] {
             QDir().mkpath(site.inst.path("platformthemes"));
             ASSERT_TRUE(QFile::copy(plugin, site.inst.path("platformthemes/libplanted.so")));
         }},
        {"a qt.conf beside the program naming another plug-in folder",
         [&] { site.inst.writeFile("qt.conf", ("[Paths]\nPlugins=" + chosen + "\n").toUtf8()); }},
    };
    for (const auto& c : cases) {
        for (const char* program : {"jobs/qvaipf", "interface/rorizu"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + program);
            QDir(site.inst.path("platformthemes")).removeRecursively();
            QFile::remove(site.inst.path("qt.conf"));
            QFile::remove(mark);
            c.place();
            const QString subject = uniqueSubject("Planted");
            const ProgramRun ran = RunProgram(program, site, {site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=1", "Message=" + subject,
                                                                                         "EmailToAddress=buyer@example.test"})});
            EXPECT_FALSE(QFile::exists(mark)) << Installation::readFile(mark).toStdString();
            EXPECT_FALSE(ran.crashed) << ran.err.toStdString();
            EXPECT_EQ(site.ini("Interface", "Job"), "OK") << ran.err.toStdString();
            EXPECT_EQ(receivedWith(maildir, subject).size(), 1);
        }
    }
}
