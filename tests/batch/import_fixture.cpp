/*
 * Gives each import case a small installation of its own under m_inst: folders, process-wide
 * settings, real image files, and helpers that read back what a run left. prepare() must come
 * first, since it points the globals and the member paths at those folders and the other helpers
 * build on them. TearDown() puts back the default locale and clears the step hook and the windows
 * before the base class takes down the rest.
 */
#include "import_fixture.h"
#include "common/image_attributes.h"
#include "common/long_run.h"
#include "common/process_state.h"
#include "common/site_folders.h"
#include "database/document_place.h"
#include "platform/image/image_document.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

void ImportTest::prepare()
{
    // QLocale() copies the current default, so it has to be taken before the next line changes
    // that default.
    m_locale = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    g.IniFile = m_inst.path("Quorva.ini");
    g.TempDir = m_inst.path("temp");
    m_data = m_inst.path("data");
    m_export = m_inst.path("export");
    m_images = m_inst.path("images");
    for (const QString& d : {g.TempDir, m_data, m_export, m_images})
        QDir().mkpath(d);
    g.DataDir = m_data;
    g.DataDirVolume = "VOL1";
    g.HighDPI = "300";
    // Besides its data folder, the site keeps documents in the folders these tests file them in
    // ("source", "elsewhere"): its server settings list them, as a Move does.
    g.ServerIniFile = m_inst.path("Server.ini");
    for (const char* folder : {"source", "elsewhere"})
        ASSERT_TRUE(mdlCommon::AddSiteFolder(m_inst.path(folder))) << folder;
}

void ImportTest::TearDown()
{
    // A hook may hold references to a case's local variables, which are gone by now, so it must
    // not outlive the case.
    LongRun::stepHook() = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    QLocale::setDefault(m_locale);
    SchemaTest::TearDown();
}

QString ImportTest::newFolder(const QString& name)
{
    const QString folder = m_inst.path("share/" + name);
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(mdlCommon::IsSiteFolder(folder));
    return folder;
}

void ImportTest::expectFoundBySecondInstallation(const QList<int>& numbers)
{
    // An empty list would let the loop below pass without checking a document. Stopping here also
    // comes before the globals are changed.
    ASSERT_FALSE(numbers.isEmpty());
    const QString iniFile = g.IniFile, dataDir = g.DataDir;
    const QString second = m_inst.path("second");
    QDir().mkpath(second + "/data");
    WriteBytes(second + "/Quorva.ini", "[Info]\r\nDataDir=" + (second + "/data").toUtf8() + "\r\n");
    // Only the settings file and the data folder change. g.ServerIniFile stays, so the folder list
    // is the one thing both installations share.
    g.IniFile = second + "/Quorva.ini";
    g.DataDir = second + "/data";
    for (const int number : numbers) {
        QString path, refusal;
        const mdlDataAccess::DocumentPlace place = mdlDataAccess::RecheckDocumentFile(number, path, &refusal);
        EXPECT_EQ(place, mdlDataAccess::DocumentPlace::Moved) << number << " " << refusal.toStdString();
        EXPECT_TRUE(QFileInfo(path).isFile()) << number << " " << path.toStdString();
    }
    g.IniFile = iniFile;
    g.DataDir = dataDir;
}

void ImportTest::MakeDocument(const QString& path, int pages, int height, double dpi, const QStringList& fields)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    img::ImageDocument d;
    for (int i = 0; i < pages; ++i) {
        // Each page is 8 pixels wider than the one before (64, 72, 80), so pages of one file
        // differ.
        ASSERT_TRUE(d.newImage(64 + 8 * i, height, img::ImageKind::BiLevel, dpi).ok());
        d.setAppendImage(i > 0);
        if (i == 0 && !fields.isEmpty()) {
            img::AttributesRef a;
            mdlCommon::SetDataAttributes(d, a, fields.value(0), fields.value(1), fields.value(2), fields.value(3),
                                         fields.value(4));
            ASSERT_TRUE(mdlCommon::SaveImage(d, path, a));
        } else {
            ASSERT_TRUE(mdlCommon::SaveImage(d, path));
        }
    }
}

QByteArray ImportTest::Bytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so two missing files compare equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ImportTest::WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

int ImportTest::count(const QString& sql, const QVariantList& values)
{
    const auto r = rows(sql, values);
    // -1 stands for a query without rows, which a COUNT(*) of 0 cannot be mistaken for.
    return r.isEmpty() ? -1 : r[0][0].toInt();
}
