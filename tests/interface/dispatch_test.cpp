// The start-up window's dispatch to the job windows that other parts of the program bring,
// driven through the table they fill (here with windows that only record what they see).

#include "common/process_state.h"
#include "common/settings_file.h"
#include "interface/command.h"
#include "interface/frm_main.h"
#include "interface/interface_state.h"
#include "interface/job_windows.h"
#include "tests/interface/interface_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using mdlInterface::gi;

namespace {

// One window call as it looked at that moment. The fields are copies, since gi and g are shared
// globals that change from one document to the next. The defaulted comparison covers all three, so
// comparing lists checks order, path and recipient together.
struct Seen {
    QString image, path, recipient;
    bool operator==(const Seen&) const = default;
};

// Fills the window table for one case and empties it afterwards. Like the job windows, each
// sets the status "OK".
struct Windows {
    QList<Seen> seen;
    Windows()
    {
        // The table is global and these functions capture this, so the object has to stay in place
        // and alive for as long as Form_Load may call them.
        auto& w = iface::jobWindows();
        w.frmPrint = [this] { seen.append({gi.CurImageNum, g.CurImagePath, {}}); g.StatusMessage = "OK"; };
        w.frmFax = [this] { seen.append({gi.CurImageNum, g.CurImagePath, gi.CmdToFaxNo}); g.StatusMessage = "OK"; };
        w.frmEmail = [this] { seen.append({gi.CurImageNum, g.CurImagePath, gi.CmdEmailToAddress}); g.StatusMessage = "OK"; };
    }
    // Puts an empty table back so that no function with a dangling this is left for the next test,
    // even when a failed ASSERT leaves the test early.
    ~Windows() { iface::jobWindows() = iface::JobWindows{}; }
};

// Three documents of heat H1, newest first 3, 2, 1.
void threeDocuments(Site& site)
{
    // Numbers and dates rise together and the heat is shared, so a search for H1 finds all three
    // and newest first means 3, 2, 1.
    site.addDocument(1, "H1", "P1", " ", QDate(2014, 1, 1));
    site.addDocument(2, "H1", "P2", " ", QDate(2014, 1, 2));
    site.addDocument(3, "H1", "P3", " ", QDate(2014, 1, 3));
}

// Reads the answer from the [Return] section of the command file itself; a key that was not
// written reads as empty, which the scan test relies on.
QString reply(const QString& file, const QString& key) { return mdlCommon::GetIni(file, "Return", key); }

} // namespace

TEST(JobDispatch, FaxQueuesAllButTheLastDocument)
{
    Site site;
    threeDocuments(site);
    Windows windows;
    const QString file = site.inst.writeFile("fax.cmd", "Job=FAX\r\nHeat=H1\r\nToFaxNo=555-1234\r\n");
    mdlInterface::SetCommandLine(file);
    iface::frmMain start;
    start.Form_Load();
    EXPECT_TRUE(start.unloaded());
    // The fax number reaches only the window of the last document: 3 and 2 see an empty recipient,
    // 1 sees 555-1234.
    EXPECT_EQ(windows.seen, (QList<Seen>{{"3", site.data + "TR000003.TIF", ""},
                                         {"2", site.data + "TR000002.TIF", ""},
                                         {"1", site.data + "TR000001.TIF", "555-1234"}}));
    EXPECT_EQ(reply(file, "ExitStatus"), "OK");
    EXPECT_EQ(site.ini("Interface", "Job"), "OK");
}

TEST(JobDispatch, PrintReportsTheLastDocumentThatWasNotFound)
{
    Site site;
    threeDocuments(site);
    // The row stays while its file goes. Being the middle one of 3, 2, 1, the failure is followed
    // by a document that succeeds, so the final reply shows that a later OK does not replace it.
    QFile::remove(site.data + "TR000002.TIF");
    Windows windows;
    const QString file = site.inst.writeFile("print.cmd", "Job=print\r\nHeat=H1\r\n");
    mdlInterface::SetCommandLine(file);
    ScriptedPrompter boxes;
    // The answer must be queued before Form_Load, because the box comes up inside that call.
    boxes.queue(ui::vbOK);
    iface::frmMain start;
    start.Form_Load();
    EXPECT_EQ(boxes.onlyText(), "Image file not on disk");
    // An ASSERT, because the next check indexes the list.
    ASSERT_EQ(windows.seen.size(), 3) << "every document's window runs";
    // Index 1 is document 2, the one without a file: its window still runs, but with -1 as the
    // image number.
    EXPECT_EQ(windows.seen[1].image, "-1");
    EXPECT_EQ(reply(file, "ExitStatus"), "Image file not on disk");
}

TEST(JobDispatch, EmailLetsTheMailClientShowItself)
{
    Site site;
    site.addDocument(4, "H1", "P1");
    Windows windows;
    mdlInterface::SetCommandLine(site.inst.writeFile("mail.cmd", "Job=EMAIL\r\nImgNum=4\r\nEmailToAddress=a@x.test\r\n"));
    iface::frmMain start;
    start.Form_Load();
    EXPECT_TRUE(gi.EmailInteractive);
    EXPECT_EQ(windows.seen, (QList<Seen>{{"4", site.data + "TR000004.TIF", "a@x.test"}}));
}

TEST(JobDispatch, ViewWarnsOfSeveralDocumentsAndStaysOpen)
{
    Site site;
    site.addDocument(1, "H1", "P1", " ", QDate(2014, 1, 1));
    site.addDocument(2, "H1", "P2", " ", QDate(2014, 1, 2));
    QString viewed;
    // Returning true tells the start window that a viewer is open, so it stays loaded. The
    // function refers to locals of this test, hence the reset of the table right after Form_Load.
    iface::jobWindows().frmView = [&](iface::frmMain&) {
        viewed = g.CurImagePath;
        return true;
    };
    const QString file = site.inst.writeFile("view.cmd", "Job=VIEW\r\nHeat=H1\r\n");
    mdlInterface::SetCommandLine(file);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    iface::frmMain start;
    start.Form_Load();
    iface::jobWindows() = {};
    EXPECT_EQ(boxes.onlyText(), "There were 2 MTR's that fit this criteria.\rOnly the first one will be displayed");
    EXPECT_EQ(boxes.seen()[0].title, "Multiple MTR's found");
    // Document 2 has the later date, so it is the first of the two.
    EXPECT_EQ(viewed, site.data + "TR000002.TIF");
    EXPECT_FALSE(start.unloaded()) << "the viewer ends the run";
    start.Unload();
    EXPECT_EQ(reply(file, "ExitStatus"), "OK");
}

TEST(JobDispatch, RescanNeedsAValidImageNumber)
{
    Site site;
    bool opened = false;
    // Records the call and also returns true, so a window opened by mistake would fail both the
    // opened and the unloaded check.
    iface::jobWindows().frmRescn = [&](iface::frmMain&) { return opened = true; };
    mdlInterface::SetCommandLine("\"XY\"JRESCN");
    iface::frmMain start;
    start.Form_Load();
    iface::jobWindows() = {};
    EXPECT_FALSE(opened);
    EXPECT_TRUE(start.unloaded());
    EXPECT_EQ(site.ini("Interface", "Job"), "Must have valid image number to rescan");
}

TEST(JobDispatch, TheScanWindowsImageNumberIsTheOnlyReply)
{
    Site site;
    // A value the program would not set, so that the empty string expected below proves the window
    // ran and saw a cleared number.
    QString imageAtOpen = "unset";
    iface::jobWindows().frmScan = [&](iface::frmMain& start) {
        imageAtOpen = gi.CurImageNum;
        g.StatusMessage = "OK";
        // The value comes first, then the key it is stored under in the reply.
        start.SendMessage("77", "ImgNum");
        start.Unload();
    };
    // ImgNum=5 is given on purpose: the scan window must not see it, and the reply must carry 77
    // instead.
    const QString file = site.inst.writeFile("scan.cmd", "Job=SCAN\r\nImgNum=5\r\n");
    mdlInterface::SetCommandLine(file);
    iface::frmMain start;
    start.Form_Load();
    iface::jobWindows() = {};
    EXPECT_EQ(imageAtOpen, "");
    EXPECT_EQ(reply(file, "ImgNum"), "77");
    // The number sent by the window takes the place of the exit status in the command file, while
    // the site's own status still becomes OK.
    EXPECT_EQ(reply(file, "ExitStatus"), "") << "Respond or not";
    EXPECT_EQ(site.ini("Interface", "Job"), "OK");
}

TEST(JobDispatch, ACommandThatCannotBeDecodedRunsNoJob)
{
    const struct {
        const char* what;
        // Built per case from its site, since the unreadable file has to be made there. The first
        // case ignores the site: its 40000 is above 32767, the largest signed 16-bit number.
        std::function<QString(Site&)> commandLine;
        const char* procedure;
    } cases[] = {
        {"Copies beyond 16 bits", [](Site&) { return QString("\"XY\"JPRINT\"I5\"W40000"); }, "GetCommand"},
        {"a command file that cannot be read", [](Site& site) { return UnreadableFile(site); }, "BuildCommand"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        site.addDocument(5, "H1", "P1");
        // A valid print command for a document that exists. If a failed decode fell back on it, a
        // print window would run and be recorded.
        site.inst.writeFile("quorva.INP", "\"JPRINT\"I5\"ZY\r\n");   // the last run's command
        const QString commandLine = c.commandLine(site);
        // GTEST_SKIP returns from the whole test, not just from this round, so a case that may
        // skip has to stay at the end of the table.
        if (commandLine.isEmpty())
            GTEST_SKIP() << "no file here that this user cannot read";   // the last case
        Windows windows;
        mdlInterface::SetCommandLine(commandLine);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        iface::frmMain start;
        start.Form_Load();
        EXPECT_TRUE(boxes.onlyText().contains(QString("Procedure: ") + c.procedure)) << boxes.onlyText().toStdString();
        EXPECT_TRUE(windows.seen.isEmpty()) << "no print job";
        EXPECT_TRUE(start.unloaded());
        const QString status = site.ini("Interface", "Job");
        // Either form counts as a failure status: the bare word or the word followed by a reason.
        EXPECT_TRUE(status == "Error" || status.startsWith("Error - ")) << status.toStdString();
    }
}

TEST(JobDispatch, AViewerOrRescanWindowThatCannotBeMadeEndsTheRunWithItsFailure)
{
    for (const QByteArray job : {"VIEW", "RESCN"}) {
        SCOPED_TRACE(job.toStdString());
        Site site;
        // The document exists, so the run gets as far as asking for the window and fails only
        // there.
        site.addDocument(5, "H1", "P1");
        // as the frame's jobs answer when their window could not be made
        const auto noWindow = [](iface::frmMain&) {
            // The status is set before false is returned; the start window then unloads and
            // reports this text both in the site's status and in the command file.
            g.StatusMessage = "Error - Can't open the window";
            return false;
        };
        // Both slots get the same function, so each job meets the same failure through its own
        // entry.
        iface::jobWindows().frmView = noWindow;
        iface::jobWindows().frmRescn = noWindow;
        const QString file = site.inst.writeFile("job.cmd", "Job=" + job + "\r\nImgNum=5\r\n");
        mdlInterface::SetCommandLine(file);
        iface::frmMain start;
        start.Form_Load();
        iface::jobWindows() = {};
        EXPECT_TRUE(start.unloaded()) << "no run waits without a window";
        EXPECT_EQ(site.ini("Interface", "Job"), "Error - Can't open the window");
        EXPECT_EQ(reply(file, "ExitStatus"), "Error - Can't open the window");
    }
}
