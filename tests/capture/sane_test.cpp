// Scanning from SANE's own test device through the page loop. The device is configured in a
// private SANE_CONFIG_DIR whose dll.conf lists only `test`; nothing of the system's configuration
// is used. Its limits: Gray or Color (black and white is Gray at depth 1), a frame of at most
// 200 x 200 mm, a feeder of 10 pages for each opening of the device.
#include "capture/scan_run.h"
#include "common/process_state.h"
#include "common/trace.h"
#include "platform/image/image_document.h"
#include "platform/scan/sane_source.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace mdlViewScan;

namespace {

class SaneTest : public CaptureTest {
protected:
    static void SetUpTestSuite() { PrepareSaneTestDevice(); }

    void SetUp() override
    {
        if (!SaneTestDeviceInstalled())
            GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
        setInfo("Device", "test:0");
        setInfo("IgnoreSize", "True");   // the device's pages stop at 200 mm, short of any frame
    }

    scan::SaneSource twn;
};

} // namespace

TEST_F(SaneTest, TheSourcesAreTheDeviceNames)
{
    EXPECT_EQ(twn.Sources(), QStringList({"test:0", "test:1"}));
}

TEST_F(SaneTest, AFlatbedPassGivesOnePageAndTheMissingBrightnessIsTraced)
{
    const QString trace = m_inst.path("trace.log");
    ASSERT_TRUE(mdlCommon::OpenTrace(trace));
    g.TraceOn = true;
    TestScanWindow window(twn);
    ScanChkAnswerer answerer;
    answerer.queueAnswer(7);
    window.run->Scan(" ", "200", 300);
    mdlCommon::CloseTrace();
    ASSERT_EQ(window.stored.size(), 1);
    const QImage page = window.stored[0].page;
    EXPECT_NEAR(page.width(), 1575, 1);    // 200 mm at 200 dpi: the device's largest frame
    EXPECT_NEAR(page.height(), 1575, 1);
    EXPECT_EQ(window.imcMain->doc().imageColors(), 2);
    EXPECT_EQ(page.pixelColor(10, 10), QColor(Qt::black));   // the device's default picture: solid black
    EXPECT_EQ(window.imcMain->doc().yResolution(), 200);
    EXPECT_TRUE(Installation::readFile(trace).contains("ICAP_BRIGHTNESS is not offered by test:0; skipped"));
}

TEST_F(SaneTest, AFeederPassGivesTheWholeStackAndEndsWhenItIsEmpty)
{
    setInfo("UseADF", "True");
    TestScanWindow window(twn);
    ScanChkAnswerer answerer;
    answerer.queueAnswer(7);
    window.run->Scan(" ", "100", 0);   // any box (an error at the empty feeder) fails the test
    ASSERT_EQ(window.stored.size(), 10);
    for (const auto& s : window.stored)
        EXPECT_TRUE(s.firstPage);
    EXPECT_EQ(answerer.asked(), 1);
}

TEST_F(SaneTest, AJamShowsTheDevicesTextAndEndsTheScan)
{
    twn.setCurrentSource("test:0");
    ASSERT_TRUE(twn.setDeviceOption("read-return-value", "SANE_STATUS_JAMMED").ok());
    TestScanWindow window(twn);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    window.run->Scan(" ", "100", 0);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Scanner Error");
    EXPECT_EQ(boxes.seen()[0].text, "Document feeder jammed");
    EXPECT_FALSE(window.run->ScanOK);
    EXPECT_TRUE(window.stored.isEmpty());
    // The test device keeps its options for the whole process.
    EXPECT_TRUE(twn.setDeviceOption("read-return-value", "Default").ok());
}

TEST_F(SaneTest, AValueTheDeviceRefusesShowsTheStep)
{
    TestScanWindow window(twn);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    window.run->Scan(" ", "0", 0);
    EXPECT_TRUE(boxes.onlyText().contains("Extra Info: Set DPI to 0 for test:0\r\n")) << boxes.onlyText().toStdString();
    EXPECT_TRUE(boxes.onlyText().contains("Error Description: Invalid argument"));
    EXPECT_TRUE(window.stored.isEmpty());
}

TEST_F(SaneTest, WithTheScannerInterfaceTheDevicesDialogComesFirst)
{
    g.ScannerInterface = true;
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != "dlgScanner" || seen)
            return;
        seen = true;
        if (auto* dpi = d->findChild<QDoubleSpinBox*>("resolution"))
            dpi->setValue(100);
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    poll.start();
    TestScanWindow window(twn);
    ScanChkAnswerer answerer;
    answerer.queueAnswer(7);
    window.run->Scan(" ", "200", 0);
    EXPECT_TRUE(seen);
    ASSERT_EQ(window.stored.size(), 1);
    EXPECT_NEAR(window.stored[0].page.width(), 787, 1);   // 200 mm at the 100 dpi chosen in the dialog
}

TEST_F(SaneTest, AFeederRunIsSavedPageByPageBesideTheWindowsEventsAndACloseEndsItAfterThePageInHand)
{
    setInfo("UseADF", "True");
    setInfo("Deskew", "True");
    FileStore store{m_inst.path("work.tif")};
    TestScanWindow window(twn, store.hooks());
    store.window = &window;
    bool closedDuringSave = false;
    store.beforeSave = [&](int n) {
        if (n == 4)
            QTimer::singleShot(0, &window, [&] { window.close(); });
    };
    store.afterSave = [&](int n) {
        if (n == 4)
            closedDuringSave = window.run->endedByClose();
    };
    window.show();
    window.run->Scan(" ", "100", 0);   // no question: the close ends the run
    EXPECT_EQ(store.eventsRan, QList<bool>(4, true));
    EXPECT_TRUE(closedDuringSave) << "the close box works while a page is saved";
    EXPECT_EQ(window.run->pagesStored(), 4) << "the page in hand is kept, no further page is taken";
    EXPECT_EQ(window.discarded, 1);
    img::ImageDocument stored;
    ASSERT_TRUE(stored.open(store.path).ok());
    EXPECT_EQ(stored.pageCount(), 4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.closed);
}
