#pragma once
// Printing on the cups-pdf queues of tools/services: each job becomes a PDF in QUORVA_TEST_PDF_OUT
// whose name starts with the job's title (the document's file name).

#include "tests/output/output_fixture.h"
#include "tests/support/print_jobs.h"

#include <QSizeF>
#include <QStringList>

class PrintTest : public OutputTest {
protected:
    void SetUp() override;
    // The finished PDFs of this test's jobs titled `title`, sorted by job number: waits until
    // `count` are there (fewer when they did not come; `watch.why()` then says what the queue holds).
    QStringList jobsTitled(const QString& title, int count) const;
    // The first page's size in points, from pdfinfo.
    static QSizeF pageSize(const QString& pdf);
    QString printer, pdfOut;
    PrintWatch watch;
};
