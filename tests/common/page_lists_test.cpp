/*
 * Tests page lists given as text, the queue string of file and page-list pairs, the deletion of
 * temporary files, and the trace lines routines write on entry. CheckPages turns a list into page
 * flags. AddFileAndMessage appends the current document to the queue and its header values to a
 * parallel message string, and BuildFileList takes the paths back out of the queue. The current
 * document, header values and temporary folder come from the shared g, so the order of assignments
 * and calls within a test matters.
 */
#include "common/dates.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/messages.h"
#include "common/page_lists.h"
#include "common/process_state.h"
#include "common/text_routines.h"
#include "common/trace.h"
#include "common/trace_switch.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace mdlCommon;

namespace {

// Returns the set flags in ascending order, so "3,1,3" is expected as 1 and 3. There are 1000
// flags, 0 to 999.
QList<int> setFlags(const PageFlags& flags)
{
    QList<int> pages;
    for (int i = 0; i < 1000; ++i)
        if (flags[size_t(i)])
            pages << i;
    return pages;
}

} // namespace

TEST(PageLists, CheckPagesReadsItemsLeniently)
{
    // An item without a number counts as 0, so "1,,3" also sets flag 0. Blanks inside a number are
    // skipped, "1-3" is no range but reads as 1, and halves go to the even number: 2.5 gives 2,
    // 3.5 gives 4.
    const struct { const char* list; QList<int> pages; } cases[] = {
        {"all", {0}}, {"ALL", {0}}, {"1,3", {1, 3}}, {"3,1,3", {1, 3}}, {"1,,3", {0, 1, 3}}, {"999", {999}},
        {" 2", {2}}, {"1 2", {12}}, {"1-3", {1}}, {"2.5", {2}}, {"3.5", {4}}, {"x", {0}}, {"0", {0}},
    };
    for (const auto& c : cases) {
        const auto flags = CheckPages(c.list);
        ASSERT_TRUE(flags.has_value()) << c.list;
        EXPECT_EQ(setFlags(*flags), c.pages) << c.list;
    }
    // Only an empty list or exactly "All" sets every flag; "all" and "ALL" above are read as items
    // and set flag 0 alone.
    for (const char* every : {"", "All"}) {
        const auto flags = CheckPages(every);
        ASSERT_TRUE(flags.has_value());
        EXPECT_EQ(setFlags(*flags).size(), 1000) << "flag 0 included";
    }
}

TEST(PageLists, PagesOutsideTheFlagsGiveNoFlags)
{
    g.App.EXEName = "qvaipf";
    // One bad item loses the whole list, even the valid 1 in "1,1000". "1e3" is read as 1000, one
    // past the last flag. 40000 fails earlier, with another error, as it exceeds the 16-bit limit
    // of 32767.
    const struct { const char* list; int error; } cases[] = {{"1,1000", 9}, {"-1", 9}, {"1e3", 9}, {"40000", 6}};
    for (const auto& c : cases) {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(CheckPages(c.list).has_value()) << c.list;
        // Must stop the test on failure, since seen()[0] is read next.
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "qvaipf");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbOKOnly);
        EXPECT_TRUE(boxes.onlyText().startsWith("An error has occured.\r\n\tProcedure: CheckPages\r\n\tExtra Info: \r\n"
                                                "\tError Number: " + QString::number(c.error) + "\r\n\tError Description: "))
            << c.list;
    }
}

TEST(PageLists, BuildFileList)
{
    // The input alternates path and page list and is always split at ";"; the delimiter only joins
    // the result. The flag tells whether a pair has a page list other than "All" or empty.
    const struct { const char* list; const char* delimiter; const char* paths; bool some; } cases[] = {
        {"A;All;B;1,3", ";", "A;B", true},
        {"A;All;B;", ";", "A;B", false},
        {"A;All;B;1", "|", "A|B", true},
        {"", ";", "", false},
        {"/d/TR000042.TIF;", ";", "/d/TR000042.TIF", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that never sets it fails.
        bool some = !c.some;
        EXPECT_EQ(BuildFileList(c.list, c.delimiter, some), c.paths) << c.list;
        EXPECT_EQ(some, c.some) << c.list;
    }

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    bool some = false;
    // B has no page list after it, so the result is empty although the pair for A was complete.
    EXPECT_EQ(BuildFileList("A;2;B", ";", some), "");
    EXPECT_TRUE(some) << "the pairs before the broken one set it";
    EXPECT_TRUE(boxes.onlyText().contains("Procedure: BuildFileList\r\n\tExtra Info: \r\n\tError Number: 9\r\n"));
}

TEST(PageLists, DeleteTempFilesDeletesOnlyInsideTheTemporaryFolder)
{
    Installation inst;
    g.TempDir = inst.path("temp");
    const QString tp1 = inst.writeFile("temp/TP000001.TIF", "1");
    const QString tp2 = inst.writeFile("temp/TP000002.TIF", "2");
    const QString stored = inst.writeFile("data/TR000042.TIF", "stored");
    // Begins with the temporary folder's path but leads out of it to the stored document.
    const QString sneaky = inst.path("temp/../data/TR000042.TIF");
    const QString link = inst.path("temp/TM000042.TIF");
    ASSERT_TRUE(QFile::link(stored, link));

    // tp2 stands last to show that a missing file and refused paths do not end the run.
    const QString list = QStringList{tp1, inst.path("temp/missing.TIF"), stored, sneaky, link, tp2}.join(';');
    DeleteTempFiles(list, ";");
    EXPECT_FALSE(QFile::exists(tp1));
    EXPECT_FALSE(QFile::exists(tp2));
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link in the temporary folder goes";
    EXPECT_EQ(Installation::readFile(stored), "stored");
    // A null override cursor means that no busy cursor is left behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    g.TempDir.clear();   // no temporary folder: nothing is deleted
    const QString tp3 = inst.writeFile("temp/TP000003.TIF", "3");
    DeleteTempFiles(tp3, ";");
    DeleteTempFiles("", ";");
    EXPECT_TRUE(QFile::exists(tp3));
}

TEST(PageLists, AddFileAndMessageExtendsTheQueue)
{
    QString files, messages;
    AddFileAndMessage(files, messages, "All");   // no current document
    EXPECT_EQ(files, "");
    EXPECT_EQ(messages, "");

    g.CurImagePath = "C:\\Data\\TR000042.TIF";
    g.MsgHeat = "123";
    EXPECT_TRUE(AddFileAndMessage(files, messages, "All"));
    EXPECT_EQ(files, "C:\\Data\\TR000042.TIF;All");
    EXPECT_EQ(messages, "\"H123");

    g.CurImagePath = "/srv/data/TR000043.TIF";
    // With no header value set the built message is empty, yet it still takes its place in the
    // message string.
    g.MsgHeat.clear();
    EXPECT_TRUE(AddFileAndMessage(files, messages, "2"));
    EXPECT_TRUE(AddFileAndMessage(files, messages, ""));
    EXPECT_EQ(files, "C:\\Data\\TR000042.TIF;All;/srv/data/TR000043.TIF;2;/srv/data/TR000043.TIF;");
    // Three messages, the last two empty, matching the three pairs in files by position.
    EXPECT_EQ(messages, "\"H123;;");

    // a path or page list holding ";" would break the queue: refused with a message
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    // Two answers, one for each refusal below.
    boxes.queue(ui::vbOK);
    g.CurImagePath = "/srv/data;x/TR000044.TIF";
    EXPECT_FALSE(AddFileAndMessage(files, messages, "All"));
    g.CurImagePath = "/srv/data/TR000044.TIF";
    EXPECT_FALSE(AddFileAndMessage(files, messages, "1;2"));
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[0].text, "The file /srv/data;x/TR000044.TIF cannot be queued: its name contains a semicolon (;).");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbExclamation);
    // A refused call leaves both strings as they were; a half-added entry would shift the later
    // pairs.
    EXPECT_EQ(files, "C:\\Data\\TR000042.TIF;All;/srv/data/TR000043.TIF;2;/srv/data/TR000043.TIF;");
    EXPECT_EQ(messages, "\"H123;;");

    bool some = false;
    EXPECT_EQ(BuildFileList(files, ";", some), "C:\\Data\\TR000042.TIF;/srv/data/TR000043.TIF;/srv/data/TR000043.TIF");
    // Set by the page list "2" of the second pair.
    EXPECT_TRUE(some);
}


TEST(CommonTrace, EachRoutineWritesItsLineOnEntry)
{
    Installation inst;
    const QString log = inst.path("trace.log");
    ASSERT_TRUE(StartTrace("/d=" + log, "Main"));
    QString words = "H1 H2";
    GetNext(words);
    QString date = "x";
    VerifyDate(date);
    GetImageName(42, "4");
    FileExists("/nowhere");
    KillFile("/nowhere/x");
    QString path = "F:\\x";
    MapDrive(path);
    CheckPages("1,3");
    GetArg("\"Cabc", "C");
    QString files, messages;
    AddFileAndMessage(files, messages, "All");

    // Lines stand in the order the routines were entered. GetExtension is not called above: its
    // line comes from within GetImageName. The last, empty item is what split() yields after the
    // final line end.
    const QStringList expected = {
        "Main", "GetNext", "VerifyDate", "GetImageName", "GetExtension", TraceLine({"FileExists", "/nowhere"}),
        TraceLine({"KillFile", "/nowhere/x"}), "MapDrive", "CheckPages    1,3", TraceLine({"GetArg", "\"Cabc", "C"}),
        "AddFileAndMessage", "",
    };
    EXPECT_EQ(QString::fromLatin1(Installation::readFile(log)).split("\r\n"), expected);
}
