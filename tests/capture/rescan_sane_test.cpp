// A rescan from SANE's own test device.
#include "common/process_state.h"
#include "platform/scan/scan_source.h"
#include "tests/capture/rescan_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QPushButton>

namespace {

class RescanSaneTest : public RescanTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so with the backend missing neither the base set-up nor
        // the test body runs.
        if (!useSaneTestDevice())
            GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
        RescanTest::SetUp();
        // Set after the base SetUp, so that a factory installed there does not stay in force.
        scan::setScannerFactory({});   // the real scanner layer
        setInfo("Device", "test:0");
    }
};

} // namespace

TEST_F(RescanSaneTest, ThreePassesFromTheTestDeviceReplaceTheStoredDocument)
{
    frmRescn* w = openWindow();
    ScanChkAnswerer answerer;
    // One answer follows each pass: 6 (Yes) asks for another and 7 (No) ends the scan, so 6, 6, 7
    // makes three passes.
    for (int a : {6, 6, 7})
        answerer.queueAnswer(a);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    w->cmdScan->click();
    settle();
    EXPECT_EQ(boxes.seen().size(), 1);
    const QList<int> heights = pageHeights(m_stored);
    ASSERT_EQ(heights.size(), 3);
    // 200 / 25.4 * 200 is 1574.8, so one row either way covers the rounding.
    for (int h : heights)
        EXPECT_NEAR(h, 1575, 1);   // 200 mm at 200 dpi: the device's largest frame
    EXPECT_EQ(fieldsPerPage(m_stored), QStringList(3, "H7 P7 PO7 V7 M7"));
    EXPECT_EQ(storedSizeCode(), "G");
    EXPECT_EQ(g.StatusMessage, "OK");
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(' ').toStdString();
    EXPECT_FALSE(m_window);
}
