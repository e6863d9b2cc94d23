// The interface program's start as the record system meets it: rorizu started with a command
// file that asks for a document's path (PATH), until it has written the path back and ended,
// next to a bare QApplication that starts and exits (interface_bare, which links nothing but Qt's
// widgets). The runs of the two
// alternate, so that a change of the machine's load falls on both alike. The installation is a
// temporary one (settings files, an SQLite database with one document), found through $QUORVA
// as the tests find theirs.
//
//   interface [--runs=15] [--site=<folder>]
// --site makes the installation in <folder> and ends, for looking into rorizu with a profiler:
//   QUORVA=<folder>/ QT_QPA_PLATFORM=offscreen rorizu <folder>/order.cmd
// Goal: ratio at most 1.5.

#include "common/files.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/version.h"
#include "database/data_access.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

// One run of `program` to its end, in ms; the run fails the bench when it does not end well.
double runOnce(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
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
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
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
    const QByteArray commandText = "[Command]\r\nJob=PATH\r\nImgNum=5\r\n";
    if (!site.isEmpty()) {
        QDir().mkpath(site);
        makeInstallation(QDir(site).absolutePath() + "/");
        writeFile(QDir(site).filePath("order.cmd"), commandText);
        return 0;
    }
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    std::printf("Load at start (/proc/loadavg): %s", load.readAll().constData());

    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    makeInstallation(root);
    const QString rorizu = QCoreApplication::applicationDirPath() + "/../interface/rorizu";
    const QString bare = QCoreApplication::applicationDirPath() + "/interface_bare";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUORVA", root);
    env.remove("DISPLAY");

    const QString command = root + "order.cmd";
    std::vector<double> ours, reference;
    for (int i = 0; i <= runs; ++i) {   // the first round warms the caches and is not counted
        writeFile(command, commandText);
        const double a = runOnce(rorizu, {command}, env);
        if (mdlCommon::GetIni(command, "Return", "Path") != root + "DATA/TR000005.TIF")
            fail("rorizu did not answer the path: " + mdlCommon::GetIni(command, "Return", "Path"));
        const double b = runOnce(bare, {}, env);
        if (i > 0)
            ours.push_back(a), reference.push_back(b);
    }
    std::printf("\n%-52s %8s %9s %6s\n", ("whole process (ms; median of " + QByteArray::number(runs) + ")").constData(), "ours",
                "reference", "ratio");
    const double a = median(ours), b = median(reference);
    std::printf("%-52s %8.1f %9.1f %6.2f\n", "rorizu PATH command file, against a bare QApplication", a, b, a / b);
    load.seek(0);
    std::printf("Load at end: %sGoal: ratio at most 1.5.\n", load.readAll().constData());
    return 0;
}
