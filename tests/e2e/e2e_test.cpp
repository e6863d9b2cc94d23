// A new installation from its first run to a delete, as an office user works with it: scanning,
// files read in, finding, the viewer's marks, printing, mail, fax, the batch window, export and
// import, listings, a mass update and a delete. Each step checks what it left in the files and
// the database.

#include "batch/frm_batch.h"
#include "batch/frm_import.h"
#include "capture/frm_scan.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/config_loading.h"
#include "find/frm_ascii.h"
#include "find/frm_delete.h"
#include "find/frm_export.h"
#include "find/frm_find.h"
#include "find/frm_list.h"
#include "find/frm_select.h"
#include "find/frm_update.h"
#include "output/frm_email.h"
#include "output/frm_fax.h"
#include "output/frm_print.h"
#include "platform/image/image_document.h"
#include "platform/image/image_view.h"
#include "settings/frm_info.h"
#include "tests/capture/capture_fixture.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/new_installation.h"
#include "tests/output/mail_support.h"
#include "tests/output/output_fixture.h"
#include "tests/support/paper_queue.h"
#include "tests/support/print_jobs.h"
#include "tests/support/scripted_prompter.h"
#include "viewer/frm_view.h"
#include "viewer/frm_vt_rec.h"
#include "viewer/frm_vt_stm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <poppler-qt6.h>

namespace {

// The index entries of the two scanned reports (the second one names two heats and parts).
const Report kScanned[] = {{"H1001", "PT-100", "PO500", "Acme Steel", "Mill 7"},
                           {"H2002 H2003", "PT-200 PT-201", "PO600", "Bolt Co", "Mill 9"}};

} // namespace

// What the first run made: the settings file, the SQLite database and the DATA folder.
void NewInstallation::firstRun()
{
    SCOPED_TRACE("first run");
    EXPECT_EQ(QLocale().name(), "C");
    if (!qEnvironmentVariableIsEmpty("QUORVA_TEST_DISPLAY"))
        EXPECT_EQ(QGuiApplication::platformName(), "xcb") << "the windows are not on the test display";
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
    // Dropped on the toolbar, where the bar-sized frame has room for it: the event goes to the
    // control under the mouse and from there up to the first window that takes drops.
    const QPoint at = m_frame->tlbMain->geometry().center();
    QWidget* target = m_frame->childAt(at);
    if (!target)
        target = m_frame;
    const QPoint local = target->mapFrom(m_frame, at);
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted()) << "the bar refused the files";
    QDropEvent dropped(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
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

frmFind* NewInstallation::finder()
{
    if (auto* f = window<frmFind>("frmFind"))
        return f;
    return qobject_cast<frmFind*>(openFromMenu(m_frame->mnuFind, "frmFind"));
}

QList<qint32> NewInstallation::find(const QString& field, const QString& criteria)
{
    frmFind* f = finder();
    EXPECT_TRUE(f);
    if (!f)
        return {};
    for (QLineEdit* box : {f->txtHeat, f->txtPart, f->txtPO, f->txtVend, f->txtMfg, f->txtImgNum})
        box->clear();
    auto* box = f->findChild<QLineEdit*>(field);
    EXPECT_TRUE(box) << field.toStdString();
    if (!box)
        return {};
    type(box, criteria);
    QTest::keyClick(box, Qt::Key_Return);
    settle(20);
    QList<qint32> numbers;
    for (qint32 i = 0; i <= f->LastRow() && i < f->FoundRows().size(); ++i)
        if (!numbers.contains(f->FoundRows()[i].ImageNo))
            numbers << f->FoundRows()[i].ImageNo;
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// By a heat number, by a prefix with a wildcard, by a P/O.
void NewInstallation::findThreeWays()
{
    SCOPED_TRACE("find");
    EXPECT_EQ(find("txtHeat", "H1001"), QList<qint32>{1});
    EXPECT_EQ(finder()->lblResults->text(), "1 found 1 shown");
    EXPECT_EQ(finder()->txtCurPart->text(), "PT-100");
    EXPECT_EQ(find("txtHeat", "h20*"), QList<qint32>{2});
    EXPECT_EQ(finder()->lblResults->text(), "2 found 2 shown");
    EXPECT_EQ(find("txtPO", "PO700"), (QList<qint32>{3, 4}));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_EQ(find("txtHeat", "H9*"), QList<qint32>{});
    EXPECT_EQ(boxes.onlyText(), "No records match this selection criteria");
}

frmView* NewInstallation::view()
{
    frmFind* f = finder();
    if (!f)
        return nullptr;
    click(f->cmdSelect);
    auto* chooser = window<frmSelect>("frmSelect");
    EXPECT_TRUE(chooser) << "the chooser did not open";
    if (!chooser)
        return nullptr;
    click(chooser->cmdView);
    frmView* v = nullptr;
    waitFor([&] { return (v = window<frmView>("frmView")) && !v->imcMain->image().isNull(); });
    EXPECT_TRUE(v) << "no viewer";
    return v;
}

double inkIn(const QImage& page, const QRect& area)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    int black = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++all)
            black += qGray(grey.pixel(x, y)) < 128;
    return all ? double(black) / all : 0;
}

namespace {

QRect inkBounds(const QImage& page, const QRect& area)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    QRect r;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(grey.pixel(x, y)) < 128)
                r |= QRect(x, y, 1, 1);
    return r;
}

// The most ink along one line (a row or a column) of a band.
double lineInk(const QImage& page, const QRect& band, Qt::Orientation along)
{
    double most = 0;
    if (along == Qt::Horizontal)
        for (int y = band.top(); y <= band.bottom(); ++y)
            most = std::max(most, inkIn(page, QRect(band.left(), y, band.width(), 1)));
    else
        for (int x = band.left(); x <= band.right(); ++x)
            most = std::max(most, inkIn(page, QRect(x, band.top(), 1, band.height())));
    return most;
}

QImage firstPage(const QString& path)
{
    img::ImageDocument doc;
    if (!doc.open(path))
        return {};
    doc.setPageNumber(0);
    return doc.image();
}

// A drag with the mouse on the page shown, from one page point to another.
void drag(img::ImageView* view, QPointF from, QPointF to)
{
    const QPoint a = view->mapFromImage(from).toPoint(), b = view->mapFromImage(to).toPoint();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(view, (a + b) / 2);
    QTest::mouseMove(view, b);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, b);
}

} // namespace

// Document 3 in the viewer: a rectangle and a text stamp drawn with the toolbar's tools (their
// settings asked for on first use, as a new installation has none), saved, the original viewed
// and restored.
void NewInstallation::marksInTheViewer()
{
    SCOPED_TRACE("viewer: rectangle, text stamp, save, view and restore the original");
    ASSERT_EQ(find("txtHeat", "H3001"), QList<qint32>{3});
    const QString path = dataFile(3);
    const QByteArray before = Installation::readFile(path);
    frmView* v = view();
    ASSERT_TRUE(v);

    ModalAnswerer answers;
    answers.queue("frmVTRec", [](QWidget* d) {
        auto* rec = qobject_cast<frmVTRec*>(d);
        type(rec->txtRecWidth, "4");
        rec->chkFill->setChecked(false);
        if (!rec->chkBlack->isChecked())
            rec->chkBlack->click();
        QTest::keyClick(d, Qt::Key_Escape);   // every way of closing takes the values
    });
    // The viewer's tools come on the frame's toolbar once its window is the active one.
    QAction* rectangle = nullptr;
    ASSERT_TRUE(waitFor([&] {
        rectangle = m_frame->Button("Rectangle");
        return rectangle && rectangle->isVisible() && rectangle->isEnabled();
    }));
    rectangle->trigger();
    settle(50);
    const QRect box(200, 1500, 800, 300);
    drag(v->imcMain, box.topLeft(), box.bottomRight() + QPoint(1, 1));
    settle(50);

    double fontSize = -1;   // the size the Text Properties box shows; -1 while none is chosen
    answers.queue("frmVTStm", [&fontSize](QWidget* d) {
        auto* stm = qobject_cast<frmVTStm*>(d);
        const QRegularExpressionMatch m = QRegularExpression(" ([0-9.]+) ?point").match(stm->txtFont->text());
        fontSize = m.hasMatch() ? m.captured(1).toDouble() : -1;
        EXPECT_FALSE(stm->txtFont->text().contains(QRegularExpression("\\b0 ?point"))) << stm->txtFont->text().toStdString();
        stm->optText->click();
        type(stm->txtStampText, "RECEIVED");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QAction* stamp = m_frame->Button("Stamp");
    ASSERT_TRUE(stamp && stamp->isEnabled());
    stamp->trigger();
    settle(50);
    const QRect stampArea(300, 1800, 1000, 200);
    drag(v->imcMain, stampArea.topLeft(), stampArea.bottomRight() + QPoint(1, 1));
    settle(50);
    EXPECT_EQ(answers.pending(), 0u);

    ASSERT_TRUE(v->mnuSave->isEnabled()) << "the marks did not put the viewer into editing";
    v->mnuSave->trigger();
    settle(50);
    const QString original = mdlCommon::GetNewName(path, "OR", true);
    EXPECT_EQ(Installation::readFile(original), before) << "the first save keeps the original";
    const QImage saved = firstPage(path);
    ASSERT_FALSE(saved.isNull());
    // The mouse lands on the page within a few page pixels of where it was aimed.
    EXPECT_GT(lineInk(saved, QRect(box.left() + 20, box.top() - 10, box.width() - 40, 20), Qt::Horizontal), 0.95) << "top edge";
    EXPECT_GT(lineInk(saved, QRect(box.left() - 10, box.top() + 20, 20, box.height() - 40), Qt::Vertical), 0.95) << "left edge";
    EXPECT_LT(inkIn(saved, box.adjusted(15, 15, -15, -15)), inkIn(firstPage(original), box.adjusted(15, 15, -15, -15)) + 0.01)
        << "an outline, not a block";
    const QRect letters = inkBounds(saved, stampArea.adjusted(2, 2, -2, -2));
    // The letters stand at the size the box showed (capitals more than 0.4 of it at 200 dpi; the
    // area is tall enough for a line of it), or, while no size is chosen, as large as the area
    // allows; either way a size to read.
    if (fontSize >= 0)
        EXPECT_GE(fontSize, 6) << "the Text Properties box shows a size of " << fontSize;
    EXPECT_GE(letters.height(), std::max(12.0, 0.4 * std::max(fontSize, 0.0) / 72 * 200)) << "the text stamp is too small to read";

    ASSERT_TRUE(v->mnuViewOrig->isVisible());
    v->mnuViewOrig->trigger();
    settle(50);
    EXPECT_EQ(v->ViewFile, original);
    EXPECT_EQ(inkIn(v->imcMain->image(), QRect(box.left() + 20, box.top() - 1, box.width() - 40, 3)),
              inkIn(firstPage(original), QRect(box.left() + 20, box.top() - 1, box.width() - 40, 3)));

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // Restore Original
    v->mnuRestOrig->trigger();
    settle(50);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].title, "Restore Original");
    EXPECT_EQ(Installation::readFile(path), before);
    EXPECT_FALSE(QFileInfo::exists(original));
    v->close();
    settle(50);
}

// Document 7 found and deleted: its rows and its file are gone, the other documents stay.
void NewInstallation::deleteDocument()
{
    SCOPED_TRACE("delete");
    ASSERT_EQ(find("txtHeat", "H5003"), QList<qint32>{7});
    ASSERT_TRUE(QFileInfo::exists(dataFile(7)));
    click(finder()->cmdDelete);
    auto* d = window<frmDelete>("frmDelete");
    ASSERT_TRUE(d) << "the Delete window did not open";
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    click(d->cmdDelete);
    EXPECT_TRUE(waitFor([&] { return !d->Busy(); }, 20'000));
    EXPECT_EQ(value("SELECT COUNT(*) FROM Images WHERE [Image #] = 7").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Info WHERE [Image #] = 7").toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(dataFile(7)));
    EXPECT_EQ(value("SELECT COUNT(*) FROM Images").toInt(), 6);
    EXPECT_TRUE(QFileInfo::exists(dataFile(6)));
}

// The vendor renamed throughout: every entry of "Acme Steel" (documents 1, 3, 4) now names the
// new text, and the other vendor's entries are as they were.
void NewInstallation::massUpdate()
{
    SCOPED_TRACE("mass field update");
    auto* u = qobject_cast<frmUpdate*>(openFromMenu(m_frame->mnuUpdate, "frmUpdate"));
    ASSERT_TRUE(u);
    const int vendor = u->cboField->findText("Vendor");
    ASSERT_GE(vendor, 0);
    u->cboField->setCurrentIndex(vendor);
    type(u->txtOldValue, "Acme Steel");
    type(u->txtNewValue, "Acme Steel & Wire");
    click(u->cmdAdd);
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    click(u->cmdCheck);
    ASSERT_EQ(u->grdInput->rowCount(), 1);
    EXPECT_EQ(u->grdInput->item(0, 1)->text(), "3");
    click(u->cmdUpdate);
    waitFor([&] { return value("SELECT COUNT(*) FROM Info WHERE [Vend Name] = 'Acme Steel'").toInt() == 0; }, 10'000);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Info WHERE [Vend Name] = 'Acme Steel'").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Info WHERE [Vend Name] = 'Acme Steel & Wire'").toInt(), 3);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Info WHERE [Vend Name] = 'Bolt Co'").toInt(), 5);
    EXPECT_EQ(find("txtVend", "acme steel & wire"), (QList<qint32>{1, 3, 4}));
    if (findWindow("frmUpdate"))
        click(u->cmdCancel);
}

void NewInstallation::exportAndImport()
{
    SCOPED_TRACE("export and import into a second installation");
    ASSERT_EQ(find("txtPO", "PO700"), (QList<qint32>{3, 4}));
    click(finder()->cmdExport);
    auto* e = window<frmExport>("frmExport");
    ASSERT_TRUE(e) << "the Export window did not open";
    EXPECT_EQ(e->lstImages->count(), 2);
    const QString out = m_inst.path("export");
    QDir().mkpath(out);
    type(e->txtExportDir, out);
    {
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        click(e->cmdExport);
        waitFor([&] { return !findWindow("frmExport"); }, 20'000);
        EXPECT_TRUE(boxes.seen().isEmpty()) << boxes.seen()[0].text.toStdString();
    }
    const QByteArray exported = Installation::readFile(out + "/QUORVA.EXP");
    EXPECT_TRUE(exported.startsWith("\"IMG\",3,")) << exported.left(60).toStdString();
    EXPECT_TRUE(exported.contains("\"INF\",4,\"H4001\",\"PT-400\",\"PO700\""));
    EXPECT_EQ(Installation::readFile(out + "/TR000003.TIF"), Installation::readFile(dataFile(3)));
    EXPECT_EQ(Installation::readFile(out + "/TR000004.TIF"), Installation::readFile(dataFile(4)));

    QTemporaryDir second;
    ASSERT_TRUE(second.isValid());
    switchInstallation(second.path() + "/", true);
    EXPECT_EQ(g.DatabasePath, second.path() + "/Quorva.mdb");
    auto* i = qobject_cast<frmImport*>(openFromMenu(m_frame->mnuImport, "frmImport"));
    if (i) {
        type(i->txtImportDir, out);
        type(i->txtImportFile, out + "/QUORVA.EXP");
        EXPECT_EQ(QDir(i->txtDataDir->text()).absolutePath(), QDir(g.DataDir).absolutePath());
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        click(i->cmdImport);
        waitFor([&] { return value("SELECT COUNT(*) FROM Images").toInt() == 2; }, 20'000);
        for (const auto& b : boxes.seen())
            EXPECT_FALSE(b.text.contains("rror")) << b.text.toStdString();
        EXPECT_EQ(rows("SELECT [Image #] FROM Images ORDER BY [Image #]"), (QList<QVariantList>{{3}, {4}}));
        EXPECT_EQ(entriesOf(4), QStringList{"H4001|PT-400|PO700|Acme Steel|Mill 7"});
        EXPECT_EQ(Installation::readFile(dataFile(4)), Installation::readFile(out + "/TR000004.TIF"));
        EXPECT_TRUE(dataFile(4).startsWith(second.path()));
    }
    switchInstallation(m_inst.root(), false);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Images").toInt(), 7) << "the first installation is as it was";
}

TEST_F(NewInstallation, FromTheFirstRunToADelete)
{
    firstRun();
    scan(kScanned[0], 1);
    scan(kScanned[1], 2);
    readFilesIn();
    splitInBatch();
    findThreeWays();
    marksInTheViewer();
    printWithNoPrinterChosen();
    settingsOfTheOffice();
    printWithHeader();
    printOnARemovedPrinter();
    mailWithoutLogin();
    faxToTheServer();
    exportAndImport();
    rangeListing();
    textListing();
    massUpdate();
    deleteDocument();
}

// The About box over a child window, on the display: it takes the focus as it opens, so that
// Escape closes it and leaves the child window as it was.
TEST_F(EndToEndTest, TheAboutBoxTakesTheFocusAsItOpens)
{
    QPointer<QWidget> find = openFromMenu(m_frame->mnuFind, "frmFind");
    ASSERT_TRUE(find);
    m_frame->mnuAbout->trigger();
    QPointer<QWidget> about;
    const bool active = waitFor([&] {
        about = findWindow("frmAbout");
        QWidget* focus = QApplication::focusWidget();
        return about && QApplication::activeWindow() == about && focus && about->isAncestorOf(focus);
    });
    ASSERT_TRUE(about);
    ASSERT_TRUE(active) << "the active window is "
                        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !about || !about->isVisible(); }));
    EXPECT_TRUE(find && find->isVisible());
}
