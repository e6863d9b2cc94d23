// The programs as an order system installs them: each in a folder with its settings beside it,
// started with QUORVA unset.

#include "common/settings_file.h"
#include "tests/interface/interface_fixture.h"

#include <QFile>
#include <gtest/gtest.h>

// Each program reads the settings beside it, whether or not it has made its GUI application:
// the server settings named there are missing, and each says so (rorizu runs an answering job,
// which makes no application unless a box needs one).
TEST(InstalledPrograms, ReadTheSettingsBesideThem)
{
    for (const char* program : {"interface/rorizu", "jobs/qvaipf", "main/quorva"}) {
        Installation inst;
        const QString server = inst.path("offline/Quorva.ini");
        inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + server.toUtf8() + "\r\nDataDir=" + inst.path("DATA").toUtf8() + "\r\n");
        const QString command = inst.writeFile("order.cmd", "[Command]\r\nJob=PATH\r\nImgNum=5\r\n");
        const ProgramRun run = RunInstalled(program, inst, {command}, {"Cancel"});
        EXPECT_FALSE(run.crashed) << program;
        EXPECT_TRUE(run.err.contains("The assigned Server Information File - " + server + " - is not found!"))
            << program << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("Quorva.ini file could not be found")) << program << ": " << run.err.toStdString();
    }
}

// Without settings beside it, the interface program says so and makes none: not beside it, not
// at the root of the file system.
TEST(InstalledPrograms, WithoutSettingsNoneAreMade)
{
    const bool rootHadSettings = QFile::exists("/Quorva.ini");
    for (const char* program : {"interface/rorizu", "jobs/qvaipf"}) {
        Installation inst;
        const QString command = inst.writeFile("order.cmd", "[Command]\r\nJob=PATH\r\nImgNum=5\r\n");
        const ProgramRun run = RunInstalled(program, inst, {command}, {"OK"});
        EXPECT_FALSE(run.crashed) << program;
        const QString title = QString(program).endsWith("rorizu") ? "Rorizu" : "Qvaipf";
        EXPECT_EQ(run.boxes, QStringList{"MsgBox [" + title + "] The Quorva.ini file could not be found! (OK)"})
            << program << ": " << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(inst.path("Quorva.ini"))) << program;
        EXPECT_EQ(QFile::exists("/Quorva.ini"), rootHadSettings) << program;
    }
}

// A program whose PostgreSQL module is missing says so, naming the module, instead of calling
// the server offline, and ends with a failing exit status.
TEST(InstalledPrograms, WithoutTheDatabaseModuleTheModuleIsNamed)
{
    Installation inst;
    const QString server = inst.path("server/Quorva.ini");
    inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + server.toUtf8() + "\r\nDataDir=" + inst.path("DATA").toUtf8()
                                     + "\r\nTempDir=" + inst.path("TEMP").toUtf8() + "\r\n");
    inst.writeFile("server/Quorva.ini", "[Data]\r\nDatabaseType=SQL\r\nServer=127.0.0.1:1\r\nUserID=nobody\r\n");
    InstallProgram(inst, "interface/rorizu", {"quorva-pg.so"});
    const QString command = inst.writeFile("order.cmd", "[Command]\r\nJob=PATH\r\nImgNum=5\r\n");
    const ProgramRun run = RunInstalled("interface/rorizu", inst, {command});
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    ASSERT_FALSE(run.boxes.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(run.boxes[0].startsWith("MsgBox [Rorizu] The module quorva-pg.so cannot be loaded, so PostgreSQL databases "
                                        "cannot be used (it is in none of " + inst.root() + "modules"))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("not responding")) << run.err.toStdString();
    EXPECT_TRUE(mdlCommon::GetIni(inst.path("Quorva.ini"), "Interface", "Job").startsWith("Error")) << run.err.toStdString();
}
