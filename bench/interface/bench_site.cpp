// The installation of the benches that run rorizu as a separate process.

#include "bench/interface/bench_site.h"
#include "common/files.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/version.h"
#include "database/data_access.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>

using namespace mdlDataAccess;

namespace bench {

void failSite(const QString& what)
{
    // std::exit ends the process without returning, so the checks that call this need no error
    // path of their own.
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

void writeSiteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // WriteOnly truncates, so a command file still holding the last run's reply starts afresh with
    // the new job.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        failSite("cannot write " + path);
}

void makeInstallation(const QString& root, const QByteArray& localExtra)
{
    const QString data = root + "DATA/", temp = root + "TEMP", server = root + "server/";
    for (const QString& folder : {data, temp, server})
        QDir().mkpath(folder);
    // The extra bytes follow the [Info] keys directly, so keys without a section header of their
    // own land in [Info].
    writeSiteFile(root + "Quorva.ini", "[Info]\r\nServerIni=" + (server + "Quorva.ini").toUtf8() + "\r\nDataDir="
                                           + data.toUtf8() + "\r\nTempDir=" + temp.toUtf8() + "\r\n" + localExtra);
    writeSiteFile(server + "Quorva.ini",
                  "[Data]\r\nDatabaseType=Access\r\nDataBase=" + (server + "Quorva.mdb").toUtf8() + "\r\n");
    // The name carries the image number padded to six digits, 5 giving TR000005, and must match
    // the ImageNo stored below.
    writeSiteFile(data + "TR000005.TIF", "document 5");
    // SetConnection and CreateSchema take no arguments, so the process state has to name this
    // installation before they run.
    g.AppPath = root;
    g.IniFile = root + "Quorva.ini";
    g.ServerIniFile = server + "Quorva.ini";
    g.TempDir = temp;
    g.DatabaseType = "Access";
    g.DatabasePath = server + "Quorva.mdb";
    SetConnection();
    if (!CreateSchema())
        failSite("the database cannot be created");
    // One past document 5, the only one stored.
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
    // Blank fields hold one space, not an empty string, the form same_work.cpp also inserts and
    // compares with.
    dtvInfo.Heat = "H1", dtvInfo.Part = "P1", dtvInfo.PO = " ", dtvInfo.Vend = " ", dtvInfo.Mfg = " ";
    dtvInfo.EntryDate = dtvImage.EntryDate;
    dtvInfo.ImageNo = 5;
    if (!AddOptions(false, true) || !AddUser(false, true) || !AddImage(false, true) || !AddInfo(false, false))
        failSite("the database cannot be filled");
    // A caller that wants more rows must connect again, as interface_bench does for its killed
    // deletes.
    ResetDataAccess();
}

QString installProgram(const QString& root, const QString& program)
{
    const QString copy = root + QFileInfo(program).fileName();
    // QFile::copy refuses to overwrite, so a copy left by an earlier --site run has to go first.
    QFile::remove(copy);
    if (!QFile::copy(program, copy))
        failSite("cannot copy " + program);
    return copy;
}

QProcessEnvironment siteEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QUORVA");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

double runOnce(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, int* exitCode)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setProcessEnvironment(env);
    // With no pipes to drain, the program's output can neither block it nor add reading time to
    // the measurement.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    // Started before the process, so that creating it counts too.
    t.start();
    p.start();
    // waitForFinished is also false when the program could not be started, not only after 60
    // seconds.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || (!exitCode && p.exitCode() != 0))
        failSite(program + " did not end well");
    if (exitCode)
        *exitCode = p.exitCode();
    return t.nsecsElapsed() / 1e6;
}

QString jobStatus(const QString& program)
{
    return mdlCommon::GetIni(QFileInfo(program).absolutePath() + "/Quorva.ini", "Interface", "Job");
}

bool jobSaidOk(int exitCode, const QString& status)
{
    // "OK - note" passes, while "OKAY" fails, as does "OK" with exit status 1.
    return exitCode == 0 && (status == "OK" || status.startsWith("OK - "));
}

double median(std::vector<double> v)
{
    // Sorts the by-value copy, leaving the caller's samples in run order.
    std::sort(v.begin(), v.end());
    // An even count takes the upper middle without averaging: 1, 2, 3, 4 gives 3. No samples give
    // -1, which no run time can be.
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace bench
