/*
 * Checks the layout and masking of trace lines, when a Procedure object writes one, how the trace
 * file is created, and where a failed write is reported. The tests work through the global g and
 * the one open trace file, so each step sees the state that the steps before it left.
 */
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/trace.h"
#include "common/trace_switch.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mdlCommon;

TEST(Trace, ItemsStartAtPrintZones)
{
    // Zones are 14 characters wide: 10 letters and 4 spaces here, 6 and 8, then 1 and 13, below.
    EXPECT_EQ(TraceLine({"CheckPages", "1,3"}), "CheckPages    1,3");
    EXPECT_EQ(TraceLine({"GetIni", "a", true, 42}), QString("GetIni") + QString(8, ' ') + "a" + QString(13, ' ')
                                                        + "True" + QString(10, ' ') + "42");
    // an item that fills its zone is followed by the next zone, never run together
    EXPECT_EQ(TraceLine({"ABCDEFGHIJKLMN", "x"}), "ABCDEFGHIJKLMN" + QString(14, ' ') + "x");
    EXPECT_EQ(TraceValue("SqlPassword", "secret"), "******");
    // An empty password stays empty, so a trace still tells a missing one from a set one.
    EXPECT_EQ(TraceValue("Password", ""), "");
    EXPECT_EQ(TraceValue("SqlUserId", "sa"), "sa");
}

TEST(Trace, LinesGoToTheFileOnlyWhileTracingIsOn)
{
    Installation inst;
    const QString log = inst.path("trace.log");
    inst.writeFile("trace.log", "earlier\r\n");

    { Procedure p("Quiet", {"x"}); }
    EXPECT_FALSE(TraceOpen());

    ASSERT_TRUE(StartTrace("x /d=" + log + " y", "Main"));
    EXPECT_TRUE(g.TraceOn);
    { Procedure p("CheckPages", {"1,3"}); }
    { Procedure p("Untraced", Procedure::NoTrace{}); }
    // The earlier text is kept, and neither Quiet, run before the start, nor Untraced leaves a
    // line.
    EXPECT_EQ(Installation::readFile(log), "earlier\r\nMain\r\nCheckPages    1,3\r\n");
}

TEST(Trace, TheTraceFileIsNewForItsOwnerOnlyAndNoLinkIsFollowed)
{
    Installation inst;
    const QString log = inst.path("new.log");
    ASSERT_TRUE(OpenTrace(log));
    CloseTrace();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QString target = inst.writeFile("target.txt", "kept\r\n");
    ASSERT_TRUE(QFile::link(target, inst.path("link.log")));
    EXPECT_FALSE(OpenTrace(inst.path("link.log")));
    EXPECT_EQ(Installation::readFile(target), "kept\r\n");
}

TEST(Trace, FailureWritingTheLineGoesToTheCallersBox)
{
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    g.TraceOn = true;   // on, but no trace file open
    Procedure outer("Outer", Procedure::NoTrace{});
    // Writing inner's line fails in its constructor, so the error reaches outer's run, whose box
    // names Outer.
    outer.run([] { Procedure inner("Inner"); });
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: Outer\r\n"));
    EXPECT_TRUE(boxes.onlyText().contains("\tError Number: 52\r\n"));
}

TEST(Trace, SwitchOnTheCommandLine)
{
    struct Case {
        const char* commandLine;
        // No value means no switch; an empty string means a switch without a file name. The
        // capital D is not taken, a space ends the path, and the first switch wins.
        std::optional<QString> file;
    } cases[] = {
        {"", std::nullopt},
        {"/D=trace.log", std::nullopt},
        {"x /d=/tmp/run.log y", "/tmp/run.log"},
        {"/d=/tmp/my logs/run.log", "/tmp/my"},
        {"/d=", ""},
        {"/d=a /d=b", "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TraceSwitchFile(c.commandLine), c.file) << c.commandLine;
}
