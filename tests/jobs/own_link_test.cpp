// A link the running user made is followed only where nobody else can have put it: in a folder
// others may write (a shared data folder), another user can rename the user's own link (to a
// private file or folder) into a document's name, the data folder's year folder or a listed
// folder, and every job then refuses it; so does a link in a folder only the user writes that
// another user moved whole into such a place, or may move (a folder of theirs holds it). In a
// folder only the user can write, standing where nobody else can move it, the link is followed: in
// the user's home, in a share the user owns, in the user's own folder in a sticky one like /tmp.

#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/site_folders.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void chmodTo(const QString& folder, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0); }

// The user's own link made as `made` and renamed (as another user in a shared folder may) to `at`.
void renamedLink(const QString& to, const QString& made, const QString& at)
{
    ASSERT_TRUE(QFile::link(to, made));
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), QFile::encodeName(at).constData()), 0);
}

} // namespace

TEST(OwnLink, AUsersOwnLinkInAFolderOthersMayWriteIsRefusedByEveryJob)
{
    const QString smtp = qEnvironmentVariable("QUORVA_TEST_SMTP"), maildir = qEnvironmentVariable("QUORVA_TEST_MAILDIR");
    const QString printer = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    // Where document 6's row leads, and how the link got there. `followed`: the control, in a folder
    // only the user can write.
    const struct {
        const char* name;
        std::function<QString(JobSite&, const QString& privateFolder)> place;   // returns the row's folder
        bool followed;
    } rows[] = {
        {"renamed into a document's name in the shared data folder",
         [](JobSite& s, const QString& p) {
             chmodTo(s.data, 0777);
             renamedLink(p + "TR000006.TIF", s.data + "my-scan.tif", s.data + "TR000006.TIF");
             return s.data;
         },
         false},
        {"renamed into the data folder's year folder",
         [](JobSite& s, const QString& p) {
             chmodTo(s.data, 01777);   // sticky: nobody removes another's name, but anybody adds one
             renamedLink(p, s.data + "my-private", s.data + "2014");
             return s.data + "2014";
         },
         false},
        {"renamed into a listed folder",
         [](JobSite& s, const QString& p) {
             const QString archive = s.inst.path("Archive/");
             QDir().mkpath(archive);
             chmodTo(archive, 0775);
             EXPECT_TRUE(mdlCommon::AddSiteFolder(archive));
             renamedLink(p + "TR000006.TIF", archive + "my-scan.tif", archive + "TR000006.TIF");
             return archive;
         },
         false},
        {"in the user's own folder, moved whole by another user into a listed folder's place",
         [](JobSite& s, const QString& p) {
             const QString shared = s.inst.path("shared/"), archive = shared + "Archive/", mine = shared + "mine/";
             QDir().mkpath(archive);
             QDir().mkpath(mine);
             chmodTo(shared, 0777);
             chmodTo(archive, 0755);
             chmodTo(mine, 0755);   // nobody else writes in it: only its place is everybody's
             EXPECT_TRUE(mdlCommon::AddSiteFolder(archive));
             EXPECT_TRUE(QFile::link(p + "TR000006.TIF", mine + "TR000006.TIF"));
             EXPECT_TRUE(QDir().rename(archive, shared + "old"));
             EXPECT_TRUE(QDir().rename(mine, archive));
             return archive;
         },
         false},
        {"in the user's own folder, in another user's folder in a sticky one",
         [](JobSite& s, const QString& p) {
             const QString tmp = s.inst.path("tmp/"), theirs = tmp + "theirs/", box = theirs + "box/";
             QDir().mkpath(box);
             chmodTo(tmp, 01777);
             chmodTo(box, 0755);
             if (::chown(QFile::encodeName(theirs).constData(), 65534, 65534) != 0)
                 return QString();   // only the superuser gives a folder to another user here
             EXPECT_TRUE(mdlCommon::AddSiteFolder(box));
             EXPECT_TRUE(QFile::link(p + "TR000006.TIF", box + "TR000006.TIF"));
             return box;
         },
         false},
        {"in the user's own folder in a sticky folder every user may write (followed)",
         [](JobSite& s, const QString& p) {
             const QString tmp = s.inst.path("tmp/"), box = tmp + "box/";
             QDir().mkpath(box);
             chmodTo(tmp, 01777);
             chmodTo(box, 0755);
             EXPECT_TRUE(mdlCommon::AddSiteFolder(box));
             EXPECT_TRUE(QFile::link(p + "TR000006.TIF", box + "TR000006.TIF"));
             return box;
         },
         true},
        {"a folder link in the user's home to a share the user owns (followed)",
         [](JobSite& s, const QString& p) {
             const QString share = s.inst.path("srv/quorva/"), documents = s.inst.path("home/user/Documents/");
             QDir().mkpath(share);
             chmodTo(s.inst.path("srv/"), 0755);
             chmodTo(share, 0755);
             chmodTo(s.inst.path("home/user/"), 0700);
             EXPECT_TRUE(QFile::copy(p + "TR000006.TIF", share + "TR000006.TIF"));
             EXPECT_TRUE(QFile::link(share, documents.chopped(1)));
             EXPECT_TRUE(mdlCommon::AddSiteFolder(documents));
             return documents;
         },
         true},
        {"in a data folder only the user can write (followed)",
         [](JobSite& s, const QString& p) {
             chmodTo(s.data, 0755);
             renamedLink(p + "TR000006.TIF", s.data + "my-scan.tif", s.data + "TR000006.TIF");
             return s.data;
         },
         true},
    };
    for (const auto& row : rows) {
        for (const QString& job : {QString("EMAIL"), QString("PRINT"), QString("FAX"), QString("DELETE")}) {
            SCOPED_TRACE(std::string(row.name) + ", " + job.toStdString());
            if ((job == "EMAIL" && smtp.isEmpty()) || (job == "PRINT" && printer.isEmpty()))
                continue;   // that service is not running here
            if (row.followed && job != "FAX")
                continue;   // the control: one job that reads the document whole
            JobSite site;
            site.addPages(6, "H6", 1);
            // The user's own document, kept in a private folder outside the site.
            const QString privateFolder = site.inst.path("home/user/private/");
            QDir().mkpath(privateFolder);
            ASSERT_TRUE(QFile::rename(site.data + "TR000006.TIF", privateFolder + "TR000006.TIF"));
            const QByteArray bytes = Installation::readFile(privateFolder + "TR000006.TIF");
            const QString folder = row.place(site, privateFolder);
            if (folder.isEmpty())
                continue;
            site.exec("UPDATE [Images] SET [Path] = ? WHERE [Image #] = 6", {folder});
            site.setIni("Email", "EmailServer", smtp.section(':', 0, 0));
            site.setIni("Email", "ServerPort", smtp.section(':', 1));
            site.setIni("Email", "Authentication", "None");
            site.setIni("Email", "SenderAddress", "scanner@example.test");
            if (!printer.isEmpty())
                site.setIni("Info", "ServerPrinter", printer);
            const QString reference = uniqueSubject("OwnLink");
            const ProgramRun ran =
                job == "DELETE" ? RunProgram("interface/rorizu", site, {site.commandFile("delete.cmd", {"Job=DELETE", "ImgNum=6"})})
                                : site.run({site.commandFile("job.cmd", {"Job=" + job, "ImgNum=6", "Message=" + reference,
                                                                        "EmailToAddress=buyer@example.test", "ToFaxNo=555-0006"})});
            const QString status = site.ini("Interface", "Job");
            EXPECT_EQ(Installation::readFile(privateFolder + "TR000006.TIF"), bytes) << "the private file is untouched";
            if (row.followed) {
                EXPECT_TRUE(status.startsWith("OK")) << status.toStdString() << "\n" << ran.err.toStdString();
                EXPECT_EQ(site.faxes().size(), 1);
                continue;
            }
            // (EMAIL's status is the document's refusal itself; the others' begin "Error - ")
            EXPECT_TRUE(status.startsWith("Error - ") || status.endsWith("nothing was sent"))
                << status.toStdString() << "\n" << ran.err.toStdString();
            const QString said = status + "\n" + ran.err;
            EXPECT_TRUE(said.contains("symbolic link in a folder")) << said.toStdString();
            EXPECT_EQ(site.rows("SELECT COUNT(*) FROM [Images] WHERE [Image #] = 6")[0][0].toInt(), 1);
            if (job == "EMAIL") {
                EXPECT_TRUE(receivedWith(maildir, reference).isEmpty());
            }
            if (job == "FAX") {
                EXPECT_TRUE(site.faxes().isEmpty());
            }
        }
    }
}
