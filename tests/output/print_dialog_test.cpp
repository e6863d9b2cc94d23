// The print dialog: its layout for the settings, its checks, and the jobs it starts.

#include "tests/output/print_support.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "output/frm_print.h"
#include "platform/ui/printer.h"
#include "tests/support/paper_queue.h"
#include "tests/support/second_press.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using quorva::frmPrint;

namespace {

using PrintDialog = OutputTest;

// Widgets are placed in pixels and the expected values are in twips, 15 to the pixel: y = 8 gives
// 120.
int top(const QWidget* w) { return w->y() * 15; }

// Qt holds back deleteLater until control returns to an event loop. Sending those events by hand
// lets a test check right away that a dialog has deleted itself.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct Layout {
    int pages, copies, annotate, height;   // Tops in twips; 0 = row hidden
    bool header;
};

Layout layoutOf(const frmPrint& f)
{
    // isHidden reads the widget's own flag, so it works on a dialog that was never shown, where
    // isVisible would be false for all rows.
    auto at = [](const QWidget* label) { return label->isHidden() ? 0 : top(label); };
    return {at(f.lblPages), at(f.lblCopies), at(f.lblAnnotate), f.HeightTwips(), !f.lblComp->isHidden()};
}

// Three of the settings go straight into g, while AskForCopies goes to the settings file, so the
// dialog must read that one from there.
void setSettings(bool addMessage, const QString& defaultPages, const QString& askForCopies, bool annotate,
                 const QString& ini)
{
    g.AddMessageOn = addMessage;
    g.DefaultPages = defaultPages;
    g.AnnotateOn = annotate;
    mdlCommon::PutIni(ini, "Info", "AskForCopies", askForCopies);
}

} // namespace

TEST_F(PrintDialog, LaysOutOnlyWhatIsLeftToAsk)
{
    struct {
        bool addMessage;
        QString defaultPages, askForCopies;
        bool annotate;
        // The first visible row stands at 3360 with the message header and at 120 without it, and
        // each further row is 360 lower. An empty page default or an AskForCopies other than True
        // hides its row. The height is the annotate row plus 1590, for example 4080 + 1590 = 5670.
        Layout expected;
    } cases[] = {
        {true, "All", "True", true, {3360, 3720, 4080, 5670, true}},
        {true, "", "True", false, {0, 3360, 3720, 5310, true}},
        {false, "All", "True", false, {120, 480, 840, 2430, false}},
        {false, "", "False", true, {0, 0, 120, 1710, false}},
        {false, "All", "", false, {120, 0, 480, 2070, false}},
    };
    for (const auto& c : cases) {
        setSettings(c.addMessage, c.defaultPages, c.askForCopies, c.annotate, g.IniFile);
        frmPrint f;
        f.FormatWindow();
        const Layout l = layoutOf(f);
        const std::string what = c.defaultPages.toStdString() + "/" + c.askForCopies.toStdString();
        EXPECT_EQ(l.pages, c.expected.pages) << what;
        EXPECT_EQ(l.copies, c.expected.copies) << what;
        EXPECT_EQ(l.annotate, c.expected.annotate) << what;
        EXPECT_EQ(l.height, c.expected.height) << what;
        EXPECT_EQ(l.header, c.expected.header) << what;
        EXPECT_EQ(f.lblTag->isHidden(), !c.addMessage);
        EXPECT_EQ(f.txtTag->isEnabled(), c.addMessage);
        EXPECT_EQ(top(f.cmdPrint), c.expected.annotate + 360);
        EXPECT_EQ(top(f.txtPrintMsg), c.expected.annotate + 840);
        EXPECT_EQ(f.chkAnnotate->isChecked(), c.annotate);
        EXPECT_EQ(f.txtPages->text(), c.defaultPages);
        EXPECT_EQ(f.txtCopies->text(), "1");
        // Fields must move with their labels, also when the row is hidden.
        EXPECT_EQ(top(f.txtCopies), top(f.lblCopies));
        EXPECT_EQ(top(f.chkAnnotate), top(f.lblAnnotate));
    }
}

TEST_F(PrintDialog, EveryLayoutStartsFromTheDesignedPlaces)
{
    frmPrint f;
    setSettings(false, "", "True", true, g.IniFile);
    f.FormatWindow();
    // The second call must change nothing. If rows were moved up from where they stand now,
    // instead of from their designed places, they would shift twice and miss 120 and 480.
    f.FormatWindow();
    EXPECT_EQ(top(f.lblCopies), 120);
    EXPECT_EQ(top(f.lblAnnotate), 480);
    // Going back to the full layout on the same dialog shows that rows hidden before come back at
    // their places.
    setSettings(true, "All", "True", true, g.IniFile);
    f.FormatWindow();
    EXPECT_EQ(layoutOf(f).annotate, 4080);
    EXPECT_EQ(layoutOf(f).pages, 3360);
    EXPECT_FALSE(f.lblComp->isHidden());
    EXPECT_TRUE(f.txtPages->isEnabled());
}

TEST_F(PrintDialog, PagesAndCopiesChecks)
{
    frmPrint f;
    struct {
        QString typed, after;
        bool warned;
    } pages[] = {{"1,3", "1,3", false}, {"All", "All", false}, {"", "All", false}, {"1-3", "All", true},
                 {"1, 3", "All", true}, {"all", "All", true}};
    // An empty entry becomes All without a box. Ranges, blanks and a lower-case all bring the
    // warning and are then replaced by All. An answer is queued just for the entries that warn.
    for (const auto& c : pages) {
        ScriptedPrompter boxes;
        if (c.warned)
            boxes.queue(ui::vbOK);
        f.txtPages->setText(c.typed);
        EXPECT_EQ(f.txtPages_Validate(), !c.warned) << c.typed.toStdString();
        EXPECT_EQ(f.txtPages->text(), c.after);
        if (c.warned) {
            EXPECT_EQ(boxes.onlyText(), "Pages must be 'All' or in the form 'n,m,l'");
            EXPECT_EQ(boxes.seen()[0].title, "Invalid Pages");
            EXPECT_EQ(boxes.seen()[0].icon(), ui::vbExclamation);
        }
    }
    // The leading whole number counts and is held between 1 and 100: 7x gives 7, 2.5 gives 2, 250
    // gives 100, and text without a number gives 1. The eleven-digit entry is too large for a
    // 32-bit int and must still end at 100.
    struct {
        QString typed, after;
    } copies[] = {{"0", "1"}, {"abc", "1"}, {"", "1"}, {"250", "100"}, {"7x", "7"}, {"99999999999", "100"}, {"2.5", "2"}};
    for (const auto& c : copies) {
        f.txtCopies->setText(c.typed);
        f.txtCopies_Validate();
        EXPECT_EQ(f.txtCopies->text(), c.after) << c.typed.toStdString();
    }
    f.vsbCopies->setValue(12);
    EXPECT_EQ(f.txtCopies->text(), "12");
}

TEST_F(PrintDialog, CancelPrintsNothingAndChangesNothing)
{
    setSettings(false, "All", "True", true, g.IniFile);
    // The file says False while g says True, so a cancel that took over the cleared check box, or
    // read the file again, would fail the last check.
    setIni("Info", "Annotate", "False");
    // The dialog deletes itself, so it is made on the heap and watched through a QPointer, which
    // turns null at that moment.
    QPointer<frmPrint> f = new frmPrint;
    ScriptedPrompter boxes;
    f->PrintOne("A", nullptr);
    EXPECT_TRUE(f->isVisible());
    f->chkAnnotate->setChecked(false);
    f->cmdCancel->click();
    flushDeletes();
    EXPECT_TRUE(f.isNull());
    EXPECT_TRUE(g.AnnotateOn);
}

using PrintDialogJobs = PrintTest;

TEST_F(PrintDialogJobs, NothingToAskPrintsAtOnce)
{
    g.CurImagePath = makeDocument("TR000811.TIF", 2);
    // With no message, no page default and no question about copies, nothing is left to ask, so
    // PrintOne prints without showing the dialog.
    setSettings(false, "", "False", false, g.IniFile);
    QLineEdit chooserStatus("busy");
    QPointer<frmPrint> f = new frmPrint;
    ScriptedPrompter boxes;
    f->PrintOne(" ", &chooserStatus);
    EXPECT_FALSE(f->isVisible());
    flushDeletes();
    EXPECT_TRUE(f.isNull());
    // Each page is a job of its own, so two pages in one copy make two jobs.
    EXPECT_EQ(jobsTitled("TR000811.TIF", 2).size(), 2);
    EXPECT_EQ(chooserStatus.text(), "");
    EXPECT_EQ(g.Copies, 1);
}

TEST_F(PrintDialogJobs, TheLongPageQuestionIsAskedOnceForAllCopies)
{
    g.CurImagePath = makeDocument("TR000812.TIF", {{8.5, 14}});
    setSettings(true, "All", "True", false, g.IniFile);
    setIni("Info", "Annotate", "True");
    struct {
        int answer;
        int jobs;
        QSizeF size;
    } cases[] = {{ui::vbCancel, 0, {}}, {ui::vbYes, 3, {612, 1008}}};
    // Cancel runs before Yes under the same title. Yes then gives one page times three copies,
    // three jobs, after a single question.
    for (const auto& c : cases) {
        // Set against the file's True for each case, since the case before leaves it on; the later
        // check then proves that the value was read back.
        g.AnnotateOn = false;
        QPointer<frmPrint> f = new frmPrint;
        ScriptedPrompter boxes;
        f->PrintOne("G", nullptr);
        ASSERT_TRUE(f->isVisible());
        f->txtHeat->setText("H42");
        f->txtCopies->setText("3");
        // The answer has to be queued before the click, because the question comes up while
        // click() is still running.
        boxes.queue(c.answer);
        f->cmdPrint->click();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "Larger than letter size");
        EXPECT_EQ(boxes.seen()[0].text, "This test report is longer than standard size!\r    'Yes' to reduce the image to fit\r"
                                        "    'No' to  print it as is or\r    'Cancel' to not print");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbYesNoCancel | ui::vbCritical);
        EXPECT_EQ(g.Copies, 3);
        EXPECT_EQ(g.MsgHeat, "H42");
        EXPECT_TRUE(g.AnnotateOn);   // restored from the settings after the job
        flushDeletes();
        EXPECT_TRUE(f.isNull());
        if (c.jobs > 0) {
            const QStringList jobs = jobsTitled("TR000812.TIF", c.jobs);
            ASSERT_EQ(jobs.size(), c.jobs);
            for (const QString& job : jobs)
                EXPECT_EQ(pageSize(job), c.size);
        }
    }
    EXPECT_TRUE(outputFiles().isEmpty());
}

// Standard size is the paper of the printer: an A4 page on an A4 queue is printed as it is without
// a question, a longer page is asked about; on a Letter queue an A4 page is longer than the paper.
TEST_F(PrintDialogJobs, StandardSizeIsThePrintersOwnPaper)
{
    const PaperQueue a4(printer, "A4"), letter(printer, "Letter");
    ASSERT_TRUE(ui::installedPrinters().contains(a4.name)) << RunTool("lpstat", {"-v"}).toStdString();
    ASSERT_TRUE(ui::installedPrinters().contains(letter.name));
    setSettings(false, "", "False", false, g.IniFile);
    const struct {
        // Refers to the queues declared above, which must outlive this table.
        const PaperQueue& queue;
        const char* sizeCode;
        QSizeF inches;
        int answer;   // 0: no question
        // There are 72 points to the inch: 8.27 by 11.69 inches is about 595 by 842, and 8.5 by 14
        // is 612 by 1008. Yes selects the 612 by 1008 sheet, while No keeps the queue's own paper.
        QSize points;
    } cases[] = {
        {a4, "A", {8.27, 11.69}, 0, {595, 842}},
        {a4, " ", {8.5, 11}, 0, {595, 842}},
        {a4, "G", {8.5, 14}, ui::vbNo, {595, 842}},
        {a4, "G", {8.5, 14}, ui::vbYes, {612, 1008}},
        {letter, "A", {8.27, 11.69}, ui::vbYes, {612, 1008}},
        {letter, "A", {8.27, 11.69}, ui::vbNo, {612, 792}},
        {letter, " ", {8.5, 11}, 0, {612, 792}},
    };
    int n = 830;
    for (const auto& c : cases) {
        // A new number for each case, from TR000831.TIF on, keeps the jobs of one case from being
        // counted in another.
        const QString name = QString("TR%1.TIF").arg(++n, 6, 10, QChar('0'));
        SCOPED_TRACE(name.toStdString() + " on " + c.queue.name.toStdString() + " code '" + c.sizeCode + "'");
        g.CurImagePath = makeDocument(name, {c.inches});
        g.ClientPrinter = c.queue.name;
        // The fixture's watch follows the default queue, so each case needs one for its own queue,
        // made before printing starts.
        const PrintWatch jobs(c.queue.name, pdfOut);
        ScriptedPrompter boxes;
        if (c.answer)
            boxes.queue(c.answer);
        QPointer<frmPrint> f = new frmPrint;
        f->PrintOne(c.sizeCode, nullptr);
        flushDeletes();
        EXPECT_EQ(boxes.seen().size(), c.answer ? 1 : 0);
        const QStringList pdfs = jobs.jobs({name}, 1);
        ASSERT_EQ(pdfs.size(), 1) << jobs.why().toStdString();
        // toSize rounds to whole points, so fractions in the reported paper size do not matter.
        EXPECT_EQ(pageSize(pdfs[0]).toSize(), c.points);
        EXPECT_EQ(PrintWatch::queueOf(pdfs[0]), c.queue.name);
    }
    // SetUp does not reset this choice, so it is cleared here before other tests print.
    g.ClientPrinter.clear();
}

// Print waits while the pages go out (events run between pages): a double click on it, or a
// second click meanwhile, prints the document once.
TEST_F(PrintDialogJobs, ASecondPressOnPrintWhileItPrintsPrintsNothingMore)
{
    g.CurImagePath = makeDocument("TR000813.TIF", 2);
    setSettings(false, "All", "True", false, g.IniFile);   // pages and copies asked: the dialog shows
    for (SecondPress second : {SecondPress::DoubleClick, SecondPress::Click}) {
        SCOPED_TRACE(describe(second));
        QPointer<frmPrint> f = new frmPrint;
        ScriptedPrompter boxes;
        f->PrintOne(" ", nullptr);
        ASSERT_TRUE(f->isVisible());
        clickWithSecondPress(f->cmdPrint, second);
        // Lets waiting events run, so that a second press handled late would still show its effect
        // before the checks.
        QTest::qWait(50);
        flushDeletes();
        EXPECT_TRUE(f.isNull());
        EXPECT_TRUE(boxes.seen().isEmpty());
    }
    // Two pages for each of the two kinds of press make four jobs.
    EXPECT_EQ(jobsTitled("TR000813.TIF", 4).size(), 4);
    // Asking for a fifth job makes the watch wait for one that must not come; four after that wait
    // means no extra print.
    EXPECT_EQ(watch.jobs({"TR000813.TIF"}, 5, 3000).size(), 4) << "two pages printed twice";
}
