// StartScanning and CheckScanning against a scripted scanner: what they negotiate, in which order,
// and what a failing step shows.
#include "capture/mdl_view_scan.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/trace.h"
#include "platform/scan/scripted_source.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/scripted_prompter.h"

using namespace mdlViewScan;
using scan::ScriptedSource;

namespace {

// Sets the run's values through setInfo and g, calls the scan procedures on a ScriptedSource and
// compares the text lines it records. Those lines hold order as well as content, so a moved or
// repeated step fails a test. FrameLength and ScanOK are passed by reference: StartScanning
// derives the length from a page-size code, while CheckScanning takes the length it is given. A
// refused step ends in one error box and no scan, but a setting the source lacks is skipped and
// the scan goes on.
class Driver : public CaptureTest {};

} // namespace

// "Scanner B" is offered twice and selected twice, so the search runs on after a match. The
// lower-case name is passed over.
TEST_F(Driver, StartScanningSelectsTheSourceAndNegotiatesInTheRunsOrder)
{
    setInfo("Device", "Scanner B");
    setInfo("UseADF", "True");
    ScriptedSource twn({"Scanner A", "Scanner B", "scanner b", "Scanner B"});
    double FrameLength = 0;
    // Starts as true so that the false below must come from the call, although the scan itself is
    // started.
    bool ScanOK = true;
    StartScanning(twn, "G", "300", -250, FrameLength, ScanOK, false);
    EXPECT_EQ(twn.calls(), QStringList({"setCurrentSource Scanner B", "setCurrentSource Scanner B",
                                        "ICAP_XRESOLUTION=300", "ICAP_YRESOLUTION=300", "ICAP_BRIGHTNESS=-250",
                                        "CAP_DUPLEXENABLED=False", "ICAP_FRAMES=8.5x14", "ICAP_PIXELTYPE=0",
                                        "CAP_FEEDERENABLED=True", "CAP_AUTOFEED=True", "MaxPages=999",
                                        "Application=Quorva/Tavenor Corporation", "Scan False"}));
    EXPECT_EQ(FrameLength, 14);
    EXPECT_FALSE(ScanOK);
}

// Only a capital "G" or "A" changes the length. Blank, empty, lower-case and unknown codes fall
// back to 11, and the width stays 8.5.
TEST_F(Driver, TheFrameFollowsThePageSizeCodeExactly)
{
    const struct {
        const char* code;
        double length;
        const char* frame;
    } cases[] = {{" ", 11, "8.5x11"}, {"G", 14, "8.5x14"}, {"A", 11.7, "8.5x11.7"}, {"g", 11, "8.5x11"},
                 {"a", 11, "8.5x11"}, {"", 11, "8.5x11"}, {"L", 11, "8.5x11"}};
    for (const auto& c : cases) {
        ScriptedSource twn;
        double FrameLength = 0;
        bool ScanOK = false;
        StartScanning(twn, c.code, "200", 0, FrameLength, ScanOK, false);
        EXPECT_EQ(FrameLength, c.length) << c.code;
        // The list is searched for a whole entry, so "8.5x11" is not satisfied by "8.5x11.7".
        EXPECT_TRUE(twn.calls().contains(QString("ICAP_FRAMES=") + c.frame)) << c.code;
    }
}

TEST_F(Driver, NoDeviceOrADifferentCaseLeavesTheSourceAndOnlyTrueFeedsTheStack)
{
    // UseADF loses its effect in three ways: noAdf overrides "True", "true" has the wrong case,
    // and an empty value does not count.
    const struct {
        const char* device;
        const char* useAdf;
        bool noAdf;
    } cases[] = {{"", "True", true}, {"scanner a", "true", false}, {"Other", "", false}};
    for (const auto& c : cases) {
        setInfo("Device", c.device);
        setInfo("UseADF", c.useAdf);
        ScriptedSource twn({"Scanner A"});
        double FrameLength = 0;
        bool ScanOK = false;
        // Reaches the source as the argument of the scan, hence "Scan True" below where the tests
        // that leave it alone see "Scan False".
        g.ScannerInterface = true;
        StartScanning(twn, " ", "200", 0, FrameLength, ScanOK, c.noAdf);
        const QString calls = twn.calls().join("|");
        EXPECT_FALSE(calls.contains("setCurrentSource")) << c.device;
        EXPECT_FALSE(calls.contains("CAP_AUTOFEED")) << c.device;
        EXPECT_FALSE(calls.contains("MaxPages")) << c.device;
        // The feeder is still enabled without ADF. Matching the tail shows that nothing comes
        // between it and the application name.
        EXPECT_TRUE(calls.endsWith("CAP_FEEDERENABLED=True|Application=Quorva/Tavenor Corporation|Scan True"));
    }
}

// Resolution, brightness and duplex are sent twice, before and after frame and pixel type. UseADF
// is "True", yet no feeder setting is sent again.
TEST_F(Driver, CheckScanningRenegotiatesOnlyTheImageSettings)
{
    setInfo("UseADF", "True");
    ScriptedSource twn;
    bool FirstPage = true, ScanOK = true;
    double FrameLength = 11.7;
    CheckScanning(twn, FirstPage, "200", 0, FrameLength, ScanOK);
    EXPECT_EQ(twn.calls(), QStringList({"ICAP_XRESOLUTION=200", "ICAP_YRESOLUTION=200", "ICAP_BRIGHTNESS=0",
                                        "CAP_DUPLEXENABLED=False", "ICAP_FRAMES=8.5x11.7", "ICAP_PIXELTYPE=0",
                                        "ICAP_XRESOLUTION=200", "ICAP_YRESOLUTION=200", "ICAP_BRIGHTNESS=0",
                                        "CAP_DUPLEXENABLED=False", "Scan False"}));
    EXPECT_FALSE(FirstPage);
    EXPECT_FALSE(ScanOK);
    EXPECT_EQ(FrameLength, 11.7);
}

TEST_F(Driver, AFailingStepShowsItsStepTextAndNeverLeavesAnOldScanOK)
{
    setInfo("Device", "Dev");
    setInfo("UseADF", "True");
    const struct {
        bool check;
        scan::Capability cap;
        // Requests for the capability that pass before one is refused. With 1 the second round of
        // CheckScanning fails, whose step texts say "scanner" instead of the device name.
        int skip;
        const char* step;
    } cases[] = {
        {false, scan::ICAP_XRESOLUTION, 0, "Set DPI to 300 for Dev"},
        {false, scan::ICAP_YRESOLUTION, 0, "Set DPI to 300 for Dev"},
        {false, scan::ICAP_BRIGHTNESS, 0, "Set Brightness to -5 for Dev"},
        {false, scan::CAP_DUPLEXENABLED, 0, "Set Brightness to -5 for Dev"},
        {false, scan::ICAP_FRAMES, 0, "Set Frame for Dev"},
        {false, scan::ICAP_PIXELTYPE, 0, "Set Pixel type to B&W for Dev"},
        {false, scan::CAP_FEEDERENABLED, 0, "Enable Feeder for Dev"},
        {false, scan::CAP_AUTOFEED, 0, "Enable ADF for Dev"},
        {true, scan::ICAP_XRESOLUTION, 0, "Set DPI to 300 for Dev"},
        {true, scan::ICAP_BRIGHTNESS, 0, "Set Brightness to -5 for Dev"},
        {true, scan::ICAP_FRAMES, 0, "Set Frame for scanner"},
        {true, scan::ICAP_PIXELTYPE, 0, "Set Pixel type to B&W for scanner"},
        {true, scan::ICAP_YRESOLUTION, 1, "Set DPI to 300 for scanner"},
        {true, scan::CAP_DUPLEXENABLED, 1, "Set Brightness to -5 for scanner"},
    };
    for (const auto& c : cases) {
        const QString procedure = c.check ? "CheckScanning" : "StartScanning";
        SCOPED_TRACE((procedure + " " + c.step).toStdString());
        ScriptedSource twn({"Dev"});
        twn.refuse(c.cap, "Invalid argument", c.skip);
        double FrameLength = 11;
        bool ScanOK = true, FirstPage = true;
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        if (c.check)
            CheckScanning(twn, FirstPage, "300", -5, FrameLength, ScanOK);
        else
            StartScanning(twn, " ", "300", -5, FrameLength, ScanOK, false);
        EXPECT_EQ(boxes.onlyText(), mdlCommon::ErrorBoxText(procedure, c.step, 5, "Invalid argument"));
        EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical);
        EXPECT_FALSE(ScanOK);
        // The blank after "Scan" ties the match to the recorded scan call.
        EXPECT_FALSE(twn.calls().join("|").contains("Scan ")) << "no pass after a failure";
    }
}

TEST_F(Driver, ASettingTheSourceLacksIsSkippedWithATraceLine)
{
    setInfo("Device", "Dev");
    const QString trace = m_inst.path("trace.log");
    ASSERT_TRUE(mdlCommon::OpenTrace(trace));
    g.TraceOn = true;
    ScriptedSource twn({"Dev"});
    // Lacking a capability differs from refusing it: no box is shown and the remaining steps run.
    twn.lack(scan::ICAP_BRIGHTNESS);
    double FrameLength = 0;
    bool ScanOK = false;
    StartScanning(twn, " ", "200", 0, FrameLength, ScanOK, false);
    // The trace is closed first so that its lines are in the file when it is read back.
    mdlCommon::CloseTrace();
    EXPECT_TRUE(twn.calls().contains("Scan False"));
    EXPECT_TRUE(Installation::readFile(trace).contains("ICAP_BRIGHTNESS is not offered by Dev; skipped"));
}
