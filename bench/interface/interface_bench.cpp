// The interface program's start as the record system meets it: rorizu started with a command
// file whose job only answers (PATH, ADD, REMOVE, DELETE), until it has written its answer back
// and ended, next to two references: a bare QCoreApplication that starts and exits
// (interface_bare, which links Qt Core only), and a Qt Core program that does the least work the
// same job must do on disk and in the database (interface_same_work: each file read once, the
// same statements, the same flushed replacements of the status, the saved command and the reply).
// The runs alternate, so that a change of the machine's load falls on all alike. Each
// installation is a temporary one as an order system installs it: a copy of the program with its
// settings files beside it, an SQLite database with one document, and QUORVA unset; rorizu and
// the second reference have one each.
//
//   interface [--runs=15] [--site=<folder>]
// --site makes the installation in <folder> and ends, for looking into rorizu with a profiler:
//   QT_QPA_PLATFORM=offscreen <folder>/rorizu <folder>/order.cmd
// Goal: each ratio at most 1.5.

#include "common/files.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/version.h"
#include "database/data_access.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace mdlDataAccess;

namespace {

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        fail("cannot write " + path);
}

// A workstation's installation in `root` (ending with "/"): local and server settings, the
// database of the current layout with this machine's user, and document 5 in DATA.
void makeInstallation(const QString& root)
{
    const QString data = root + "DATA/", temp = root + "TEMP", server = root + "server/";
    for (const QString& folder : {data, temp, server})
        QDir().mkpath(folder);
    writeFile(root + "Quorva.ini", "[Info]\r\nServerIni=" + (server + "Quorva.ini").toUtf8() + "\r\nDataDir="
                                       + data.toUtf8() + "\r\nTempDir=" + temp.toUtf8() + "\r\n");
    writeFile(server + "Quorva.ini", "[Data]\r\nDatabaseType=Access\r\nDataBase=" + (server + "Quorva.mdb").toUtf8() + "\r\n");
    writeFile(data + "TR000005.TIF", "document 5");
    g.AppPath = root;
    g.IniFile = root + "Quorva.ini";
    g.ServerIniFile = server + "Quorva.ini";
    g.TempDir = temp;
    g.DatabaseType = "Access";
    g.DatabasePath = server + "Quorva.mdb";
    SetConnection();
    if (!CreateSchema())
        fail("the database cannot be created");
    dtvOptions.NextName = 6;
    dtvOptions.Version = mdlCommon::ProgramVersionText();
    dtvUser.MachineName = mdlCommon::RetrieveComputerName();
    dtvUser.UserName = "Bench";
    dtvImage = ImageRec{};
    dtvImage.ImageNo = 5;
    dtvImage.Path = data;
    dtvImage.VolumeID = " ";
    dtvImage.EntryDate = QDateTime(QDate(2014, 5, 1), QTime(8, 0));
    dtvImage.Size = " ";
    dtvImage.Type = "4";
    dtvInfo = InfoRec{};
    dtvInfo.Heat = "H1", dtvInfo.Part = "P1", dtvInfo.PO = " ", dtvInfo.Vend = " ", dtvInfo.Mfg = " ";
    dtvInfo.EntryDate = dtvImage.EntryDate;
    dtvInfo.ImageNo = 5;
    if (!AddOptions(false, true) || !AddUser(false, true) || !AddImage(false, true) || !AddInfo(false, false))
        fail("the database cannot be filled");
    ResetDataAccess();
}

// One run of `program` to its end, in ms; the run fails the bench when it does not end well
// (with `anyStatus`, when it does not end by itself).
double runOnce(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, bool anyStatus = false)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || (!anyStatus && p.exitCode() != 0))
        fail(program + " did not end well");
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 15;
    QString site;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--site=", 7) == 0)
            site = QString::fromLocal8Bit(argv[i] + 7);
    QCoreApplication app(argc, argv);
    const QString built = QCoreApplication::applicationDirPath() + "/../interface/rorizu";
    const QString sameWork = QCoreApplication::applicationDirPath() + "/interface_same_work";
    // A copy of the program in the installation's folder, which it finds its settings beside.
    const auto install = [](const QString& root, const QString& program) {
        makeInstallation(root);
        const QString copy = root + QFileInfo(program).fileName();
        QFile::remove(copy);
        if (!QFile::copy(program, copy))
            fail("cannot copy " + program);
        return copy;
    };
    const QByteArray pathText = "[Command]\r\nJob=PATH\r\nImgNum=5\r\n";
    if (!site.isEmpty()) {
        QDir().mkpath(site);
        install(QDir(site).absolutePath() + "/", built);
        writeFile(QDir(site).filePath("order.cmd"), pathText);
        return 0;
    }
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    std::printf("Load at start (/proc/loadavg): %s", load.readAll().constData());

    QTemporaryDir dir;
    const QString root = dir.path() + "/ours/", other = dir.path() + "/reference/";
    const QString rorizu = install(root, built);
    const QString same = install(other, sameWork);
    const QString bare = QCoreApplication::applicationDirPath() + "/interface_bare";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QUORVA");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");

    // ADD and REMOVE of the same entry leave the document as it was; DELETE names a document
    // that does not exist (its answer says so), so that the next round finds document 5 again.
    struct Job {
        const char* name;
        QByteArray text;
        bool anyStatus;
        std::vector<double> ms;
        std::vector<double> same;
    };
    std::vector<Job> jobs{{"PATH", pathText, false, {}, {}},
                          {"ADD", "[Command]\r\nJob=ADD\r\nImgNum=5\r\nHeat=H2\r\nPart=P2\r\nRespond=N\r\n", false, {}, {}},
                          {"REMOVE", "[Command]\r\nJob=REMOVE\r\nImgNum=5\r\nHeat=H2\r\nPart=P2\r\nRespond=N\r\n", false, {}, {}},
                          {"DELETE", "[Command]\r\nJob=DELETE\r\nImgNum=77\r\nRespond=N\r\n", true, {}, {}}};
    const QString command = root + "order.cmd", otherCommand = other + "order.cmd";
    std::vector<double> reference;
    for (int i = 0; i <= runs; ++i) {   // the first round warms the caches and is not counted
        for (Job& job : jobs) {
            writeFile(command, job.text);
            const double a = runOnce(rorizu, {command}, env, job.anyStatus);
            if (job.name == std::string("PATH") && mdlCommon::GetIni(command, "Return", "Path") != root + "DATA/TR000005.TIF")
                fail("rorizu did not answer the path: " + mdlCommon::GetIni(command, "Return", "Path"));
            const double b = runOnce(bare, {}, env);
            writeFile(otherCommand, job.text);
            const double c = runOnce(same, {otherCommand}, env);
            if (job.name == std::string("PATH") && mdlCommon::GetIni(otherCommand, "Return", "Path") != other + "DATA/TR000005.TIF")
                fail("the second reference did not answer the path");
            if (i > 0)
                job.ms.push_back(a), reference.push_back(b), job.same.push_back(c);
        }
    }
    std::printf("\n%-70s %8s %9s %6s %5s\n", ("whole process (ms; median of " + QByteArray::number(runs) + ")").constData(), "ours",
                "reference", "ratio", "goal");
    const double b = median(reference);
    for (const Job& job : jobs) {
        const double a = median(job.ms), c = median(job.same);
        std::printf("%-70s %8.1f %9.1f %6.2f %5.1f\n",
                    (QByteArray("rorizu ") + job.name + " command file, against a bare QCoreApplication").constData(), a, b,
                    a / b, 1.5);
        std::printf("%-70s %8.1f %9.1f %6.2f %5.1f\n",
                    (QByteArray("rorizu ") + job.name + " command file, against the same work in plain calls").constData(), a,
                    c, a / c, 1.5);
    }
    load.seek(0);
    std::printf("Load at end: %s", load.readAll().constData());
    return 0;
}
