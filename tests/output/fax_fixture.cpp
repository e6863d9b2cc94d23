/*
 * Sets up the installation the fax tests run in and reads back what a fax run left in the spool
 * folder. The folder is asked from the fax configuration on each call, so a helper follows the
 * settings of that moment. Jobs are found by queue name and id, and their fax files are reduced to
 * page heights that faxRows predicts from a page's size in inches.
 */
#include "tests/output/fax_fixture.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "output/fax_layer.h"
#include "platform/image/fax_document.h"
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"

#include <QDir>

void FaxTest::SetUp()
{
    OutputTest::SetUp();
    g.AppPath = inst.root();
    g.CoverPage = inst.path("quorva.cpe");
    g.FrameHeightAllowance = 600;
}

fax::SpoolBackend FaxTest::spool() const { return fax::SpoolBackend(frmCommon::FaxBackendConfig().spoolFolder); }

QString FaxTest::jobFolder(const fax::FaxItem& item) const
{
    return QDir(spool().folder()).filePath(fax::queueName(item.queue) + "/" + item.id);
}

QList<int> FaxTest::pageRows(const QString& path)
{
    QList<int> rows;
    img::ImageDocument doc;
    // A file that cannot be opened gives an empty list, so a comparison with the expected rows
    // fails instead of crashing.
    if (!doc.open(path).ok())
        return rows;
    for (int i = 0; i < doc.pageCount(); ++i) {
        doc.setPageNumber(i);
        rows << doc.height();
    }
    return rows;
}

// Letter paper: 11 / 8.5 * 8.4706 inches of line width * 196 rows per inch = 2148.54, rounded to
// 2149.
int FaxTest::faxRows(double inchesHigh) { return int(std::lround(inchesHigh / 8.5 * (1728 / 204.0) * 196)); }

QString FaxTest::addJob(fax::Queue q, const QString& number, const QString& company, int pages)
{
    QList<QImage> list;
    for (int i = 0; i < pages; ++i)
        list << samples::textPage(200, i + 1, {8.5, 2});
    const QString file = inst.path("job-" + number + ".fmf");
    EXPECT_TRUE(img::writeFaxPages(list, file).ok());
    fax::Submission s;
    s.values.toName = "Jo Ames";
    s.values.toCompany = company;
    s.values.toFaxNumber = number;
    s.values.fromName = "Lee";
    s.values.message = "Hello";
    s.values.subject = "Requested MTR's";
    s.jobFile = file;
    s.pages = pages;
    fax::SpoolBackend backend = spool();
    const fax::Result r = backend.submit(s);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    // A submitted fax starts as pending, so only the other queues need a move.
    if (q != fax::Queue::Pending)
        EXPECT_TRUE(backend.moveJob(r.id, q, q == fax::Queue::Failed ? "No answer" : "Done").ok);
    return r.id;
}

QString FaxTest::ini(const QString& section, const QString& key) const { return mdlCommon::GetIni(g.IniFile, section, key); }
