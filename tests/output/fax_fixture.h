#pragma once
// The fax windows' installation: the output engine's, with the fax layer's spool folder in the
// local settings folder and helpers to look into it.

#include "platform/fax/spool_backend.h"
#include "tests/output/output_fixture.h"

#include <QList>
#include <QStringList>

class FaxTest : public OutputTest {
protected:
    void SetUp() override;

    // The spool backend the windows use.
    fax::SpoolBackend spool() const;
    QList<fax::FaxItem> jobs(fax::Queue q) const { return spool().items(q); }
    // The job folder of a spooled job (its job.fmf and cover.fmf).
    QString jobFolder(const fax::FaxItem& item) const;
    // The height in rows of each page of a fax document.
    static QList<int> pageRows(const QString& path);
    // Rows of a page `inches` high once scaled to an 8.5-inch-wide fax page.
    static int faxRows(double inchesHigh);
    // Puts a fax into the spool directly and moves it to a queue; returns its id.
    QString addJob(fax::Queue q, const QString& number, const QString& company = "Steel Co", int pages = 1);
    QString ini(const QString& section, const QString& key) const;
};
