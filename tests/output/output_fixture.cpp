/*
 * Gives a test its own settings file, temporary folder and document folder, and points the global
 * g at them before the test body runs. The helpers then write documents into that folder, read
 * pages back and list the output folder. They rely on paths that SetUp stores, so SetUp must run
 * first.
 */
#include "tests/output/output_fixture.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "output/frm_common.h"
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"

#include <QDir>

void OutputTest::SetUp()
{
    g.IniFile = inst.path("QUORVA.INI");
    g.TempDir = inst.path("temp");
    g.HighDPI = "200";
    QDir().mkpath(g.TempDir);
    docs = inst.path("docs");
    QDir().mkpath(docs);
    frmCommon::hooks() = {};
}

void OutputTest::TearDown() { frmCommon::hooks() = {}; }

QString OutputTest::makeDocument(const QString& name, const QList<QSizeF>& pages)
{
    const QString path = docs + "/" + name;
    writeTextDocument(path, pages);
    return path;
}

void writeTextDocument(const QString& path, const QList<QSizeF>& pages)
{
    img::ImageDocument doc;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        doc.setImage(samples::textPage(200, int(i) + 1, pages[i]), 200, 200);
        // Append is off for page 0 and on from page 1, so three sizes give one file of three
        // pages. An empty list writes no file.
        doc.setAppendImage(i > 0);
        const img::Status s = doc.saveAs(path);
        EXPECT_TRUE(s.ok()) << s.text.toStdString();
    }
}

QList<QImage> OutputTest::pagesOf(const QString& path)
{
    QList<QImage> pages;
    img::ImageDocument doc;
    // A file that cannot be opened gives an empty list, so callers should check the count.
    if (!doc.open(path))
        return pages;
    for (int i = 0; i < doc.pageCount(); ++i) {
        doc.setPageNumber(i);
        pages << doc.image();
    }
    return pages;
}

QStringList OutputTest::outputFiles()
{
    const QString folder = frmCommon::OutputFolder();
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

void OutputTest::setIni(const QString& section, const QString& key, const QString& value)
{
    mdlCommon::PutIni(g.IniFile, section, key, value);
}
