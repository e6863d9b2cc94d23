// A document row that names a folder the site keeps no documents in (any database user may write
// one): every job refuses it and names the folder, and sends, prints, faxes and removes nothing,
// whatever way the row leads out of the site.

#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/site_folders.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/records.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

namespace {

std::string all(const ProgramRun& run) { return run.err.toStdString(); }

// How a refusal of image `image` in `folder` begins.
QString ForeignFolderStart(const QString& folder, qint32 image)
{
    return "The folder " + folder + " of image " + QString::number(image) + " is not a folder this site keeps documents in";
}

// A private folder of the user who runs the jobs, outside the site, holding a document file of
// the number that a forged row points at.
struct PrivateFolder {
    explicit PrivateFolder(const Site& site, qint32 image = 6)
        : folder(site.inst.path("home/victim/private/")), name(QString("TR%1.TIF").arg(image, 6, 10, QChar('0')))
    {
        QDir().mkpath(folder);
        // A document the user keeps, as sound as the site's own.
        if (!QFile::copy(site.data + name, file()))
            site.inst.writeFile("home/victim/private/" + name, "the user's own file");
        QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
        bytes = Installation::readFile(file());
    }
    QString file() const { return folder + name; }
    QString folder, name;
    QByteArray bytes;
};

} // namespace

TEST(ForeignFolder, NoJobSendsOrRemovesAFileOfAFolderOutsideTheSite)
{
    const QString smtp = qEnvironmentVariable("QUORVA_TEST_SMTP"), maildir = qEnvironmentVariable("QUORVA_TEST_MAILDIR");
    const QString printer = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    // How a row leads out of the site: the folder itself, a ".." from the data folder, a link in
    // the data folder to the private one, no folder at all, a name that only looks like the data
    // folder's.
    const struct {
        const char* name;
        std::function<QString(const Site&, const PrivateFolder&)> path;
        const char* shown;   // what the refusal names
    } rows[] = {
        {"the private folder", [](const Site&, const PrivateFolder& p) { return p.folder; }, "home/victim/private/"},
        {"up from the data folder", [](const Site& s, const PrivateFolder&) { return s.data + "../home/victim/private"; },
         "DATA/../home/victim/private"},
        {"a link in the data folder",
         [](const Site& s, const PrivateFolder& p) {
             QFile::link(p.folder, s.data + "elsewhere");
             return s.data + "elsewhere/";
         },
         "DATA/elsewhere/"},
        {"a blank folder", [](const Site&, const PrivateFolder&) { return QString(" "); }, "(none)"},
        // A backslash after the data folder's name: its files are "DATA\TR....TIF" in the
        // folder above it (here the user's own link to the private file).
        {"a backslash after the data folder",
         [](const Site& s, const PrivateFolder& p) {
             const QString folder = s.data.chopped(1) + "\\";
             QFile::link(p.file(), folder + p.name);
             return folder;
         },
         "DATA\\"},
    };
    const QStringList jobs{"EMAIL", "PRINT", "FAX", "DELETE"};
    for (const auto& row : rows) {
        for (const QString& job : jobs) {
            SCOPED_TRACE(std::string(row.name) + ", " + job.toStdString());
            if ((job == "EMAIL" && smtp.isEmpty()) || (job == "PRINT" && printer.isEmpty()))
                continue;   // that service is not running here
            JobSite site;
            site.addPages(6, "H6", 1);
            const PrivateFolder victim(site);
            QFile::remove(site.data + "TR000006.TIF");
            // A site that lists its folders already: the data folder alone.
            ASSERT_TRUE(mdlCommon::PutIni(g.ServerIniFile, "Document Folders", "Data", site.data));
            const QString path = row.path(site, victim);
            site.exec("UPDATE [Images] SET [Path] = ? WHERE [Image #] = 6", {path});
            site.setIni("Email", "EmailServer", smtp.section(':', 0, 0));
            site.setIni("Email", "ServerPort", smtp.section(':', 1));
            site.setIni("Email", "Authentication", "None");
            site.setIni("Email", "SenderAddress", "scanner@example.test");
            std::unique_ptr<PrintWatch> watch;
            if (!printer.isEmpty()) {
                watch = std::make_unique<PrintWatch>(printer, qEnvironmentVariable("QUORVA_TEST_PDF_OUT"));
                site.setIni("Info", "ServerPrinter", printer);
            }
            const QString reference = uniqueSubject("Foreign");
            ProgramRun ran;
            if (job == "DELETE") {
                ran = RunProgram("interface/rorizu", site, {site.commandFile("delete.cmd", {"Job=DELETE", "ImgNum=6"})});
            } else {
                ran = site.run({site.commandFile("job.cmd", {"Job=" + job, "ImgNum=6", "Message=" + reference,
                                                            "EmailToAddress=buyer@example.test", "ToFaxNo=555-0006"})});
            }
            const QString status = site.ini("Interface", "Job");
            EXPECT_TRUE(status.startsWith("Error - ")) << status.toStdString() << "\n" << all(ran);
            EXPECT_TRUE(status.contains("is not a folder this site keeps documents in")) << status.toStdString();
            EXPECT_TRUE(status.contains(site.inst.path(row.shown)) || (path.trimmed().isEmpty() && status.contains(row.shown)))
                << status.toStdString();
            EXPECT_EQ(Installation::readFile(victim.file()), victim.bytes) << "the private file is untouched";
            EXPECT_EQ(site.rows("SELECT COUNT(*) FROM [Images] WHERE [Image #] = 6")[0][0].toInt(), 1);
            if (job == "EMAIL")
                EXPECT_TRUE(receivedWith(maildir, reference).isEmpty());
            if (job == "FAX")
                EXPECT_TRUE(site.faxes().isEmpty());
            if (watch)
                EXPECT_EQ(watch->submitted({"Cover Sheet " + reference, "Missing Test Report " + reference}), QStringList());
        }
    }
}

// A site kept before its folders were listed gets the list from its user at the main program's
// start: each folder its rows name, with its documents counted, listed only on Yes. A row any
// database user pointed at a private folder is no folder of the site before that start, nor after
// an unattended start or job (which list nothing), nor after the user said No to it; EMAIL and
// DELETE refuse it and say how a folder is listed. An import that lists its own folder first does
// not end the question.
TEST(ForeignFolder, ASiteWithoutAListListsOnlyTheFoldersItsUserConfirms)
{
    const QString smtp = qEnvironmentVariable("QUORVA_TEST_SMTP"), maildir = qEnvironmentVariable("QUORVA_TEST_MAILDIR");
    JobSite site;
    const QString old = site.inst.path("Old Place/");
    site.addDocument(1, "H1", "P1");
    site.addDocument(2, "H2", "P2", " ", QDate(2014, 5, 1), old, false);
    site.addDocument(4, "H4", "P4", " ", QDate(2014, 5, 1), old, false);
    site.addDocument(3, "H3", "P3", " ", QDate(2014, 5, 1), site.inst.path("Later"), false);
    const PrivateFolder victim(site, 3);
    site.exec("UPDATE [Images] SET [Path] = ? WHERE [Image #] = 3", {victim.folder});
    site.setIni("Email", "EmailServer", smtp.section(':', 0, 0));
    site.setIni("Email", "ServerPort", smtp.section(':', 1));
    site.setIni("Email", "Authentication", "None");
    site.setIni("Email", "SenderAddress", "scanner@example.test");
    const auto listed = [] { return QString::fromLatin1(Installation::readFile(g.ServerIniFile)); };
    // Every job on the private file is refused, names the folder and says how a folder is listed.
    const auto jobsRefuse = [&](const char* how) {
        for (const QString& job : {QString("EMAIL"), QString("DELETE")}) {
            SCOPED_TRACE(job.toStdString());
            if (job == "EMAIL" && smtp.isEmpty())
                continue;   // no SMTP sink here
            const QString reference = uniqueSubject("Unlisted");
            const ProgramRun ran = job == "DELETE"
                                       ? RunProgram("interface/rorizu", site, {site.commandFile("delete.cmd", {"Job=DELETE", "ImgNum=3"})})
                                       : site.run({site.commandFile("job.cmd", {"Job=EMAIL", "ImgNum=3", "Message=" + reference,
                                                                                "EmailToAddress=buyer@example.test"})});
            const QString status = site.ini("Interface", "Job");
            EXPECT_TRUE(status.contains(ForeignFolderStart(victim.folder, 3))) << status.toStdString() << "\n" << all(ran);
            EXPECT_TRUE(status.contains(how)) << status.toStdString();
            EXPECT_FALSE(ran.err.contains("Confirm Document Folders")) << "no unattended program asks: " << all(ran);
            EXPECT_EQ(Installation::readFile(victim.file()), victim.bytes) << "the private file is untouched";
            EXPECT_EQ(site.rows("SELECT COUNT(*) FROM [Images] WHERE [Image #] = 3")[0][0].toInt(), 1);
            if (job == "EMAIL") {
                EXPECT_TRUE(receivedWith(maildir, reference).isEmpty());
            }
        }
    };
    mdlDataAccess::ImageRec row;
    EXPECT_EQ(mdlDataAccess::FindImage(2, row, false), mdlDataAccess::ImageFound::ForeignFolder) << "not listed yet";

    // An unattended start answers every box with its default: nothing is listed.
    {
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        mdlDataAccess::ConfirmSiteFolders();
        mdlDataAccess::CloseConnection();
        ASSERT_EQ(boxes.seen().size(), 1) << "the first folder's question, cancelled";
        EXPECT_FALSE(listed().contains("[Document Folders]")) << listed().toStdString();
    }
    jobsRefuse("start Quorva on a workstation and confirm the folders it shows");
    EXPECT_FALSE(listed().contains("[Document Folders]")) << "no job lists a folder: " << listed().toStdString();

    // An import lists its own folder before the user was asked: the rows' folders are still asked for.
    const QString scans = site.inst.path("Scans/");
    QDir().mkpath(scans);
    ASSERT_TRUE(mdlCommon::AddSiteFolder(scans));
    EXPECT_TRUE(listed().contains(scans)) << listed().toStdString();
    EXPECT_EQ(mdlDataAccess::FindImage(2, row, false), mdlDataAccess::ImageFound::ForeignFolder);
    EXPECT_TRUE(mdlCommon::ForeignFolderText(2, old).contains("start Quorva on a workstation and confirm the folders it shows"));
    const QString storedFirst = listed();
    jobsRefuse("start Quorva on a workstation and confirm the folders it shows");
    EXPECT_EQ(listed(), storedFirst) << "the jobs neither list nor end the question";

    // The user's start: each folder shown with its documents; the old one listed, the private one not.
    {
        class Answers : public ScriptedPrompter {
        public:
            explicit Answers(QString yes) : m_yes(std::move(yes)) {}
            int message(const ui::Box& box) override
            {
                ScriptedPrompter::message(box);
                return box.text.contains("\r\r    " + m_yes + "\r\r") ? ui::vbYes : ui::vbNo;
            }

        private:
            QString m_yes;
        } boxes(old);
        boxes.allowDefaults();
        mdlDataAccess::ConfirmSiteFolders();
        mdlDataAccess::CloseConnection();
        ASSERT_EQ(boxes.seen().size(), 2);
        const QString both = boxes.seen()[0].text + "\n" + boxes.seen()[1].text;
        EXPECT_TRUE(both.contains(old + "\r\rfor 2 documents (folder ")) << both.toStdString();
        EXPECT_TRUE(both.contains(victim.folder + "\r\rfor 1 document (folder ")) << both.toStdString();
        EXPECT_TRUE(both.contains("(folder 1 of 2)") && both.contains("(folder 2 of 2)")) << both.toStdString();
        EXPECT_EQ(boxes.seen()[1].defaultAnswer(), ui::vbCancel);
    }
    EXPECT_TRUE(listed().contains("[Document Folders]")) << listed().toStdString();
    EXPECT_TRUE(listed().contains(old)) << listed().toStdString();
    EXPECT_FALSE(listed().contains(victim.folder)) << listed().toStdString();
    EXPECT_EQ(mdlDataAccess::FindImage(1, row, false), mdlDataAccess::ImageFound::Row);
    EXPECT_EQ(mdlDataAccess::FindImage(2, row, false), mdlDataAccess::ImageFound::Row);
    EXPECT_EQ(mdlDataAccess::FindImage(3, row, false), mdlDataAccess::ImageFound::ForeignFolder);
    jobsRefuse("a folder the site keeps documents in is listed there as Name=folder");
    EXPECT_TRUE(listed().contains(scans)) << listed().toStdString();
    // Asked once: the next start asks nothing.
    ScriptedPrompter none;
    mdlDataAccess::ConfirmSiteFolders();
    mdlDataAccess::CloseConnection();
    EXPECT_TRUE(none.seen().isEmpty());
}

// Whether a start asks for the folders the rows name, by what made the server settings' list: a
// site kept from before the list, and one whose list a store made before its user was asked, are
// asked until the user answers; a list an older Quorva made (no mark) or one the user confirmed is
// not asked for again. A start that asks nothing, or is cancelled, changes no setting.
TEST(ForeignFolder, AStartAsksForTheRowsFoldersOnlyWhileNoUserConfirmedThem)
{
    const QString toConfirm = "start Quorva on a workstation and confirm the folders it shows";
    const QString confirmed = "a folder the site keeps documents in is listed there as Name=folder";
    const struct {
        const char* name;
        std::function<void(const Site&)> make;
        bool asked;
    } cases[] = {
        {"no list: a site kept from before it", [](const Site&) {}, true},
        {"a list an older Quorva made, without the mark",
         [](const Site& s) { ASSERT_TRUE(mdlCommon::PutIni(g.ServerIniFile, mdlCommon::kSiteFoldersSection, "Data", s.data)); },
         false},
        {"a list a store made before anyone was asked",
         [](const Site& s) {
             QDir().mkpath(s.inst.path("Scans/"));
             ASSERT_TRUE(mdlCommon::AddSiteFolder(s.inst.path("Scans/")));
         },
         true},
        {"a list its user confirmed at a start",
         [](const Site& s) {
             ASSERT_TRUE(mdlCommon::PutIni(g.ServerIniFile, mdlCommon::kSiteFoldersSection, "Data", s.data));
             ASSERT_TRUE(mdlCommon::PutIni(g.ServerIniFile, "Info", mdlCommon::kSiteFoldersToConfirmKey, "False"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobSite site;
        const QString old = site.inst.path("Old Place/");
        site.addDocument(1, "H1", "P1");
        site.addDocument(2, "H2", "P2", " ", QDate(2014, 5, 1), old, false);
        c.make(site);
        const QByteArray before = Installation::readFile(g.ServerIniFile);
        {
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            mdlDataAccess::ConfirmSiteFolders();
            mdlDataAccess::CloseConnection();
            ASSERT_EQ(boxes.seen().size(), c.asked ? 1 : 0);
            if (c.asked)
                EXPECT_TRUE(boxes.seen()[0].text.contains(old + "\r\rfor 1 document (folder 1 of 1)")) << boxes.seen()[0].text.toStdString();
        }
        EXPECT_EQ(Installation::readFile(g.ServerIniFile), before);
        mdlDataAccess::ImageRec row;
        EXPECT_EQ(mdlDataAccess::FindImage(2, row, false), mdlDataAccess::ImageFound::ForeignFolder);
        EXPECT_TRUE(mdlCommon::ForeignFolderText(2, old).contains(c.asked ? toConfirm : confirmed));
        if (!c.asked)
            continue;
        // Yes at the next start ends the question.
        {
            ScriptedPrompter boxes;
            boxes.queue(ui::vbYes);
            mdlDataAccess::ConfirmSiteFolders();
            mdlDataAccess::CloseConnection();
            EXPECT_EQ(boxes.seen().size(), 1);
        }
        EXPECT_EQ(mdlDataAccess::FindImage(2, row, false), mdlDataAccess::ImageFound::Row);
        EXPECT_FALSE(mdlCommon::IsTrue(mdlCommon::GetIni(g.ServerIniFile, "Info", mdlCommon::kSiteFoldersToConfirmKey)));
        ScriptedPrompter none;
        mdlDataAccess::ConfirmSiteFolders();
        mdlDataAccess::CloseConnection();
        EXPECT_TRUE(none.seen().isEmpty());
    }
}
