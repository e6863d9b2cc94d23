#pragma once
// Printing on the cups-pdf queues of tools/services: each job becomes a PDF in QUORVA_TEST_PDF_OUT
// whose name starts with the job's title (the document's file name).

#include "tests/output/output_fixture.h"

#include <QDateTime>
#include <QSizeF>
#include <QStringList>

// The finished PDFs in `folder` of jobs titled `title`, printed since `since`, sorted by job
// number; waits (up to a minute) until `count` are there (fewer when they did not come).
QStringList printedJobs(const QString& folder, const QString& title, int count, const QDateTime& since);

class PrintTest : public OutputTest {
protected:
    void SetUp() override;
    // Waits (up to a minute) until `count` finished PDFs of jobs titled `title`, printed since the
    // test began, are there; returns
    // them sorted by job number (fewer when they did not come).
    QStringList jobsTitled(const QString& title, int count) const;
    // The first page's size in points, from pdfinfo.
    static QSizeF pageSize(const QString& pdf);
    QString printer, pdfOut;
    QDateTime started;
};
