/*
 * Runs GetDefaultsFromQuorvaINI on small settings files and checks what it leaves in the global g.
 * Each case writes its own Quorva.ini into a fresh Installation, points g.IniFile at it, makes the
 * call and then reads fields of g. Since g is shared by the whole process, the path has to be set
 * before the call, and a field the call leaves alone still shows what it held earlier.
 */
#include "common/process_state.h"
#include "common/program_defaults.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <gtest/gtest.h>

using mdlCommon::GetDefaultsFromQuorvaINI;

TEST(ProgramDefaults, AbsentKeysGiveTheDefaults)
{
    Installation inst;
    g.AppPath = inst.root();
    // The file exists but holds none of the keys checked below, so each value comes from the
    // reader's fallback.
    g.IniFile = inst.writeFile("Quorva.ini", "[Info]\r\nNextName=1\r\n");
    GetDefaultsFromQuorvaINI();
    EXPECT_EQ(g.LowDPI, "200");
    EXPECT_EQ(g.HighDPI, "300");
    EXPECT_EQ(g.SaveExtension, ".TIF");
    EXPECT_EQ(g.CoverPage, inst.root() + "quorva.cpe");
    EXPECT_EQ(g.StampFontSize, 0);
    EXPECT_FALSE(g.PDF);
    EXPECT_EQ(g.DefaultPages, "");
}

// Halves round to the even number: 10.5 gives 10 and 11.5 gives 12. Leading digits count and the
// rest is dropped, so 12pt gives 12 and pt12 gives 0. The case of a truth value matters:
// PDFSave=true leaves .TIF.
TEST(ProgramDefaults, Conversions)
{
    struct {
        const char* lines;
        std::function<void()> check;
    } cases[] = {
        {"[Info]\r\nLowDPI=0\r\nHighDPI=abc\r\n", [] { EXPECT_EQ(g.LowDPI, "0"); EXPECT_EQ(g.HighDPI, "abc"); }},
        {"[Info]\r\nPDFSave=true\r\n", [] { EXPECT_EQ(g.SaveExtension, ".TIF"); }},
        {"[Info]\r\nPDFSave=True\r\n", [] { EXPECT_EQ(g.SaveExtension, ".PDF"); }},
        {"[Draw]\r\nFontSize=10.5\r\n", [] { EXPECT_EQ(g.StampFontSize, 10); }},
        {"[Draw]\r\nFontSize=11.5\r\n", [] { EXPECT_EQ(g.StampFontSize, 12); }},
        {"[Draw]\r\nFontSize=12pt\r\n", [] { EXPECT_EQ(g.StampFontSize, 12); }},
        {"[Draw]\r\nFontSize=pt12\r\n", [] { EXPECT_EQ(g.StampFontSize, 0); }},
        {"[Draw]\r\nLineWidth= 5\r\nStampOvl=True\r\n", [] { EXPECT_EQ(g.LineWidth, 5); EXPECT_TRUE(g.StampOvl); }},
        {"[Fax]\r\nCoverPage=/srv/cover.cpe\r\nRetries=3\r\n[Interface]\r\nAddMessage=True\r\n",
         [] { EXPECT_EQ(g.CoverPage, "/srv/cover.cpe"); EXPECT_EQ(g.FaxRetries, 3); EXPECT_TRUE(g.AddMessageOn); }},
        {"[Custom]\r\nPOShort=Order\r\n[Info]\r\nDefaultPages=1,2\r\nAuthorization=OK\r\n",
         [] { EXPECT_EQ(g.POShort, "Order"); EXPECT_EQ(g.DefaultPages, "1,2"); EXPECT_EQ(g.Authorization, "OK"); }},
    };
    for (const auto& c : cases) {
        Installation inst;
        g.IniFile = inst.writeFile("Quorva.ini", c.lines);
        GetDefaultsFromQuorvaINI();
        c.check();
    }
}

TEST(ProgramDefaults, ANumberOutOfRangeIsReportedAndTheRestIsStillRead)
{
    Installation inst;
    g.IniFile = inst.writeFile("Quorva.ini", "[Draw]\r\nRectangleWidth=3\r\nLineWidth=70000\r\n"
                                             "[Fax]\r\nRetries=4\r\n[Info]\r\nDefaultPages=All\r\n");
    // Set beforehand so that the check below can tell a field left alone from one that was zeroed
    // or given a cut-off 70000, which a 16-bit integer cannot hold.
    g.LineWidth = 9;
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    GetDefaultsFromQuorvaINI();
    EXPECT_EQ(boxes.onlyText(), "An error has occured.\r\n\tProcedure: GetDefaultsFromQuorvaINI\r\n\tExtra Info: LineWidth\r\n"
                                "\tError Number: 6\r\n\tError Description: Overflow");
    EXPECT_EQ(g.RectangleWidth, 3);
    EXPECT_EQ(g.LineWidth, 9);
    EXPECT_EQ(g.FaxRetries, 4);
    EXPECT_EQ(g.DefaultPages, "All");
    EXPECT_EQ(g.HighDPI, "300");
}
