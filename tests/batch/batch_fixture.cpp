/*
 * Builds a first-run installation for each test and gives the tests helpers that make input, fill
 * in the batch window and read back what it stored. SetUp points the paths in `g` at that
 * installation, and the row and file helpers look there, so they depend on it. The scanner factory
 * hands its source over and keeps only a plain pointer, which is good for as long as the new owner
 * keeps the source.
 */
#include "tests/batch/batch_fixture.h"
#include "common/process_state.h"
#include "common/program_defaults.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/sqlite_rows.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

void BatchTest::SetUp()
{
    g.AppPath = m_inst.root();
    {
        // Lives only in this block, so a test can set up its own boxes later. The answer is queued
        // before GetIniInfo, which asks the question.
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // initialise the settings of the first run
        ASSERT_TRUE(mdlCommon::GetIniInfo(true));
        mdlDataAccess::CloseConnection();
    }
    mdlCommon::GetDefaultsFromQuorvaINI();
    // Set after the loading calls above, so that nothing loaded there replaces the test's folder.
    g.TempDir = m_inst.path("work");
    QDir().mkpath(g.TempDir);
    QDir().mkpath(m_inst.path("in"));
    g.FrameHeightAllowance = 600;
    setInfo("IgnoreSize", "True");
    // `noScanner` is read when the factory is called, so a test can still set it after SetUp.
    scan::setScannerFactory([this] {
        auto source = std::make_unique<scan::ScriptedSource>(noScanner ? QStringList{} : QStringList{"Scripted Scanner"});
        m_twn = source.get();
        return source;
    });
}

void BatchTest::TearDown()
{
    // The QPointer is null if the window has already been deleted, which avoids a second delete.
    if (window) {
        window->ImagesAdded = true;   // no question while the test ends
        delete window.data();
    }
    // The factory captured this fixture and must not outlast it.
    scan::setScannerFactory({});
}

batch::frmBatch* BatchTest::open()
{
    window = new batch::frmBatch(frame);
    window->show();
    return window;
}

QString BatchTest::writeTiff(const QString& name, int pages)
{
    const QString path = m_inst.path("in/" + name);
    img::ImageDocument doc;
    for (int i = 0; i < pages; ++i) {
        doc.setImage(monoPage(200, 300 + i, 200));
        // The first page is saved without appending and later ones are added to it. Three pages
        // have heights 300, 301 and 302, which makes their order visible.
        doc.setAppendImage(i > 0);
        EXPECT_TRUE(doc.saveAs(path).ok());
    }
    return path;
}

QString BatchTest::dropList(const QStringList& paths)
{
    // Each path is followed by a tab, the last one too: "a" and "b" give "a\tb\t".
    QString list;
    for (const QString& p : paths)
        list += p + "\t";
    return list;
}

void BatchTest::enter(batch::frmBatch* f, const QString& heat, const QString& part, const QString& po,
                      QRadioButton* action)
{
    f->txtHeat->setPlainText(heat);
    f->txtPart->setPlainText(part);
    f->txtPO->setPlainText(po);
    if (action)
        action->setChecked(true);
}

QList<QVariantList> BatchTest::rows(const QString& sql) const { return sqliteRows(g.DatabasePath, sql); }

void BatchTest::exec(const QString& sql) const
{
    rows(sql);
}

QStringList BatchTest::dataFiles() const
{
    // Hidden files are asked for because names starting with a dot count as hidden on Unix.
    QStringList names = QDir(g.DataDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // but for the lock files writers keep for the next writer (gone with their holder)
    names.removeIf([](const QString& name) { return name.startsWith(".quorva~") && name.endsWith("~lock"); });
    return names;
}

QStringList BatchTest::fields(const QString& path)
{
    img::ImageDocument doc;
    if (!doc.open(path))
        return {};
    QStringList out;
    for (int tag = 8761; tag <= 8765; ++tag)
        out << doc.attributes()->value("TIFF_TAG_" + QString::number(tag)).value_or("<none>");
    return out;
}

QList<QSize> BatchTest::pageSizes(const QString& path)
{
    img::ImageDocument doc;
    QList<QSize> sizes;
    if (!doc.open(path))
        return sizes;
    for (int i = 0; i < doc.pageCount(); ++i) {
        doc.setPageNumber(i);
        sizes << doc.image().size();
    }
    return sizes;
}
