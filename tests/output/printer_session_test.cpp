// The program's print document: tab columns, pages, and the end of the document, printed into a
// PDF file.

#include "output/printer_session.h"
#include "platform/ui/printer.h"
#include "tests/output/output_fixture.h"
#include "tests/output/print_support.h"
#include "tests/platform/image_samples.h"
#include "tests/support/paper_queue.h"

#include <QPrinter>
#include <QRegularExpression>

using namespace frmCommon;

namespace {

class PrinterSessionTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        file = inst.path("session.pdf");
        ui::currentPrinter().setOutputFileName(file);
    }
    void TearDown() override
    {
        printerSession().endDoc();
        ui::currentPrinter().setOutputFileName(QString());
        ui::selectPrinter(qEnvironmentVariable("QUORVA_TEST_PRINTER"));
        OutputTest::TearDown();
    }
    int pages() const
    {
        const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(samples::runTool("pdfinfo", {file}).output);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    QString file;
};

} // namespace

TEST_F(PrinterSessionTest, TabsGoToTextColumnsOfTheFontAndBackToTheNextLineWhenPassed)
{
    PrinterSession& s = printerSession();
    s.setFont("Arial", 12);
    s.print("AB");
    ASSERT_TRUE(s.isOpen());
    const double column = s.columnWidth();
    // Arial's metric twin: 904 / 2048 of the font's size in points, at the printer's resolution.
    EXPECT_NEAR(column, 12 * 904 / 2048.0 * ui::currentPrinter().resolution() / 72, 1.0);
    const double top = s.currentY();
    s.tab(10);
    EXPECT_NEAR(s.currentX(), s.leftMargin() + 9 * column, 0.01);
    EXPECT_EQ(s.currentY(), top);
    s.print("A rather long text that passes column five");
    s.tab(5);
    EXPECT_NEAR(s.currentX(), s.leftMargin() + 4 * column, 0.01);
    EXPECT_GT(s.currentY(), top) << "on the next line";
    EXPECT_EQ(s.endDoc(), "");
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(pages(), 1);
}

TEST_F(PrinterSessionTest, ANewPageIsAddedOnlyWhenSomethingFollowsIt)
{
    PrinterSession& s = printerSession();
    s.print("Cover");
    s.newPage();
    EXPECT_EQ(s.endDoc(), "");
    EXPECT_EQ(pages(), 1) << "no empty page at the end";

    s.print("Cover");
    s.newPage();
    s.print("Report");
    EXPECT_EQ(s.currentY(), s.topMargin()) << "the new page starts at the top";
    EXPECT_EQ(s.endDoc(), "");
    EXPECT_EQ(pages(), 2);
}

// A queue that refuses the job as it is handed over (the job was begun on a queue that took jobs):
// the end of the document says so and names the printer, and nothing was printed.
TEST_F(PrintTest, AJobTheQueueRefusesEndsWithItsReason)
{
    const PaperQueue refusing(printer, "Letter");
    ASSERT_TRUE(ui::selectPrinter(refusing.name)) << RunTool("lpstat", {"-v"}).toStdString();
    PrinterSession& s = printerSession();
    const QString title = "Refused " + refusing.name;
    s.setDocName(title);
    s.print("Refused");
    RunTool("cupsreject", {refusing.name});
    const QString why = s.endDoc();
    EXPECT_TRUE(why.contains(refusing.name) && why.contains("did not take the job")) << why.toStdString();
    EXPECT_EQ(watch.submitted({title}), QStringList());
    ASSERT_TRUE(ui::selectPrinter(printer));
}
