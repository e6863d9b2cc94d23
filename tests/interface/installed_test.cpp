// The programs as an order system installs them: each in a folder with its settings beside it,
// started with QUORVA unset.

#include "common/settings_file.h"
#include "tests/interface/interface_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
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

namespace {

// The shared libraries the dynamic loader brought into a run, read from its LD_DEBUG=files lines.
QStringList loadedLibraries(const ProgramRun& run)
{
    QStringList loaded;
    for (const QString& line : run.err.split('\n')) {
        const qsizetype at = line.indexOf("file=");
        if (at >= 0 && (line.contains("needed by") || line.contains("dynamically loaded by")))
            loaded << line.mid(at + 5).section(' ', 0, 0).section(';', 0, 0).section('/', -1);
    }
    return loaded;
}

QProcessEnvironment loaderTrace()
{
    QProcessEnvironment env;
    env.insert("LD_DEBUG", "files");
    return env;
}

} // namespace

// The order system starts rorizu once per record: a run that only answers brings in no GUI,
// image or print library and not its windowed part; a run with a box or a window brings in the
// windowed part, which still answers as before.
TEST(InstalledPrograms, RorizuAnswersWithoutTheGuiLibraries)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    const QString file = site.inst.writeFile("order.cmd", "[Command]\r\nJob=PATH\r\nImgNum=5\r\n");
    const ProgramRun run = RunRorizu(site, {file}, {}, loaderTrace());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(mdlCommon::GetIni(file, "Return", "Path"), site.inst.path("DATA/TR000005.TIF"));
    const QStringList loaded = loadedLibraries(run);
    EXPECT_TRUE(loaded.contains("libQt6Core.so.6")) << "the trace was read: " << loaded.join(' ').toStdString();
    for (const char* gui : {"libQt6Gui.so.6", "libQt6Widgets.so.6", "libQt6PrintSupport.so.6", "libtiff.so.6", "libX11.so.6",
                            "quorva-rorizu.so"})
        EXPECT_FALSE(loaded.contains(gui)) << gui;

    const QString missing = site.inst.writeFile("missing.cmd", "[Command]\r\nJob=PATH\r\nImgNum=42\r\n");
    const ProgramRun boxed = RunRorizu(site, {missing}, {"OK"}, loaderTrace());
    EXPECT_EQ(boxed.boxes, QStringList{"MsgBox [Rorizu] Image number '42' not in data base (OK)"}) << boxed.err.toStdString();
    // The windowed part is loaded through the descriptor it was checked on, so the loader names
    // the descriptor; the GUI libraries it needs show that it came in.
    EXPECT_TRUE(loadedLibraries(boxed).contains("libQt6Widgets.so.6"));
}

// Without its windowed part, rorizu still answers; a job with a window ends with the module named
// on standard error and in the job status, and a failing exit status.
TEST(InstalledPrograms, RorizuWithoutItsWindowedPartNamesIt)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    InstallProgram(site.inst, "interface/rorizu", {"quorva-rorizu.so"});
    const QString path = site.inst.writeFile("path.cmd", "[Command]\r\nJob=PATH\r\nImgNum=5\r\n");
    const ProgramRun answered = RunRorizu(site, {path});
    EXPECT_EQ(answered.exitCode, 0) << answered.err.toStdString();
    EXPECT_EQ(mdlCommon::GetIni(path, "Return", "Path"), site.inst.path("DATA/TR000005.TIF"));

    // A box of an answering run goes to standard error, after the one that names the module.
    const QString unknown = site.inst.writeFile("unknown.cmd", "[Command]\r\nJob=PATH\r\nImgNum=42\r\n");
    const ProgramRun boxed = RunRorizu(site, {unknown}, {"OK"});
    EXPECT_FALSE(boxed.crashed);
    EXPECT_EQ(boxed.exitCode, 1);
    ASSERT_EQ(boxed.boxes.size(), 2) << boxed.err.toStdString();
    EXPECT_TRUE(boxed.boxes[0].startsWith("MsgBox [Rorizu] The module quorva-rorizu.so cannot be loaded"));
    EXPECT_EQ(boxed.boxes[1], "MsgBox [Rorizu] Image number '42' not in data base (OK)");
    EXPECT_EQ(site.ini("Interface", "Job"), "Image number '42' not in data base");

    const QString view = site.inst.writeFile("view.cmd", "[Command]\r\nJob=VIEW\r\nImgNum=5\r\n");
    const ProgramRun run = RunRorizu(site, {view});
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("The module quorva-rorizu.so cannot be loaded")) << run.err.toStdString();
    EXPECT_TRUE(site.ini("Interface", "Job").startsWith("Error - The module quorva-rorizu.so cannot be loaded"))
        << site.ini("Interface", "Job").toStdString();
}

// The main program with no display to reach (DISPLAY naming no server, or none named, no
// platform chosen) says so and ends with a failing status, without a crash.
TEST(InstalledPrograms, QuorvaWithoutADisplaySaysSoAndEndsWithStatusOne)
{
    for (const char* display : {":97", ""}) {
        Installation inst;
        inst.writeFile("Quorva.ini", "[Info]\r\nDataDir=" + inst.path("DATA").toUtf8() + "\r\n");
        QProcessEnvironment env;
        env.insert("QT_QPA_PLATFORM", "");
        env.insert("WAYLAND_DISPLAY", "");
        env.insert("DISPLAY", display);
        const ProgramRun run = RunInstalled("main/quorva", inst, {}, {}, env);
        EXPECT_FALSE(run.crashed) << display;
        EXPECT_EQ(run.exitCode, 1) << display << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("Quorva: no display can be reached")) << display << ": " << run.err.toStdString();
        EXPECT_TRUE(run.boxes.isEmpty()) << run.err.toStdString();
    }
}

// A first start whose database file cannot be made (a folder stands in its place) says what
// failed and leaves no settings file: the next start offers the set-up again.
TEST(InstalledPrograms, AFailedFirstRunLeavesNoSettingsAndIsOfferedAgain)
{
    Installation inst;
    QDir().mkpath(inst.path("Quorva.mdb"));
    for (int start = 0; start < 2; ++start) {
        const ProgramRun run = RunInstalled("main/quorva", inst, {}, {"OK"});
        EXPECT_FALSE(run.crashed) << start;
        ASSERT_FALSE(run.boxes.isEmpty()) << start << ": " << run.err.toStdString();
        EXPECT_TRUE(run.boxes.first().contains("Select 'OK' to initialize your Quorva setings")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("the database file " + inst.path("Quorva.mdb") + " could not be made (a folder of that "
                                     "name stands in its place)"))
            << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("Quorva.ini file could not be found")) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("No database file is set")) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(inst.path("Quorva.ini"))) << start;
    }
}

// A program started on a server that answers but has no database of the name its settings give,
// or an empty one, says so, naming the database, in place of calling the server offline: the main
// program offers to set it up (declined here: nothing is made and the start ends); rorizu and
// qvaipf, which may run with nobody watching, ask nothing, make nothing and end with a failing
// status.
TEST(InstalledPrograms, ADatabaseTheServerDoesNotHaveIsNamed)
{
    const QString admin = qEnvironmentVariable("QUORVA_TEST_PG");
    const QString login = qEnvironmentVariable("QUORVA_TEST_PG_LOGIN");
    if (admin.isEmpty() || login.isEmpty())
        GTEST_SKIP() << "QUORVA_TEST_PG(_LOGIN) is not set: start the PostgreSQL test server with tools/services";
    QString host, port;
    for (const QString& part : admin.split(' ', Qt::SkipEmptyParts)) {
        if (part.startsWith("host="))
            host = part.mid(5);
        if (part.startsWith("port="))
            port = part.mid(5);
    }
    const QString name = "quorva_gone_" + QString::number(QCoreApplication::applicationPid());
    const auto psql = [&](const QString& database, const QString& statement) {
        QProcess p;
        p.start("psql", {admin + " dbname=" + database, "-Atc", statement});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    for (const bool empty : {false, true}) {
        if (empty)
            psql("postgres", "CREATE DATABASE " + name + " OWNER " + login);
        const QString said = "The database " + name + (empty ? " is empty." : " does not exist");
        for (const char* program : {"interface/rorizu", "jobs/qvaipf", "main/quorva"}) {
            SCOPED_TRACE(std::string(program) + (empty ? " empty" : " missing"));
            const bool main = QString(program) == "main/quorva";
            Installation inst;
            const QString server = inst.path("server/Quorva.ini");
            inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + server.toUtf8() + "\r\nDataDir=" + inst.path("DATA").toUtf8()
                                             + "\r\nTempDir=" + inst.path("TEMP").toUtf8() + "\r\n");
            inst.writeFile("server/Quorva.ini",
                           ("[Data]\r\nDatabaseType=SQL\r\nOverrideConnection=host=" + host + " port=" + port + " user=" + login
                            + " password=" + qEnvironmentVariable("QUORVA_TEST_PG_LOGIN_PASSWORD") + " dbname=" + name + "\r\n")
                               .toUtf8());
            const QString command = inst.writeFile("order.cmd", "[Command]\r\nJob=PATH\r\nImgNum=5\r\n");
            const ProgramRun run = RunInstalled(program, inst, {command}, main ? QStringList{"No"} : QStringList{});
            EXPECT_FALSE(run.crashed);
            EXPECT_TRUE(run.err.contains(said)) << run.err.toStdString();
            EXPECT_FALSE(run.err.contains("is not responding")) << run.err.toStdString();
            EXPECT_EQ(run.err.contains("Do you want to"), main) << run.err.toStdString();
            if (!main)
                EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            if (QString(program) == "interface/rorizu")
                EXPECT_TRUE(mdlCommon::GetIni(inst.path("Quorva.ini"), "Interface", "Job").startsWith("Error"))
                    << mdlCommon::GetIni(inst.path("Quorva.ini"), "Interface", "Job").toStdString();
            EXPECT_EQ(psql("postgres", "SELECT count(*) FROM pg_database WHERE datname = '" + name + "'"), empty ? "1" : "0");
            if (empty)
                EXPECT_EQ(psql(name, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "0");
        }
    }
    psql("postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}
