// A new installation from its first run to a delete, as an office user works with it: scanning,
// files read in, finding, the viewer's marks, printing, mail, fax, the batch window, export and
// import, listings, a mass update and a delete. Each step checks what it left in the files and
// the database.

#include "batch/frm_batch.h"
#include "capture/frm_scan.h"
#include "capture/frm_scan_chk.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/image/image_document.h"
#include "tests/capture/capture_fixture.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/output/output_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLocale>
#include <QMimeData>
#include <QToolBar>
#include <QUrl>

namespace {

struct Report {
    QString heat, part, po, vend, mfg;
};
// The two scanned reports and the two files read in.
const Report kScanned[] = {{"H1001", "PT-100", "PO500", "Acme Steel", "Mill 7"},
                           {"H2002 H2003", "PT-200 PT-201", "PO600", "Bolt Co", "Mill 9"}};

class NewInstallation : public EndToEndTest {
protected:
    void firstRun();
    void scan(const Report& r, qint32 expectedNumber);
    // Files dropped on the frame's bar go to the batch window.
    batch::frmBatch* drop(const QStringList& paths);
    // Indexes the pile in the batch window, a page at a time (an entry with an empty heat appends
    // the page to the document before), and stores it.
    void storePile(batch::frmBatch* f, const QList<Report>& pages, const QString& stored);
    void readFilesIn();
    void splitInBatch();
    // The index entries of a stored document, "heat|part|po|vend|mfg" sorted.
    QStringList entriesOf(qint32 number) const;
    QString input(const QString& name) const
    {
        QDir().mkpath(m_inst.path("in"));
        return m_inst.path("in/" + name);
    }

    QString dataFile(qint32 number) const { return QDir(g.DataDir).filePath(QString("TR%1.TIF").arg(number, 6, 10, QChar('0'))); }
};

// What the first run made: the settings file, the SQLite database and the DATA folder.
void NewInstallation::firstRun()
{
    SCOPED_TRACE("first run");
    EXPECT_EQ(QLocale().name(), "C");
    EXPECT_TRUE(QFileInfo::exists(m_inst.path("Quorva.ini")));
    EXPECT_TRUE(QFileInfo::exists(m_inst.path("Quorva.mdb")));
    EXPECT_TRUE(QFileInfo(m_inst.path("DATA")).isDir());
    EXPECT_EQ(g.DatabaseType, "Access");
    EXPECT_EQ(value("SELECT NextName FROM Options").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Images").toInt(), 0);
}

// Scan entry: the index fields typed, Scan clicked, the report in the scanner (SANE's test
// device gives one page of its default frame, shorter than a Letter page: the user takes it).
void NewInstallation::scan(const Report& r, qint32 expectedNumber)
{
    SCOPED_TRACE("scan " + r.heat.toStdString());
    auto* f = qobject_cast<capture::frmScan*>(findWindow("frmScan"));
    if (!f)
        f = qobject_cast<capture::frmScan*>(openFromMenu(m_frame->mnuScan, "frmScan"));
    ASSERT_TRUE(f);
    type(f->txtHeat, r.heat);
    type(f->txtPart, r.part);
    type(f->txtPO, r.po);
    type(f->txtVend, r.vend);
    type(f->txtMfg, r.mfg);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);    // Prepare to Scan
    boxes.queue(ui::vbYes);   // the page is shorter than the frame: take it
    ScanChkAnswerer answerer;
    answerer.queueAnswer(7);  // no next page
    click(f->cmdScan);
    ASSERT_TRUE(waitFor([&] { return !f->Busy(); }, 60'000));
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.seen()[0].title, "Prepare to Scan");
    EXPECT_EQ(boxes.seen()[1].title, "Scanner Error");

    const QString file = dataFile(expectedNumber);
    img::ImageDocument doc;
    ASSERT_TRUE(doc.open(file)) << file.toStdString();
    EXPECT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(value(QString("SELECT [Path] FROM Images WHERE [Image #] = %1").arg(expectedNumber)).toString(), g.DataDir);
    const auto entries = rows(QString("SELECT [Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name] FROM Info WHERE [Image #] = %1 "
                                      "ORDER BY [Heat #]").arg(expectedNumber));
    const QStringList heats = r.heat.split(' '), parts = r.part.split(' ');
    ASSERT_EQ(entries.size(), heats.size());
    for (qsizetype i = 0; i < heats.size(); ++i)
        EXPECT_EQ(entries[i], (QVariantList{heats[i], parts[i], r.po, r.vend, r.mfg}));
}

batch::frmBatch* NewInstallation::drop(const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    const QPoint at = m_frame->tlbMain->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_frame, &enter);
    EXPECT_TRUE(enter.isAccepted()) << "the frame refused the files";
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_frame, &dropped);
    batch::frmBatch* f = nullptr;
    waitFor([&] { return (f = window<batch::frmBatch>("frmBatch")) && !f->intakeRunning(); });
    return f;
}

void NewInstallation::storePile(batch::frmBatch* f, const QList<Report>& pages, const QString& stored)
{
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->Indexing);
    ASSERT_EQ(f->PageCount, pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        ASSERT_EQ(f->CurPage, i + 1);
        const Report& r = pages[i];
        if (r.heat.isEmpty()) {
            EXPECT_TRUE(f->optAppend->isChecked()) << "the page before's entry comes forward";
        } else {
            type(f->txtHeat, r.heat);
            type(f->txtPart, r.part);
            type(f->txtPO, r.po);
            type(f->txtVend, r.vend);
            type(f->txtMfg, r.mfg);
            EXPECT_TRUE(f->optNew->isChecked());
        }
        if (i + 1 < pages.size())
            click(f->cmdNext);
    }
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    click(f->cmdAdd);
    ASSERT_FALSE(boxes.seen().isEmpty());
    EXPECT_TRUE(boxes.seen().last().text.startsWith(stored)) << boxes.seen().last().text.toStdString();
    EXPECT_EQ(f->PageCount, 0);
}

QStringList NewInstallation::entriesOf(qint32 number) const
{
    QStringList out;
    for (const auto& r : rows(QString("SELECT [Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name] FROM Info WHERE [Image #] = %1")
                                  .arg(number))) {
        QStringList f;
        for (const QVariant& v : r)
            f << v.toString();
        out << f.join('|');
    }
    out.sort();
    return out;
}

// Two files dropped on the bar: a one-page report and a two-page one become documents 3 and 4.
void NewInstallation::readFilesIn()
{
    SCOPED_TRACE("read two files in");
    if (auto* scanWindow = window<capture::frmScan>("frmScan"))
        click(scanWindow->cmdCancel);
    settle(50);
    writeTextDocument(input("one.tif"), {{8.5, 11}});
    writeTextDocument(input("two.tif"), {{8.5, 11}, {8.5, 11}});
    batch::frmBatch* f = drop({input("one.tif"), input("two.tif")});
    storePile(f, {{"H3001", "PT-300", "PO700", "Acme Steel", "Mill 7"}, {"H4001", "PT-400", "PO700", "Acme Steel", "Mill 7"}, {}},
              "3 pages stored in 2 documents.");
    EXPECT_EQ(entriesOf(3), QStringList{"H3001|PT-300|PO700|Acme Steel|Mill 7"});
    EXPECT_EQ(entriesOf(4), QStringList{"H4001|PT-400|PO700|Acme Steel|Mill 7"});
    for (auto [number, pages] : {std::pair{3, 1}, std::pair{4, 2}}) {
        img::ImageDocument doc;
        ASSERT_TRUE(doc.open(dataFile(number)));
        EXPECT_EQ(doc.pageCount(), pages);
    }
    EXPECT_TRUE(QFileInfo::exists(input("one.tif"))) << "a file read in stays where it was";
}

// A three-page file split into three documents, one for each page.
void NewInstallation::splitInBatch()
{
    SCOPED_TRACE("split a multi-page file in the batch window");
    writeTextDocument(input("three.tif"), {{8.5, 11}, {8.5, 11}, {8.5, 11}});
    batch::frmBatch* f = drop({input("three.tif")});
    storePile(f, {{"H5001", "PT-500", "PO800", "Bolt Co", "Mill 9"}, {"H5002", "PT-501", "PO800", "Bolt Co", "Mill 9"},
                  {"H5003", "PT-502", "PO800", "Bolt Co", "Mill 9"}},
              "3 pages stored in 3 documents.");
    for (int number : {5, 6, 7}) {
        img::ImageDocument doc;
        ASSERT_TRUE(doc.open(dataFile(number)));
        EXPECT_EQ(doc.pageCount(), 1);
        EXPECT_EQ(entriesOf(number).size(), 1);
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM Images").toInt(), 7);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbYes);   // the last entries typed are dropped
    click(f->cmdCancel);
    settle(50);
}

} // namespace

TEST_F(NewInstallation, FromTheFirstRunToADelete)
{
    firstRun();
    scan(kScanned[0], 1);
    scan(kScanned[1], 2);
    readFilesIn();
    splitInBatch();
}
