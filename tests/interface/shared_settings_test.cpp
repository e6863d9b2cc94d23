// The server settings file lies on a share that every user of the workstations writes. What
// another user does to it (deletes a line, puts a link in its place) never carries a password
// out of this user's private settings, nor makes a job write into this user's private files.
// The other user is `nobody`; the jobs run as the test's user.

#include "common/settings_file.h"
#include "database/connection.h"
#include "tests/interface/interface_fixture.h"
#include "tests/support/password_catcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534;   // nobody

const char* const kJobPrograms[] = {"interface/rorizu", "jobs/qvaipf"};

// The share as its users leave it: everyone may write the folder and the server settings file,
// which the other user wrote last.
void shareOfTheOtherUser(const Site& site)
{
    QFile::setPermissions(site.inst.path("server"), QFileDevice::Permissions(0x7777));
    const QString server = site.inst.path("server/Quorva.ini");
    QFile::setPermissions(server, QFileDevice::Permissions(0x6666));
    ASSERT_EQ(::chown(QFile::encodeName(server).constData(), kOtherUser, kOtherUser), 0);
}

QString command(const Site& site) { return site.inst.writeFile("order.cmd", "[Command]\r\nJob=PATH\r\nImgNum=5\r\n"); }

} // namespace

// An older configuration keeps the database login in this user's private settings file. The other
// user deletes the DatabaseType line of the server settings file; the next job takes the type and
// the other connection keys over to it as an older configuration is taken over, but the
// passwords stay where only this user reads them, and the job still uses them.
TEST(SharedSettings, NoPasswordGoesIntoTheServerSettingsFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give the share to another user here";
    for (const char* program : kJobPrograms) {
        SCOPED_TRACE(program);
        Site site;
        site.addDocument(5, "H1", "P1");
        const QString local = site.inst.path("Quorva.ini");
        site.inst.writeFile("Quorva.ini", Installation::readFile(local)
                                              + "[Data]\r\nDatabaseType=Access\r\nConnectionTimeout=30\r\nServer=db1\r\n"
                                                "UserID=sa\r\nPassword=secret-one\r\nDatabasePassword=secret-two\r\n");
        QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner);
        site.inst.writeFile("server/Quorva.ini", "[Data]\r\nDataBase=" + site.inst.path("server/Quorva.mdb").toUtf8() + "\r\n");
        shareOfTheOtherUser(site);

        const ProgramRun run = RunProgram(program, site, {command(site)});
        EXPECT_FALSE(run.crashed);
        const QByteArray shared = Installation::readFile(site.inst.path("server/Quorva.ini"));
        EXPECT_FALSE(shared.contains("secret")) << shared.toStdString();
        EXPECT_FALSE(shared.contains("Password")) << shared.toStdString();
        EXPECT_EQ(shared, "[Data]\r\nDataBase=" + site.inst.path("server/Quorva.mdb").toUtf8()
                              + "\r\nDatabaseType=Access\r\nConnectionTimeout=30\r\nServer=db1\r\nUserID=sa\r\n");
        EXPECT_TRUE(Installation::readFile(local).contains("Password=secret-one\r\nDatabasePassword=secret-two\r\n"));
        EXPECT_EQ(QFile::permissions(local) & 0x0077, QFileDevice::Permissions());
        EXPECT_TRUE(run.boxes.isEmpty()) << run.err.toStdString();
        if (QString(program).endsWith("rorizu")) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(site.ini("Interface", "Job"), "OK") << run.err.toStdString();
        }
    }
}

// The other user puts a link in place of the server settings file, to a private file of this
// user's (mode 600 in a folder of mode 700). The job says that the settings file is another
// user's link and ends; the private file is as it was and nothing new is in its folder. This
// user's own link is refused too, as the shared folder lets anybody put it there.
TEST(SharedSettings, ALinkOfAnotherUserInPlaceOfTheServerSettingsFileIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    for (const bool own : {false, true}) {
        for (const char* program : kJobPrograms) {
            SCOPED_TRACE(std::string(program) + (own ? ", this user's own link" : ", the other user's link"));
            Site site;
            site.addDocument(5, "H1", "P1");
            const QString server = site.inst.path("server/Quorva.ini");
            const QByteArray privateText = own ? Installation::readFile(server) : QByteArray("[Mine]\nkey=private\n");
            const QString mine = site.inst.writeFile("private/mine.ini", privateText);
            QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner);
            QFile::setPermissions(site.inst.path("private"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            shareOfTheOtherUser(site);
            ASSERT_TRUE(QFile::remove(server));
            ASSERT_TRUE(QFile::link(mine, server));
            if (!own)
                ASSERT_EQ(::lchown(QFile::encodeName(server).constData(), kOtherUser, kOtherUser), 0);

            const ProgramRun run = RunProgram(program, site, {command(site)});
            EXPECT_FALSE(run.crashed);
            EXPECT_TRUE(QFileInfo(server).isSymLink());
            EXPECT_EQ(QDir(site.inst.path("private")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList{"mine.ini"});
            EXPECT_EQ(Installation::readFile(mine), privateText);
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            // In a folder every user may write, even this user's own link may have been put there
            // by anybody: neither is followed.
            const QString why = own ? " is a symbolic link in a folder every user may write, where anybody may have put it"
                                    : " is a symbolic link of another user (nobody)";
            EXPECT_TRUE(run.err.contains("The server settings file " + server + " is not used.|" + server + why
                                         + ": nothing is read or written through it."))
                << run.err.toStdString();
        }
    }
}

// The password this workstation keeps in its own settings goes only to the server it was saved
// for. When the server settings file names another server, a job sends it nowhere: it connects to
// no server, names the server in its status and ends in error. The stand-in server there asks for
// the password in clear text and keeps whatever arrives.
TEST(SharedSettings, TheLocalPasswordGoesOnlyToTheServerItWasSavedFor)
{
    const QStringList jobs[] = {{"[Command]\r\nJob=PATH\r\nImgNum=5\r\n"}, {"\"JEMAIL\"I5\"Abuyer@example.test\"SReport"}};
    struct {
        const char* what;
        const char* localData;   // %1 the stand-in server's PasswordServer, %2 its Server
        bool sent;
    } cases[] = {
        {"saved for another server", "Password=secret-one\r\nPasswordServer=db1/Quorva\r\n", false},
        {"an older file whose own server is another", "Server=db1\r\nUserID=sa\r\nPassword=secret-one\r\n", false},
        {"saved for the server named", "Password=secret-one\r\nPasswordServer=%1\r\n", true},
        {"an older file whose own server is the one named", "Server=%2\r\nUserID=sa\r\nPassword=secret-one\r\n", true},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 2; ++i) {
            const char* program = kJobPrograms[i];
            SCOPED_TRACE(std::string(program) + ", " + c.what);
            PasswordCatcher standIn;
            Site site;
            site.addDocument(5, "H1", "P1");
            const QString server = mdlDataAccess::PasswordServerName(standIn.server());
            const QString data = QString(c.localData).replace("%1", server).replace("%2", standIn.server());
            site.inst.writeFile("Quorva.ini", Installation::readFile(site.inst.path("Quorva.ini")) + "[Data]\r\n" + data.toUtf8());
            site.inst.writeFile("server/Quorva.ini",
                                "[Data]\r\nDatabaseType=SQL\r\nServer=" + standIn.server().toUtf8() + "\r\nUserID=sa\r\n");
            QStringList args{jobs[i].front()};
            if (i == 0)
                args = {site.inst.writeFile("order.cmd", jobs[i].front().toUtf8())};

            const ProgramRun run = RunProgram(program, site, args);
            EXPECT_FALSE(run.crashed);
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            if (c.sent) {
                QStringList sent = standIn.passwords();   // once for each try
                sent.removeDuplicates();
                EXPECT_EQ(sent.join(", ").toStdString(), "secret-one") << run.err.toStdString();
                continue;
            }
            EXPECT_EQ(standIn.connections(), 0) << standIn.passwords().join(", ").toStdString();
            EXPECT_EQ(site.ini("Interface", "Job").toStdString(),
                      ("Error - Database server " + server + " not confirmed for this workstation's password (start Quorva "
                       "to confirm it)").toStdString());
            EXPECT_TRUE(run.err.contains("names the database server " + server + ", which the password in this workstation's "
                                         "settings file " + site.inst.path("Quorva.ini") + " was not saved for: it was saved "
                                         "for the database server db1/Quorva."))
                << run.err.toStdString();
        }
    }
}
