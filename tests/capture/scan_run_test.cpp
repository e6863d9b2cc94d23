// The page loop of the scanning windows against a scripted scanner.
#include "capture/scan_run.h"
#include "common/image_attributes.h"
#include "common/process_state.h"
#include "platform/image/image_document.h"
#include "platform/scan/scripted_source.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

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

// Notes the thread each message box was shown on.
class ThreadNotingPrompter : public ScriptedPrompter {
public:
    int message(const ui::Box& box) override
    {
        threads << QThread::currentThread();
        return ScriptedPrompter::message(box);
    }
    QList<QThread*> threads;
};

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

TEST_F(ScanRunTest, PagesAreCleanedAndSavedBesideTheWindowsEventsInTheOrderScanned)
{
    setInfo("Deskew", "True");
    FileStore store{m_inst.path("work.tif")};
    TestScanWindow window(twn, store.hooks());
    store.window = &window;
    twn.queuePass(pages(3));
    ScanChkAnswerer answerer;
    answerer.queueAnswer(7);
    window.show();
    window.run->Scan(" ", "200", 0);
    EXPECT_EQ(store.eventsRan, QList<bool>({true, true, true})) << "the window handles its events while a page is saved";
    EXPECT_EQ(window.run->pagesStored(), 3);

    img::ImageDocument stored;
    ASSERT_TRUE(stored.open(store.path).ok());
    ASSERT_EQ(stored.pageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(stored.setPageNumber(i).ok());
        EXPECT_EQ(stored.height(), 100 + i) << "page " << i;
    }
    ASSERT_TRUE(stored.setPageNumber(0).ok());
    QString heat, part, po, vendor, mfg;
    mdlCommon::GetDataAttributes(stored, heat, part, po, vendor, mfg);
    EXPECT_EQ(QStringList({heat, part, po, vendor, mfg}), QStringList({"H1", "P1", "PO1", "V1", "M1"}));
}

TEST_F(ScanRunTest, ACloseThatArrivesDuringAPagesWorkEndsTheRunAfterThatPage)
{
    // The close box pressed while the second page is saved: that page is kept, no further page
    // is taken. Pressed just after it was saved: the close arrives while the third page is
    // cleaned, and that page is not taken.
    const struct {
        const char* when;
        bool duringSave;
        int delivered;
    } cases[] = {{"during the save", true, 2}, {"during the cleaning", false, 3}};
    for (const auto& c : cases) {
        scan::ScriptedSource source;
        FileStore store{m_inst.path(QString("work %1.tif").arg(c.when))};
        TestScanWindow window(source, store.hooks());
        store.window = &window;
        bool closedDuringSave = false;
        const auto pressClose = [&] { QTimer::singleShot(0, &window, [&] { window.close(); }); };
        store.beforeSave = [&](int n) {
            if (n == 2 && c.duringSave)
                pressClose();
        };
        store.afterSave = [&](int n) {
            if (n == 2 && c.duringSave)
                closedDuringSave = window.run->endedByClose();
            if (n == 2 && !c.duringSave)
                pressClose();
        };
        source.queuePass(pages(4));
        window.show();
        window.run->Scan(" ", "200", 0);
        EXPECT_EQ(store.saves, 2) << c.when;
        EXPECT_EQ(closedDuringSave, c.duringSave) << c.when;
        EXPECT_EQ(source.pagesDelivered(), c.delivered) << c.when << ": the pass ends with the page in hand";
        EXPECT_TRUE(window.run->endedByClose()) << c.when;
        EXPECT_EQ(window.discarded, 1) << c.when;
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.closed) << c.when;
    }
}

TEST_F(ScanRunTest, ASaveThatFailsShowsItsBoxOnTheWindowsThreadAndThePageIsNotCounted)
{
    FileStore store{m_inst.path("no such folder/work.tif")};
    TestScanWindow window(twn, store.hooks());
    store.window = &window;
    twn.queuePass(pages(2));
    ThreadNotingPrompter boxes;
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    ScanChkAnswerer answerer;   // no question: nothing was stored
    window.run->Scan(" ", "200", 0);
    ASSERT_EQ(boxes.seen().size(), 2) << "one box for each page";
    for (const auto& box : boxes.seen())
        EXPECT_TRUE(box.text.contains("Procedure: SaveImage")) << box.text.toStdString();
    EXPECT_EQ(boxes.threads, QList<QThread*>({window.thread(), window.thread()}));
    EXPECT_EQ(window.run->pagesStored(), 0);
    EXPECT_FALSE(window.run->ScanOK);
    EXPECT_EQ(answerer.asked(), 0);
    EXPECT_FALSE(QFileInfo::exists(store.path));
}
