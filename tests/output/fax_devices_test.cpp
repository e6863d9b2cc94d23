// The fax devices the main window and the settings dialog read, and the names of job files.

#include "common/process_state.h"
#include "output/fax_layer.h"
#include "tests/output/fax_fixture.h"
#include "tests/support/child_process.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

    // each job file is written as a work file of the run and then named; a job file stays until
    // its object goes, so the next one takes the next name
    const auto write = [](QString& file) {
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith(".quorva~")) << file.toStdString();
        QFile out(file);
        return out.open(QIODevice::NewOnly) && out.write("pages") == 5 ? fax::Result::success()
                                                                         : fax::Result::failure(out.errorString());
    };
    {
        frmCommon::FaxJobFile third(3), today, next(3);
        ASSERT_TRUE(third.make(write).ok);
        ASSERT_TRUE(today.make(write).ok);
        ASSERT_TRUE(next.make(write).ok);
        EXPECT_EQ(third.path(), g.TempDir + "/FX030000.FMF");
        EXPECT_EQ(today.path(), g.TempDir + "/" + frmCommon::FaxJobFileName(QDate::currentDate().day() * 10000 + (QDate::currentDate().day() == 3)));
        EXPECT_EQ(next.path(), g.TempDir + "/" + frmCommon::FaxJobFileName(30001 + (QDate::currentDate().day() == 3)));
        EXPECT_EQ(Installation::readFile(next.path()), "pages");
    }
    inst.writeFile("temp/FX310000.FMF", "taken");
    inst.writeFile("temp/FX310001.FMF", "taken");
    {
        frmCommon::FaxJobFile last(31);
        ASSERT_TRUE(last.make(write).ok);
        EXPECT_EQ(last.path(), g.TempDir + "/FX310002.FMF");
    }
    // what a writer refuses leaves nothing; a job of the cover page alone has no file
    frmCommon::FaxJobFile refused(31), none(31);
    EXPECT_FALSE(refused.make([](QString&) { return fax::Result::failure("no pages"); }).ok);
    EXPECT_TRUE(none.make([](QString& file) { file.clear(); return fax::Result::success(); }).ok);
    EXPECT_EQ(none.path(), "");
    EXPECT_EQ(QDir(g.TempDir).entryList(QDir::Files | QDir::Hidden), (QStringList{"FX310000.FMF", "FX310001.FMF"}));
}

// A job file is its run's until the run ends: another run never takes a live run's away, and the
// next job file made after a run was killed takes the killed run's with it, name and record.
TEST_F(FaxTest, AKilledRunsJobFileGoesWithTheNextAndALiveRunsStays)
{
    const auto write = [](QString& file) {
        QFile out(file);
        return out.open(QIODevice::NewOnly) && out.write("pages") == 5 ? fax::Result::success()
                                                                         : fax::Result::failure(out.errorString());
    };
    const auto run = [&](ChildProcess& me) {
        frmCommon::FaxJobFile job(5);
        if (!job.make(write).ok)
            return 1;
        me.tell('m');
        me.heard();
        return 0;
    };
    ChildProcess killed(run);
    ASSERT_EQ(killed.heard(), 'm');
    ChildProcess live(run);
    ASSERT_EQ(live.heard(), 'm');
    const QString records = g.TempDir + "/.quorva~fax~jobs";
    EXPECT_EQ(QDir(records).entryList(QDir::Files | QDir::Hidden).size(), 2);
    killed.kill();
    {
        frmCommon::FaxJobFile next(5);
        ASSERT_TRUE(next.make(write).ok);
        EXPECT_EQ(next.path(), g.TempDir + "/FX050000.FMF") << "the killed run's name, free again";
        EXPECT_EQ(Installation::readFile(g.TempDir + "/FX050001.FMF"), "pages") << "the live run's";
    }
    live.tell('q');
    EXPECT_EQ(live.exitCode(), 0);
    EXPECT_EQ(QDir(g.TempDir).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(QDir(records).entryList(QDir::Files | QDir::Hidden), QStringList());
}
