/*
 * Builds a first-run installation for each test of the scan entry window, opens windows on it, and
 * reads back what a scan left in the database and the folders. Settings and database are created
 * before the defaults are read, and the scanner factory is installed before a test opens a window.
 * The results are read from outside the window, by SQL, directory listings and the tiffinfo tool.
 */
#include "tests/capture/scan_entry_fixture.h"
#include "common/process_state.h"
#include "common/program_defaults.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/sqlite_rows.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

void ScanEntryTest::SetUp()
{
    g.AppPath = m_inst.root();
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // initialise the settings of the first run
        ASSERT_TRUE(mdlCommon::GetIniInfo(true));
        mdlDataAccess::CloseConnection();
    }
    mdlCommon::GetDefaultsFromQuorvaINI();
    // Set after the defaults are read, so that these values are the ones that stand.
    g.TempDir = m_inst.path("work");
    QDir().mkpath(g.TempDir);
    g.FrameHeightAllowance = 600;
    setInfo("IgnoreSize", "True");
    scan::setScannerFactory([this] {
        // The caller owns the source and the fixture keeps a bare pointer to the newest one, which
        // is valid only as long as that source lives.
        auto source = std::make_unique<scan::ScriptedSource>();
        m_twn = source.get();
        return source;
    });
}

void ScanEntryTest::TearDown()
{
    // The guarded pointer is null if the test's window has already been deleted, and deleting null
    // does nothing.
    delete window.data();
    scan::setScannerFactory({});
}

capture::frmScan* ScanEntryTest::open()
{
    window = new capture::frmScan(frame);
    window->show();
    return window;
}

void ScanEntryTest::type(capture::frmScan* f, const QString& heat, const QString& part, const QString& po,
                         const QString& vend, const QString& mfg)
{
    f->txtHeat->setPlainText(heat);
    f->txtPart->setPlainText(part);
    f->txtPO->setPlainText(po);
    f->txtVend->setText(vend);
    f->txtMfg->setText(mfg);
}

QList<QVariantList> ScanEntryTest::rows(const QString& sql) const { return sqliteRows(g.DatabasePath, sql); }

qint32 ScanEntryTest::nextName() const
{
    const auto r = rows("SELECT NextName FROM Options");
    // -1 stands for an Options table without a row.
    return r.isEmpty() ? -1 : r[0][0].toInt();
}

QStringList ScanEntryTest::dataFiles() const
{
    return QDir(g.DataDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList ScanEntryTest::tempFiles() const
{
    QStringList names = QDir(g.TempDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // but for the lock files writers keep for the next writer (gone with their holder)
    names.removeIf([](const QString& name) { return name.startsWith(".quorva~") && name.endsWith("~lock"); });
    return names;
}

QList<QStringList> ScanEntryTest::pageFields(const QString& tif)
{
    QProcess info;
    info.start("tiffinfo", {tif});
    // If tiffinfo cannot be started, the output is empty and so is the list of pages.
    info.waitForFinished();
    const QString text = QString::fromLatin1(info.readAllStandardOutput());
    QList<QStringList> pages;
    const QStringList directories = text.split("TIFF Directory at offset", Qt::SkipEmptyParts);
    static const QRegularExpression tag("Tag 876([1-5]): ([^\\n]*)");
    for (const QString& directory : directories) {
        // Skips whatever text comes before the first directory, which is not a page.
        if (!directory.contains("Image Width"))
            continue;
        QStringList fields(5);
        for (auto m = tag.globalMatch(directory); m.hasNext();) {
            const auto hit = m.next();
            // The last digit of the tag gives the place: tag 87613 fills index 2. Fields without a
            // tag stay empty.
            fields[hit.captured(1).toInt() - 1] = hit.captured(2).trimmed();
        }
        pages << fields;
    }
    return pages;
}

QList<scan::ScriptedSource::Item> scannedPages(int n)
{
    QList<scan::ScriptedSource::Item> items;
    // Heights 300, 301 and so on let a test tell the pages apart.
    for (int i = 0; i < n; ++i)
        items << scan::ScriptedSource::Item::page(monoPage(200, 300 + i, 200));
    return items;
}
