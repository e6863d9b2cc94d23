// The page loop of the scanning windows against a scripted scanner.
#include "capture/scan_run.h"
#include "common/process_state.h"
#include "platform/scan/scripted_source.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QCoreApplication>

using namespace mdlViewScan;
using Item = scan::ScriptedSource::Item;

namespace {

class ScanRunTest : public CaptureTest {
protected:
    ScanRunTest() { setInfo("IgnoreSize", "True"); }

    static QList<Item> pages(int n)
    {
        QList<Item> items;
        for (int i = 0; i < n; ++i)
            items << Item::page(monoPage(64, 100 + i, 200));
        return items;
    }
    void scan() { window.run->Scan(" ", "200", 0); }

    scan::ScriptedSource twn;
    TestScanWindow window{twn};
};

QList<bool> firstPages(const TestScanWindow& w)
{
    QList<bool> flags;
    for (const auto& s : w.stored)
        flags << s.firstPage;
    return flags;
}

} // namespace

TEST_F(ScanRunTest, YesScansAnotherPassAndNoKeepsEveryPage)
{
    twn.queuePass(pages(2));
    twn.queuePass(pages(1));
    ScanChkAnswerer answerer;
    answerer.queueAnswer(6);
    answerer.queueAnswer(7);
    scan();
    EXPECT_EQ(answerer.asked(), 2);
    EXPECT_EQ(firstPages(window), QList<bool>({true, true, false}));   // every page of the first pass
    EXPECT_EQ(window.stored[2].page.height(), 100);
    for (const auto& s : window.stored)
        EXPECT_FALSE(s.scanEnabled) << "Scan is disabled while the run is on";
    EXPECT_TRUE(window.cmdScan->isEnabled());
    EXPECT_EQ(window.discarded, 0);
    EXPECT_FALSE(window.run->cancelled());
    EXPECT_EQ(twn.calls().last(), "CloseSource");
}

TEST_F(ScanRunTest, CancelDiscardsTheRunsWork)
{
    twn.queuePass(pages(2));
    ScanChkAnswerer answerer;
    answerer.queueAnswer(2);
    scan();
    EXPECT_EQ(window.discarded, 1);
    EXPECT_TRUE(window.stored.isEmpty());
    EXPECT_TRUE(window.run->cancelled());
    EXPECT_EQ(twn.calls().last(), "CloseSource");
}

TEST_F(ScanRunTest, WithShowInvertEveryPageIsAskedAndTheLastAnswerDecides)
{
    setInfo("ShowInvert", "True");
    twn.queuePass(pages(3));
    twn.queuePass(pages(1));
    ScanChkAnswerer answerer;
    for (int a : {7, 2, 6, 7})
        answerer.queueAnswer(a);
    scan();
    EXPECT_EQ(answerer.asked(), 4);
    EXPECT_EQ(firstPages(window), QList<bool>({true, true, true, false}));
    EXPECT_EQ(window.discarded, 0);
}

TEST_F(ScanRunTest, AScannerFailureShowsTheDevicesTextAndEndsTheLoop)
{
    const struct {
        const char* error;
    } cases[] = {{"Document feeder jammed"}, {""}};
    for (const auto& c : cases) {
        TestScanWindow w(twn);
        twn.queuePass(QList<Item>{Item::page(monoPage(64, 100, 200)), Item::failure(c.error)});
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        w.run->Scan(" ", "200", 0);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "Scanner Error");
        EXPECT_EQ(boxes.seen()[0].text, c.error);
        EXPECT_EQ(boxes.seen()[0].style, ui::vbOKOnly);
        EXPECT_FALSE(w.run->ScanOK);
        EXPECT_EQ(w.stored.size(), 1);   // no question: the loop ended with the page stored
        EXPECT_EQ(w.discarded, 0);
    }
}

TEST_F(ScanRunTest, NoToTheShortPageQuestionEndsTheRunAsCancelDoes)
{
    setInfo("IgnoreSize", "");
    twn.queuePass(QList<Item>{Item::page(monoPage(64, 2189, 200)), Item::page(monoPage(64, 1000, 200)),
                              Item::page(monoPage(64, 2189, 200))});
    ScriptedPrompter boxes;
    boxes.queue(ui::vbNo);
    scan();
    EXPECT_TRUE(boxes.onlyText().startsWith("The image returned from the scanner was too small!"));
    EXPECT_EQ(twn.pagesDelivered(), 2) << "the pass ends after the short page";
    EXPECT_EQ(window.discarded, 1);
    EXPECT_TRUE(window.stored.isEmpty());
    EXPECT_TRUE(window.run->cancelled());
    EXPECT_EQ(twn.calls().last(), "CloseSource");
}

TEST_F(ScanRunTest, AnEarlierAnswerNeverDrivesARunWhoseStartFailed)
{
    twn.refuse(scan::ICAP_XRESOLUTION, "Invalid argument");
    twn.queuePass(pages(1));
    g.ScanAnswer = 6;
    window.run->ScanOK = true;
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    scan();
    EXPECT_TRUE(boxes.onlyText().contains("Procedure: StartScanning"));
    EXPECT_EQ(twn.calls().filter("Scan ").size(), 0);
    EXPECT_EQ(twn.calls().filter("ICAP_XRESOLUTION").size(), 1) << "no CheckScanning";
    EXPECT_EQ(twn.calls().last(), "CloseSource");
}

TEST_F(ScanRunTest, TheFirstPageRuleLeavesPagesOutUntilOneIsTaken)
{
    int tested = 0;
    ScanRun::Hooks rule;
    rule.acceptFirstPage = [&] { return ++tested == 3; };
    TestScanWindow w(twn, rule);
    twn.queuePass(pages(4));
    ScanChkAnswerer answerer;
    answerer.queueAnswer(7);
    w.run->Scan(" ", "200", 0);
    EXPECT_EQ(tested, 3) << "the rule stops once a page is stored";
    ASSERT_EQ(w.stored.size(), 2);
    EXPECT_EQ(w.stored[0].page.height(), 102);
}

TEST_F(ScanRunTest, ClosingTheWindowEndsTheRunAfterTheCurrentPageThenCloses)
{
    twn.queuePass(pages(4));
    window.afterStore = [&](int n) {
        if (n == 2) {
            window.close();
            EXPECT_FALSE(window.closed) << "no window closes under a running scan";
        }
    };
    window.show();
    scan();
    EXPECT_EQ(twn.pagesDelivered(), 2);
    EXPECT_EQ(window.discarded, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.closed);
}
