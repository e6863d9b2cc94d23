// The fax control window on the spool backend: the queue it opens on, its columns, the views,
// deleting, re-sending, the printed log and its smallest size.

#include "common/child_frame.h"
#include "common/process_state.h"
#include "output/frm_faxct.h"
#include "platform/fax/fax_list.h"
#include "platform/ui/printer.h"
#include "tests/output/fax_fixture.h"
#include "tests/platform/image_samples.h"
#include "tests/support/print_jobs.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPrinter>

using output::frmFaxct;

namespace {

class TestFrame : public mdlCommon::ChildFrame {
public:
    void ChildLoad(QWidget*) override { ++loads; }
    void ChildUnload(QWidget*) override { ++unloads; }
    void WindowExpand() override {}
    void CenterMe(QWidget*) override {}
    QWidget* ModalOwner() override { return nullptr; }
    void ShowToolButtons(const QString&, bool) override {}
    void EnableToolButton(const QString&, bool) override {}
    void SetChildMenus(QWidget*, const QList<QMenu*>& m) override { menus = m; }
    int loads = 0, unloads = 0;
    QList<QMenu*> menus;
};

class FaxControlWindowTest : public FaxTest {
protected:
    frmFaxct* open()
    {
        auto* f = new frmFaxct(frame);
        // A value other than zero, so that the re-send test can see the window set it back to 0.
        f->TickCount = 3;
        f->show();
        return f;
    }
    TestFrame frame;
    ScriptedPrompter boxes;
};

} // namespace

TEST_F(FaxControlWindowTest, OpensOnFailedThenSentThenPendingFaxes)
{
    // Queues are numbered 0 pending, 1 sending, 2 sent and 3 failed. The second row has no failed
    // fax and so opens on 2; a fax being sent does not count, so the third row falls back to the
    // empty pending list.
    const struct {
        std::vector<fax::Queue> jobs;
        int queue;
        bool resend;
    } cases[] = {
        {{fax::Queue::Pending, fax::Queue::Sent, fax::Queue::Failed}, 3, true},
        {{fax::Queue::Pending, fax::Queue::Sending, fax::Queue::Sent}, 2, true},
        {{fax::Queue::Sending}, 0, false},
        {{}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        for (fax::Queue q : c.jobs)
            addJob(q, "555-0100");
        QPointer<frmFaxct> f = open();
        EXPECT_EQ(f->FaxMan1->queue(), c.queue);
        EXPECT_EQ(f->windowTitle(), f->lblTitle[size_t(c.queue)]->text());
        // Re-sending is offered from the menu for sent and failed faxes only.
        EXPECT_EQ(f->mnuResend->isEnabled(), c.resend);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f->mnuView[size_t(i)]->isChecked(), i == c.queue);
        EXPECT_EQ(f->FaxMan1->selectedIndex(), -1);
        EXPECT_EQ(frame.menus, (QList<QMenu*>{f->mnuFile, f->mnuViewMenu}));
        f->close();
        // All four queues are emptied between cases. The failed job of the first row would
        // otherwise make the second open on 3 instead of 2.
        for (fax::Queue q : {fax::Queue::Pending, fax::Queue::Sending, fax::Queue::Sent, fax::Queue::Failed})
            for (const fax::FaxItem& job : jobs(q))
                spool().remove(job);
    }
    // Four cases, each opened and closed once, must give one load and one unload apiece.
    EXPECT_EQ(frame.loads, 4);
    EXPECT_EQ(frame.unloads, 4);
}

TEST_F(FaxControlWindowTest, ColumnsComeBackAsTheyWereLeftAndAShortTextTakesTheDefaults)
{
    {
        QPointer<frmFaxct> f = open();
        EXPECT_EQ(f->FaxMan1->columnTitle(0), "Company");
        EXPECT_EQ(f->FaxMan1->columnWidthChars(9), 24);
        // A column of width 0 is hidden. Giving column 10 a width of 9 below must therefore make
        // it visible in the next window.
        EXPECT_TRUE(f->FaxMan1->isColumnHidden(10));
        f->FaxMan1->setColumnTitle(0, "Firm");
        f->FaxMan1->setColumnWidthChars(10, 9);
        f->close();
    }
    QString stored = ini("Fax", "ControlColumns");
    EXPECT_TRUE(stored.startsWith("Firm,20,Phone,14,From,15,"));
    EXPECT_TRUE(stored.contains(",Speed,9,"));
    EXPECT_TRUE(stored.endsWith("Comments,0,"));
    // The text holds a title and a width for each of 22 columns, every item followed by a comma:
    // 22 * 2 = 44, the closing one included.
    EXPECT_EQ(stored.count(','), 44);
    {
        QPointer<frmFaxct> f = open();
        EXPECT_EQ(f->FaxMan1->columnTitle(0), "Firm");
        EXPECT_EQ(f->FaxMan1->columnWidthChars(10), 9);
        EXPECT_FALSE(f->FaxMan1->isColumnHidden(10));
        f->close();
    }
    // Opening and closing without a change writes the same text again, so nothing drifts from one
    // run to the next.
    EXPECT_EQ(ini("Fax", "ControlColumns"), stored);

    // a text shorter than 22 pairs (or with a width that is no number) loads without a box
    setIni("Fax", "ControlColumns", "Who,30,Number,abc");
    QPointer<frmFaxct> f = open();
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(f->FaxMan1->columnTitle(0), "Who");
    EXPECT_EQ(f->FaxMan1->columnWidthChars(0), 30);
    EXPECT_EQ(f->FaxMan1->columnTitle(1), "Number");
    // The second pair keeps its title although its width is no number; the width is then read as
    // 0.
    EXPECT_EQ(f->FaxMan1->columnWidthChars(1), 0);
    // From the third column on the text has run out, so title and width are the defaults, here
    // From and 15.
    EXPECT_EQ(f->FaxMan1->columnTitle(2), "From");
    EXPECT_EQ(f->FaxMan1->columnWidthChars(2), 15);
    EXPECT_EQ(f->FaxMan1->columnTitle(21), "Comments");
    f->close();
}

TEST_F(FaxControlWindowTest, ViewsSwitchTheListAndDeleteAsksFirst)
{
    addJob(fax::Queue::Pending, "555-0101");
    addJob(fax::Queue::Pending, "555-0102");
    addJob(fax::Queue::Pending, "555-0103");
    addJob(fax::Queue::Sent, "555-0104");
    QPointer<frmFaxct> f = open();
    // There is no failed fax, so the one sent fax decides the opening view despite three pending
    // ones.
    ASSERT_EQ(f->FaxMan1->queue(), 2);
    f->mnuView[0]->trigger();
    EXPECT_EQ(f->FaxMan1->queue(), 0);
    EXPECT_EQ(f->FaxMan1->count(), 3);
    EXPECT_EQ(f->windowTitle(), "Quorva Fax Control for Pending Faxes");
    EXPECT_FALSE(f->mnuResend->isEnabled());
    EXPECT_TRUE(f->mnuView[0]->isChecked());
    EXPECT_FALSE(f->mnuView[2]->isChecked());
    EXPECT_EQ(f->FaxMan1->item(1).values.toFaxNumber, "555-0102");
    // The list's own item(), which takes a row and gives the fax, hides the table's item(row,
    // column), so the base class has to be named to reach the cell.
    EXPECT_EQ(f->FaxMan1->QTableWidget::item(1, 1)->text(), "555-0102");

    f->mnuDelete->trigger();   // nothing selected: nothing asked, nothing deleted
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(jobs(fax::Queue::Pending).size(), 3);
    f->FaxMan1->setSelectedIndex(1);
    // Cancel comes first and OK second, on the same selection. The count afterwards is 2 out of 3,
    // so just one of the two answers deleted a fax.
    for (int answer : {ui::vbCancel, ui::vbOK}) {
        boxes.clear();
        boxes.queue(answer);
        f->mnuDelete->trigger();
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text, "Are you sure you want to delete the fax you have selected?");
        // The second button, Cancel, is the default, so confirming the box without choosing
        // deletes nothing.
        EXPECT_EQ(boxes.seen()[0].style, ui::vbOKCancel | ui::vbDefaultButton2);
    }
    EXPECT_EQ(f->FaxMan1->count(), 2);
    EXPECT_EQ(jobs(fax::Queue::Pending).size(), 2);
    // The fax at index 1 was 555-0102; with it gone, 555-0103 has moved up into its place.
    EXPECT_EQ(jobs(fax::Queue::Pending)[1].values.toFaxNumber, "555-0103");
    for (int answer : {ui::vbCancel, ui::vbOK}) {
        boxes.clear();
        boxes.queue(answer);
        f->mnuDeleteAll->trigger();
        // Both rounds must name 2 faxes, which also shows that the Cancel of the first round left
        // the list whole.
        EXPECT_EQ(boxes.onlyText(), "Are you sure you want to delete all 2 faxes listed?");
    }
    EXPECT_EQ(f->FaxMan1->count(), 0);
    // a fax that went meanwhile cannot be deleted: the box says so and the list shows the queue
    addJob(fax::Queue::Pending, "555-0105");
    // The list has to take in the new fax before the spool drops it; that leaves a selected row
    // whose job no longer exists.
    f->FaxMan1->refresh();
    f->FaxMan1->setSelectedIndex(0);
    spool().remove(jobs(fax::Queue::Pending)[0]);
    boxes.clear();
    boxes.queue(ui::vbOK);
    // The second answer is for the failure message that follows the confirmation.
    boxes.queue(ui::vbOK);
    f->mnuDelete->trigger();
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_TRUE(boxes.seen()[1].text.startsWith("The fax could not be deleted:\r"))
        << boxes.seen()[1].text.toStdString();
    EXPECT_EQ(f->FaxMan1->count(), 0);
    EXPECT_TRUE(jobs(fax::Queue::Pending).isEmpty());
    EXPECT_EQ(jobs(fax::Queue::Sent).size(), 1);   // only the listed queue
    boxes.clear();

    f->mnuView[3]->trigger();
    EXPECT_EQ(f->windowTitle(), "Quorva Fax Control for Failed Faxes");
    EXPECT_TRUE(f->mnuResend->isEnabled());
    f->mnuView[1]->trigger();
    EXPECT_EQ(f->windowTitle(), "Quorva Fax Control for Faxes Currently Being Sent");
    EXPECT_FALSE(f->mnuResend->isEnabled());
    EXPECT_TRUE(boxes.seen().empty());
    f->close();
}

TEST_F(FaxControlWindowTest, ResendCopiesTheJobFileToANewNameForTheNumberGiven)
{
    addJob(fax::Queue::Sent, "555-0100", "Steel Co", 2);
    // The last argument is the number of pages. This fax has one and the other two, so the page
    // counts below tell which of them was copied.
    addJob(fax::Queue::Sent, "555-0200", "Iron Inc", 1);
    QPointer<frmFaxct> f = open();
    ASSERT_EQ(f->FaxMan1->count(), 2);

    // nothing selected: the first fax is offered; an emptied answer or Cancel sends nothing
    boxes.queueText("");
    f->mnuResend->trigger();
    boxes.queue(ui::vbCancel);
    f->mnuResend->trigger();
    // One input box per try and no other: giving up is not reported as an error.
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.seen()[0].kind, ui::BoxKind::Input);
    EXPECT_EQ(boxes.seen()[0].title, "Re-Fax");
    EXPECT_EQ(boxes.seen()[0].text, "Enter new fax number if necessary");
    // With no selection the number offered is that of the first row.
    EXPECT_EQ(boxes.seen()[0].defaultText, "555-0100");
    EXPECT_TRUE(jobs(fax::Queue::Pending).isEmpty());
    boxes.clear();

    // a number that is no dial string is refused with a message
    boxes.queueText("-o evil");
    // The text answers the number box, and this OK closes the refusal after it.
    boxes.queue(ui::vbOK);
    f->mnuResend->trigger();
    EXPECT_EQ(boxes.seen()[1].title, "Invalid Fax Number");
    EXPECT_TRUE(jobs(fax::Queue::Pending).isEmpty());
    boxes.clear();

    // Selecting the second row shows that the selection is used rather than the first fax.
    f->FaxMan1->setSelectedIndex(1);
    boxes.queueText("555-0199");
    f->mnuResend->trigger();
    EXPECT_EQ(boxes.seen().size(), 1u);
    const QList<fax::FaxItem> pending = jobs(fax::Queue::Pending);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].values.toFaxNumber, "555-0199");
    EXPECT_EQ(pending[0].values.toCompany, "Iron Inc");
    EXPECT_EQ(pending[0].values.message, "Hello");
    EXPECT_EQ(pending[0].pages, 2);   // the cover page and the one page of the fax
    // The job file holds the fax page alone; the cover page is counted in the job's pages but is
    // not in this file.
    EXPECT_EQ(pageRows(jobFolder(pending[0]) + "/job.fmf").size(), 1);
    EXPECT_TRUE(QDir(g.TempDir).entryList({"FX*.FMF"}, QDir::Files).isEmpty());   // the copy went once sent
    EXPECT_EQ(f->TickCount, 0);
    EXPECT_EQ(jobs(fax::Queue::Sent).size(), 2);   // the fax itself stays where it was
    f->close();
}

TEST_F(FaxControlWindowTest, ADoubleClickResendsInEveryQueueAndABrokenJobFileIsTold)
{
    const QString id = addJob(fax::Queue::Pending, "555-0100");
    QPointer<frmFaxct> f = open();
    // The menu entry is off for pending faxes, yet the double click below must still offer to
    // re-send.
    ASSERT_FALSE(f->mnuResend->isEnabled());
    // the job file is damaged after it was queued
    const QString jobFile = f->FaxMan1->item(0).jobFile;
    samples::writeFile(jobFile, "damaged");
    boxes.queueText("555-0100");
    boxes.queue(ui::vbOK);
    // The signal is raised directly with the row number, so no mouse position has to be worked
    // out.
    Q_EMIT f->FaxMan1->itemDoubleClicked(0);
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.seen()[1].title, "Error resending fax");
    EXPECT_EQ(boxes.seen()[1].style, ui::vbCritical);
    EXPECT_EQ(boxes.seen()[1].text, "Can't convert previous fax files:\r\r'" + jobFile + "'");
    // The one job left is the damaged original; the failed attempt queued nothing beside it.
    EXPECT_EQ(jobs(fax::Queue::Pending).size(), 1);
    f->close();
}

TEST_F(FaxControlWindowTest, TheLogOf47FaxesIsTwoPagesEachWithItsHeader)
{
    // 47 is the smallest number that needs a second page: the first holds 46 rows, Company 0 to
    // Company 45, and Company 46 with 555-1046 goes over.
    for (int i = 0; i < 47; ++i)
        addJob(fax::Queue::Failed, QString("555-%1").arg(1000 + i), QString("Company %1").arg(i));
    const QString pdf = inst.path("log.pdf");
    QPrinter& printer = ui::currentPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QPointer<frmFaxct> f = open();
    ASSERT_EQ(f->FaxMan1->count(), 47);
    f->mnuPrint->trigger();
    EXPECT_TRUE(boxes.seen().empty());
    const samples::ToolRun info = samples::runTool("pdfinfo", {pdf});
    EXPECT_TRUE(info.output.contains(QRegularExpression("Pages:\\s+2\\b"))) << info.output.toStdString();
    const samples::ToolRun text = samples::runTool("pdftotext", {"-layout", pdf, "-"});
    ASSERT_EQ(text.exitCode, 0);
    // pdftotext ends each page with a form feed, so splitting there gives one text per page, and
    // the empty piece after the last is dropped.
    const QStringList pages = text.output.split('\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        for (const char* heading : {"Company", "To", "Phone", "Remote ID", "From", "Date", "Time", "Pgs", "Snt"})
            EXPECT_TRUE(pages[p].contains(heading)) << heading;
        EXPECT_TRUE(pages[p].contains(QString("Page: %1").arg(p + 1)));
        EXPECT_TRUE(pages[p].contains("Quorva Fax Control for Failed Faxes"));
    }
    // The day in the desktop's short form (four-digit year), the time of day clear of it.
    const fax::FaxItem first = f->FaxMan1->item(0);
    // The date follows the desktop's format and may contain dots, so it is escaped to match
    // literally.
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QRegularExpression::escape(first.date()) + "\\s+" + first.time())))
        << first.date().toStdString() << "\n" << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains("Company 45"));
    EXPECT_FALSE(pages[0].contains("Company 46"));
    EXPECT_TRUE(pages[1].contains("Company 46"));
    EXPECT_TRUE(pages[1].contains("555-1046"));

    // an empty queue prints nothing
    QFile::remove(pdf);
    // The first PDF has just been removed, so a file found afterwards could only come from
    // printing the empty list.
    f->mnuView[0]->trigger();
    f->mnuPrint->trigger();
    EXPECT_FALSE(QFile::exists(pdf));
    // The printer object is shared, so the file name is cleared for whatever prints next.
    printer.setOutputFileName({});
    f->close();
}

// The log goes to the printer chosen in the settings, not to the one last used, and leaves that
// printer upright for what is printed next.
TEST_F(FaxControlWindowTest, TheLogGoesToTheChosenPrinter)
{
    const QString p1 = qEnvironmentVariable("QUORVA_TEST_PRINTER"), p2 = qEnvironmentVariable("QUORVA_TEST_PRINTER2");
    const QString pdfOut = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (p1.isEmpty() || p2.isEmpty() || pdfOut.isEmpty())
        GTEST_SKIP() << "no print queues: start them with tools/services (QUORVA_TEST_PRINTER, QUORVA_TEST_PRINTER2)";
    addJob(fax::Queue::Failed, "555-0100", "Chosen Co");
    // The printer last used is p1 while the setting names p2, so a job found in the queue of p2
    // shows that the setting won.
    ASSERT_TRUE(ui::selectPrinter(p1));
    g.ClientPrinter = p2;
    const PrintWatch watch(p2, pdfOut);
    QPointer<frmFaxct> f = open();
    f->mnuPrint->trigger();
    const QStringList jobs = watch.jobs({f->windowTitle()}, 1);
    ASSERT_EQ(jobs.size(), 1) << watch.why().toStdString();
    EXPECT_EQ(PrintWatch::queueOf(jobs[0]), p2);
    EXPECT_EQ(ui::currentPrinter().pageLayout().orientation(), QPageLayout::Portrait);
    g.ClientPrinter.clear();
    f->close();
}

TEST_F(FaxControlWindowTest, TheWindowKeepsItsSmallestSizeAndTheListFillsIt)
{
    QPointer<frmFaxct> f = open();
    f->resize(20, 20);
    // The request for 20 by 20 is raised to the minimum, 4440 / 15 = 296 wide and 2790 / 15 = 186
    // high.
    EXPECT_EQ(f->width(), 4440 / 15);
    EXPECT_EQ(f->height(), (600 + 2190) / 15);
    f->resize(700, 500);
    EXPECT_EQ(f->FaxMan1->geometry(), QRect(0, 0, 700, 500));
    f->close();
    // Closing must hand the frame an empty menu list, or it would keep pointers to the menus of a
    // closed window.
    EXPECT_TRUE(frame.menus.isEmpty());
}
