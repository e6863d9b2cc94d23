// The record jobs ADD, REMOVE and DELETE.

#include "common/process_state.h"
#include "interface/frm_add.h"
#include "interface/interface_state.h"
#include "tests/interface/interface_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using mdlInterface::gi;

namespace {

// Fills the process state as a command would and lets Form_Load carry the job out; the outcome is
// left in g.StatusMessage. Other command fields, such as gi.CmdMfg, are not set here and keep
// their earlier value.
void runJob(const QString& job, const QString& image, const QString& heat, const QString& part, const QString& po = {})
{
    gi.CmdJob = job;
    mdlInterface::SetCurImageNum(image);
    g.MsgHeat = heat;
    g.MsgPart = part;
    gi.CmdPO = po;
    iface::frmAdd f;
    f.Form_Load();
}

} // namespace

TEST(RecordJobs, AddGivesTheDocumentOneMoreEntryAndRemoveTakesItAway)
{
    Site site;
    site.addDocument(3, "H1", "P1");
    runJob("ADD", "3", " H2 H3", "P2 ");
    EXPECT_EQ(g.StatusMessage, "OK");
    // The filter on P1 leaves out the entry that addDocument made, so what remains is what the ADD
    // stored.
    const auto added = site.rows("SELECT [Heat #], [Part #], [P/O #] FROM [Info] WHERE [Image #] = 3 AND [Part #] <> 'P1'");
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0], (QVariantList{" H2 H3", "P2 ", " "})) << "heat and part as given; an empty P/O is one blank";

    runJob("REMOVE", "3", " H2 H3", "P2 ");
    EXPECT_EQ(g.StatusMessage, "OK");
    // The one left is the document's first entry, H1 with P1: REMOVE goes by heat and part, not by
    // the image number alone.
    EXPECT_EQ(site.rows("SELECT COUNT(*) FROM [Info] WHERE [Image #] = 3")[0][0].toInt(), 1);
    runJob("REMOVE", "3", "none", "none");
    EXPECT_EQ(g.StatusMessage, "OK") << "removing an entry that is not there";
}

TEST(RecordJobs, AddRefusesWhatItCannotStore)
{
    Site site;
    site.addDocument(3, "H1", "P1");
    // No number, text that is no number, a number without an Images row, and an entry that
    // document 3 already has. The first three share one message, the last has its own, so the text
    // is compared only for them.
    const struct { const char* image; const char* heat; } cases[] = {{"", "H9"}, {"abc", "H9"}, {"4", "H9"}, {"3", "H1"}};
    for (const auto& c : cases) {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        runJob("ADD", c.image, c.heat, "P1");
        ASSERT_EQ(boxes.seen().size(), 1) << c.image;
        EXPECT_EQ(boxes.seen()[0].title, "Can't Add");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbExclamation);
        EXPECT_EQ(g.StatusMessage, "Error - " + boxes.seen()[0].text) << c.image;
        if (QString(c.image) != "3")
            EXPECT_EQ(boxes.seen()[0].text, "Invalid Image Number");
    }
}

TEST(RecordJobs, DeleteRemovesTheRowsThenTheFiles)
{
    Site site;
    site.addDocument(8, "H1", "P1");
    site.addEntry(8, "H2", "P2");
    // The OR file of the same number has to go with the TR file. The file numbered 9 has no row
    // and must stay, which shows that files are chosen by number and not by folder.
    site.inst.writeFile("DATA/OR000008.TIF", "original");
    site.inst.writeFile("DATA/TR000009.TIF", "another");
    runJob("DELETE", "8", "", "");
    EXPECT_EQ(g.StatusMessage, "OK");
    EXPECT_FALSE(QFile::exists(site.data + "TR000008.TIF"));
    EXPECT_FALSE(QFile::exists(site.data + "OR000008.TIF"));
    EXPECT_TRUE(QFile::exists(site.data + "TR000009.TIF"));
    EXPECT_EQ(site.rows("SELECT COUNT(*) FROM [Info] WHERE [Image #] = 8")[0][0].toInt(), 0);
    EXPECT_EQ(site.rows("SELECT COUNT(*) FROM [Images] WHERE [Image #] = 8")[0][0].toInt(), 0);

    runJob("DELETE", "77", "", "");
    EXPECT_EQ(g.StatusMessage, "OK") << "a number without an Images row deletes nothing";
}

TEST(RecordJobs, AFileThatCannotBeDeletedIsReported)
{
    Site site;
    site.addDocument(4, "H1", "P1");
    // Only the OR name is blocked, by a folder that is not empty. The TR file could be deleted, so
    // finding it afterwards shows that one blocked file keeps the other and the rows as well.
    QDir().mkpath(site.data + "OR000004.TIF/inside");   // stands in for a file that stays
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    runJob("DELETE", "4", "", "");
    // the reason is said (on standard error when nobody watches), and after the status's words
    EXPECT_TRUE(g.StatusMessage.startsWith("Error - Can't Delete: ") && g.StatusMessage.endsWith("OR000004.TIF' is a folder."))
        << g.StatusMessage.toStdString();
    EXPECT_TRUE(boxes.onlyText().contains("cannot be deleted now: '" + site.data + "OR000004.TIF' is a folder."))
        << boxes.onlyText().toStdString();
    // nothing is deleted: the rows keep their file
    EXPECT_TRUE(QFile::exists(site.data + "TR000004.TIF"));
    EXPECT_EQ(site.rows("SELECT COUNT(*) FROM [Images] WHERE [Image #] = 4")[0][0].toInt(), 1);
}
