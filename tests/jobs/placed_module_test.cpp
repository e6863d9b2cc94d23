// A module another user placed beside the installed program (or one others may write) is not
// loaded: the job says so, naming the file and what stopped it, and sends nothing.

#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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
