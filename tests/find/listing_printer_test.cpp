// The range listing prints on the printer chosen in the settings, even as the first thing printed
// in the run, whatever printer was in use before, and on that printer's own paper.

#include "find_fixture.h"
#include "find/frm_list.h"
#include "common/process_state.h"
#include "platform/ui/printer.h"
#include "tests/support/paper_queue.h"
#include "tests/support/print_jobs.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

namespace {

class ListingPrinter : public FindTest {
protected:
    void prepare() override
    {
        FindTest::prepare();
        g.AppPath = m_inst.root();
        for (const QString& name : QDir(QUORVA_REPORT_DEFINITIONS).entryList(QDir::Files))
            QFile::copy(QString(QUORVA_REPORT_DEFINITIONS) + "/" + name, g.AppPath + name);
        addDocument(1, {"L1|P1|PO1|V1|M1|2014-05-01 10:00:00"});
    }
};
QUORVA_BOTH_ENGINES(ListingPrinter);

TEST_P(ListingPrinter, GoesToTheChosenPrinterFirstThing)
{
    const QString p1 = qEnvironmentVariable("QUORVA_TEST_PRINTER"), p2 = qEnvironmentVariable("QUORVA_TEST_PRINTER2");
    const QString pdfOut = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (p1.isEmpty() || p2.isEmpty() || pdfOut.isEmpty())
        GTEST_SKIP() << "no print queues: start them with tools/services (QUORVA_TEST_PRINTER, QUORVA_TEST_PRINTER2)";
    // The printer in use is the first queue, as at start-up; the settings chose the second.
    ASSERT_TRUE(ui::selectPrinter(p1));
    g.DefaultPrinter = p1;
    g.ClientPrinter = p2;
    const PrintWatch watch(p2, pdfOut);
    ScriptedPrompter boxes;
    QPointer<frmList> w = new frmList();
    w->txtFromDate->clear();
    w->txtToDate->clear();
    w->txtFromHeat->setText("L1");
    w->ckbWindow->setChecked(false);
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    const QStringList jobs = watch.jobs({"Test Reports by Entry Date"}, 1);
    ASSERT_EQ(jobs.size(), 1) << watch.why().toStdString();
    EXPECT_EQ(PrintWatch::queueOf(jobs[0]), p2);
    delete w.data();
    g.ClientPrinter.clear();
}

} // namespace

namespace {

// On a Letter queue the listing is printed on Letter, as the documents are: first thing in the run
// and after the printer was chosen, whatever paper the printer had before.
TEST_P(ListingPrinter, IsOnThePrintersOwnPaper)
{
    const QString p1 = qEnvironmentVariable("QUORVA_TEST_PRINTER"), pdfOut = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (p1.isEmpty() || pdfOut.isEmpty())
        GTEST_SKIP() << "no print queue: start it with tools/services (QUORVA_TEST_PRINTER)";
    const PaperQueue letter(p1, "Letter");
    ASSERT_TRUE(ui::installedPrinters().contains(letter.name)) << RunTool("lpstat", {"-v"}).toStdString();
    ASSERT_TRUE(ui::selectPrinter(p1));   // an A4 printer in use before
    g.DefaultPrinter = p1;
    g.ClientPrinter = letter.name;
    // a listing of its own for each engine: the two may print at the same time
    const bool byPart = GetParam() == TestEngine::SQLite;
    const QString title = byPart ? "Test Reports by Part Number" : "Test Reports by Manufacturer";
    const PrintWatch watch(letter.name, pdfOut);
    ScriptedPrompter boxes;
    QPointer<frmList> w = new frmList();
    w->show();
    QApplication::setActiveWindow(w);
    w->txtFromDate->clear();
    w->txtToDate->clear();
    w->txtFromHeat->setText("L1");
    QTest::mouseClick(byPart ? w->optPart : w->optMfg, Qt::LeftButton);
    if (w->ckbWindow->isChecked())
        QTest::mouseClick(w->ckbWindow, Qt::LeftButton);
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    const QStringList jobs = watch.jobs({title}, 1);
    ASSERT_EQ(jobs.size(), 1) << watch.why().toStdString();
    EXPECT_EQ(PrintWatch::queueOf(jobs[0]), letter.name);
    const QString info = RunTool("pdfinfo", {jobs[0]});
    const auto size = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(info);
    EXPECT_EQ((size.captured(1) + " x " + size.captured(2)).toStdString(), "612 x 792") << info.toStdString();
    delete w.data();
    g.ClientPrinter.clear();
}

} // namespace
