/*
 * Connects the print tests to a real queue named by the environment and reads the resulting PDFs.
 * Without both variables, SetUp skips the test before a printer is selected.
 */
#include "tests/output/print_support.h"
#include "common/process_state.h"
#include "platform/ui/printer.h"
#include "tests/platform/image_samples.h"

#include <QRegularExpression>

void PrintTest::SetUp()
{
    OutputTest::SetUp();
    printer = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    pdfOut = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (printer.isEmpty() || pdfOut.isEmpty())
        GTEST_SKIP() << "no print queue: start it with tools/services (QUORVA_TEST_PRINTER)";
    watch = PrintWatch(printer, pdfOut);
    g.DefaultPrinter = printer;
    ASSERT_TRUE(ui::selectPrinter(printer));
}

QStringList PrintTest::jobsTitled(const QString& title, int count) const { return watch.jobs({title}, count); }

QSizeF PrintTest::pageSize(const QString& pdf)
{
    const QString info = samples::runTool("pdfinfo", {pdf}).output;
    const QRegularExpressionMatch m = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(info);
    // A line with 612 x 792 pts gives that size. Without a match the result is an invalid size of
    // -1 by -1, which equals no real sheet.
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}
