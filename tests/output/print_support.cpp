#include "tests/output/print_support.h"
#include "common/process_state.h"
#include "platform/ui/printer.h"
#include "tests/platform/image_samples.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

void PrintTest::SetUp()
{
    OutputTest::SetUp();
    printer = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    pdfOut = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (printer.isEmpty() || pdfOut.isEmpty())
        GTEST_SKIP() << "no print queue: start it with tools/services (QUORVA_TEST_PRINTER)";
    started = QDateTime::currentDateTime().addSecs(-1);
    g.DefaultPrinter = printer;
    ASSERT_TRUE(ui::selectPrinter(printer));
}

QStringList PrintTest::jobsTitled(const QString& title, int count) const { return printedJobs(pdfOut, title, count, started); }

QStringList printedJobs(const QString& folder, const QString& title, int count, const QDateTime& since)
{
    static const QRegularExpression jobNumber("job_(\\d+)\\.pdf$");
    QStringList ready;
    QElapsedTimer clock;
    clock.start();
    do {
        ready.clear();
        const QFileInfoList files = QDir(folder).entryInfoList({title + "*.pdf"}, QDir::Files);
        for (const QFileInfo& file : files)
            if (file.lastModified() >= since && samples::runTool("pdfinfo", {file.filePath()}).exitCode == 0)
                ready << file.filePath();
        if (ready.size() >= count)
            break;
        QThread::msleep(200);
    } while (clock.elapsed() < 60'000);
    std::sort(ready.begin(), ready.end(), [](const QString& a, const QString& b) {
        return jobNumber.match(a).captured(1).toInt() < jobNumber.match(b).captured(1).toInt();
    });
    return ready;
}

QSizeF PrintTest::pageSize(const QString& pdf)
{
    const QString info = samples::runTool("pdfinfo", {pdf}).output;
    const QRegularExpressionMatch m = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(info);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}
