// Where the document of an interface job lies: GetImage and its working copy.

#include "common/files.h"
#include "common/process_state.h"
#include "interface/document_location.h"
#include "interface/interface_state.h"
#include "platform/sys/work_files.h"
#include "tests/interface/interface_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <gtest/gtest.h>

using mdlInterface::gi;

// The working copy is this run's own work file: a file of the document's name in the temporary
// folder (a user's, another run's copy) is neither deleted nor overwritten, and the run's previous
// copy goes with the next one.
TEST(DocumentLocation, AFoundDocumentGetsAWorkingCopyOfItsOwn)
{
    Site site;
    site.addDocument(123, "H1", "P1");
    site.addDocument(124, "H1", "P1");
    site.inst.writeFile("TEMP/TR000123.TIF", "a user's file");
    mdlInterface::SetCurImageNum("123");
    mdlCommon::GetImage(true, false);
    EXPECT_EQ(gi.CurImageNum, "123");
    EXPECT_EQ(g.CurImagePath, site.data + "TR000123.TIF");
    const QString first = g.CurTempPath;
    EXPECT_EQ(QFileInfo(first).absolutePath(), site.temp);
    EXPECT_EQ(sys::workFileMadeFor(QFileInfo(first).fileName()), "TR000123.TIF");
    EXPECT_EQ(Installation::readFile(first), "document 123");
    EXPECT_EQ(Installation::readFile(site.temp + "/TR000123.TIF"), "a user's file");
    EXPECT_EQ(site.ini("Info", "Last Image"), "TR000123.TIF");
    EXPECT_EQ(site.ini("Info", "ImageDir"), site.data);
    EXPECT_EQ(gi.JobMessage, "");

    mdlInterface::SetCurImageNum("124");
    mdlCommon::GetImage(true, false);
    EXPECT_EQ(Installation::readFile(g.CurTempPath), "document 124");
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(Installation::readFile(site.temp + "/TR000123.TIF"), "a user's file");
}

// Only a PRINT reads the working copy (it prints the document as the job took it): the viewer,
// FAX and EMAIL read the stored document itself, and a copy of a large one would fill the
// temporary folder first.
TEST(DocumentLocation, OnlyAPrintTakesAWorkingCopy)
{
    Site site;
    site.addDocument(123, "H1", "P1");
    for (const char* job : {"VIEW", "FAX", "EMAIL", "PRINT"}) {
        SCOPED_TRACE(job);
        const bool copied = job == std::string("PRINT");
        gi.CmdJob = job;
        mdlInterface::SetCurImageNum("123");
        mdlCommon::GetImage(true, false);
        EXPECT_EQ(gi.CurImageNum, "123");
        EXPECT_EQ(QDir(site.temp).entryList(QDir::Files | QDir::Hidden).size(), copied ? 1 : 0);
        EXPECT_EQ(g.CurTempPath == g.CurImagePath, !copied) << g.CurTempPath.toStdString();
        EXPECT_EQ(Installation::readFile(g.CurTempPath), "document 123");
    }
    mdlCommon::RemoveWorkingCopy();
    gi.CmdJob.clear();
}

TEST(DocumentLocation, ADataFolderThatIsAlsoTheTemporaryFolderKeepsItsDocument)
{
    // The first run's defaults make both folders one; spelled another way, the working copy is
    // still the document itself and is never deleted to make room for itself.
    Site site;
    site.addDocument(123, "H1", "P1");
    g.TempDir = site.data + ".";
    mdlInterface::SetCurImageNum("123");
    mdlCommon::GetImage(true, false);
    EXPECT_EQ(gi.CurImageNum, "123");
    EXPECT_EQ(Installation::readFile(site.data + "TR000123.TIF"), "document 123");
}

TEST(DocumentLocation, NoImageNumberIsNoDocument)
{
    for (const char* number : {"", "0"}) {
        Site site;
        g.CurTempPath = "kept";
        gi.JobMessage = "earlier";
        g.CurImagePath = "old";
        mdlInterface::SetCurImageNum(number);
        mdlCommon::GetImage(true, false);
        EXPECT_EQ(g.CurImagePath, "") << number;
        EXPECT_EQ(g.CurTempPath, "kept") << number;
        EXPECT_EQ(gi.JobMessage, "earlier") << number;
        EXPECT_EQ(gi.CurImageNum, number);
    }
}

TEST(DocumentLocation, FailuresLeaveNoDocumentAndSayWhy)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    QFile::remove(site.data + "TR000005.TIF");   // gone from its own (unlabelled) volume
    const struct { const char* number; const char* message; const char* path; } cases[] = {
        {"42", "Image number '42' not in data base", "42"},
        {"5", "Image file not on disk", nullptr},
    };
    for (const auto& c : cases) {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        mdlInterface::SetCurImageNum(c.number);
        mdlCommon::GetImage(true, false);
        EXPECT_EQ(gi.CurImageNum, "-1") << c.number;
        EXPECT_EQ(g.CurImageNum, -1) << c.number;
        EXPECT_EQ(gi.JobMessage, c.message);
        if (c.path)
            EXPECT_EQ(g.CurImagePath, c.path);
        EXPECT_EQ(boxes.onlyText(), c.message);
        EXPECT_EQ(boxes.seen()[0].style, ui::vbOKOnly);
    }
    // showMsg false: no box
    ScriptedPrompter none;
    mdlInterface::SetCurImageNum("42");
    mdlCommon::GetImage(false, false);
    EXPECT_EQ(gi.CurImageNum, "-1");
}

TEST(DocumentLocation, AnUnexpectedFailureOutputsNoEarlierDocument)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    mdlInterface::SetCurImageNum("5");
    mdlCommon::GetImage(true, false);
    ASSERT_EQ(g.CurImagePath, site.data + "TR000005.TIF");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    mdlInterface::SetCurImageNum("99999999999");   // beyond 32 bits
    mdlCommon::GetImage(true, false);
    EXPECT_TRUE(boxes.onlyText().contains("Procedure: GetImage")) << boxes.onlyText().toStdString();
    EXPECT_EQ(gi.CurImageNum, "-1");
    EXPECT_EQ(g.CurImagePath, "");
    EXPECT_TRUE(gi.JobMessage.startsWith("Error - ")) << gi.JobMessage.toStdString();
}

namespace {

// Answers the volume question: the first time with `first`, putting the file back before it
// answers when asked to.
class VolumeOperator : public ScriptedPrompter {
public:
    QString restore;
    int message(const ui::Box& box) override
    {
        const int answer = ScriptedPrompter::message(box);
        if (!restore.isEmpty() && answer == ui::vbOK) {
            QFile f(restore);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("back");
        }
        return answer;
    }
};

} // namespace

TEST(DocumentLocation, AFileOnAnotherVolumeIsAskedFor)
{
    Site site;
    site.addDocument(6, "H1", "P1");
    site.exec("UPDATE [Images] SET [Volume ID] = ? WHERE [Image #] = ?", {"ARCHIVE2 ", 6});
    const QString file = site.data + "TR000006.TIF";
    QFile::remove(file);
    {
        VolumeOperator op;
        op.queue(ui::vbCancel);
        mdlInterface::SetCurImageNum("6");
        mdlCommon::GetImage(false, false);
        ASSERT_EQ(op.seen().size(), 1);
        EXPECT_EQ(op.seen()[0].text.toStdString(),
                  ("The current volume in drive " + file.left(2) + " is '" + mdlCommon::GetVolumeName(file)
                   + "'\rIt should be 'ARCHIVE2'\rSelect 'OK' to retry or 'Cancel' to abort").toStdString());
        EXPECT_EQ(op.seen()[0].style, ui::vbCritical | ui::vbOKCancel);
        EXPECT_EQ(gi.JobMessage, "Volume ID doesn't match");
        EXPECT_EQ(gi.CurImageNum, "-1");
    }
    {
        gi.JobMessage.clear();
        VolumeOperator op;
        op.restore = file;
        op.queue(ui::vbOK);
        mdlInterface::SetCurImageNum("6");
        mdlCommon::GetImage(true, false);
        EXPECT_EQ(op.seen().size(), 1);
        EXPECT_EQ(gi.CurImageNum, "6");
        EXPECT_EQ(gi.JobMessage, "") << "a retry that finds the file is no failure";
        EXPECT_EQ(Installation::readFile(g.CurTempPath), "back");
    }
}
