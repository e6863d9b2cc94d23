// The fax devices the main window and the settings dialog read, and the names of job files.

#include "common/process_state.h"
#include "output/fax_layer.h"
#include "tests/output/fax_fixture.h"

#include <QDate>
#include <QDir>

TEST_F(FaxTest, DevicesComeFromTheBackendOfTheSettingsAndAreLookedForAgainOnRequest)
{
    // a file in the spool folder's place: no device until it is gone and they are looked for
    inst.writeFile("FaxSpool", "in the way");
    EXPECT_EQ(frmCommon::FaxDeviceCount(), 0);
    QFile::remove(inst.path("FaxSpool"));
    EXPECT_EQ(frmCommon::FaxDeviceCount(), 0);   // the last detection stands
    frmCommon::DetectFaxDevices();
    EXPECT_EQ(frmCommon::FaxDeviceCount(), 1);
    EXPECT_EQ(frmCommon::FaxDeviceNames(), QStringList{"Spool"});
    EXPECT_TRUE(QFileInfo(inst.path("FaxSpool/pending")).isDir());

    // a HylaFAX server whose client programs cannot be run has no device
    setIni("Fax", "FaxServer", "faxhost.invalid");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", inst.path("no-programs").toLocal8Bit());
    EXPECT_EQ(frmCommon::FaxBackendConfig().server, "faxhost.invalid");
    EXPECT_EQ(frmCommon::FaxDeviceCount(), 0);
    qputenv("PATH", path);
}

TEST_F(FaxTest, JobFilesTakeTheFirstFreeNameOfTheDay)
{
    const struct {
        int counter;
        const char* name;
    } names[] = {{30000, "FX030000.FMF"}, {30001, "FX030001.FMF"}, {310000, "FX310000.FMF"}, {10000, "FX010000.FMF"}};
    for (const auto& n : names)
        EXPECT_EQ(frmCommon::FaxJobFileName(n.counter), n.name);

    EXPECT_EQ(frmCommon::NewFaxJobPath(3), g.TempDir + "/FX030000.FMF");
    EXPECT_EQ(frmCommon::NewFaxJobPath(), g.TempDir + "/" + frmCommon::FaxJobFileName(QDate::currentDate().day() * 10000));
    inst.writeFile("temp/FX310000.FMF", "taken");
    inst.writeFile("temp/FX310001.FMF", "taken");
    EXPECT_EQ(frmCommon::NewFaxJobPath(31), g.TempDir + "/FX310002.FMF");
}
