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
// Goal: each ratio at most 1.5. A third installation holds 3,000 records of deletes killed before
// anyone settled them (of documents in a folder that no longer exists): its DELETE against the
// first's, goal at most 2.

#include "bench/interface/bench_site.h"
#include "common/files.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/version.h"
#include "database/data_access.h"
#include "database/recovery/left_deletes.h"
#include "database/sql.h"
#include "database/transaction.h"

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
using namespace bench;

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
        return installProgram(root, program);
    };
    const QByteArray pathText = "[Command]\r\nJob=PATH\r\nImgNum=5\r\n";
    if (!site.isEmpty()) {
        QDir().mkpath(site);
        install(QDir(site).absolutePath() + "/", built);
        writeSiteFile(QDir(site).filePath("order.cmd"), pathText);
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
    const QString killed = dir.path() + "/killed/";
    const QString rorizuKilled = install(killed, built);   // the process state now names its database
    {
        SetConnection();
        OpenConnection();
        detail::WriteTransaction t;
        for (int i = 0; i < 3000; ++i) {
            const QString token = QString("KILLED%1").arg(i, 10, 10, QChar('0'));
            const QString path = killed + QString("gone/TR%1.TIF").arg(1000 + i, 6, 10, QChar('0'));
            t.change("INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)",
                     {TextValue(token), 1000 + i, TextValue(path), TextValue(detail::SetAsidePath(path, token)), BoolValue(true)});
        }
        t.commit();
        CloseConnection();
        ResetDataAccess();
    }
    std::vector<double> deleteKilled;
    const QProcessEnvironment env = siteEnvironment();

    // ADD and REMOVE of the same entry leave the document as it was; DELETE names a document
    // that does not exist (it has nothing to remove), so that the next round finds document 5
    // again. Every job must say OK.
    struct Job {
        const char* name;
        QByteArray text;
        std::vector<double> ms;
        std::vector<double> same;
    };
    std::vector<Job> jobs{{"PATH", pathText, {}, {}},
                          {"ADD", "[Command]\r\nJob=ADD\r\nImgNum=5\r\nHeat=H2\r\nPart=P2\r\nRespond=N\r\n", {}, {}},
                          {"REMOVE", "[Command]\r\nJob=REMOVE\r\nImgNum=5\r\nHeat=H2\r\nPart=P2\r\nRespond=N\r\n", {}, {}},
                          {"DELETE", "[Command]\r\nJob=DELETE\r\nImgNum=77\r\nRespond=N\r\n", {}, {}}};
    const QString command = root + "order.cmd", otherCommand = other + "order.cmd";
    // One run of rorizu on `commandFile`, in ms; the bench fails when the job does not say OK, in
    // its status (in the settings beside the program) and its exit status.
    const auto runJob = [&env](const QString& program, const QString& commandFile) {
        int exitCode = -1;
        const double ms = runOnce(program, {commandFile}, env, &exitCode);
        const QString status = jobStatus(program);
        if (!jobSaidOk(exitCode, status))
            failSite(QString("rorizu %1 answered \"%2\" with exit status %3")
                         .arg(mdlCommon::GetIni(commandFile, "Command", "Job"), status)
                         .arg(exitCode));
        return ms;
    };
    std::vector<double> reference;
    for (int i = 0; i <= runs; ++i) {   // the first round warms the caches and is not counted
        for (Job& job : jobs) {
            writeSiteFile(command, job.text);
            const double a = runJob(rorizu, command);
            if (job.name == std::string("PATH") && mdlCommon::GetIni(command, "Return", "Path") != root + "DATA/TR000005.TIF")
                failSite("rorizu did not answer the path: " + mdlCommon::GetIni(command, "Return", "Path"));
            const double b = runOnce(bare, {}, env);
            writeSiteFile(otherCommand, job.text);
            const double c = runOnce(same, {otherCommand}, env);
            if (job.name == std::string("PATH") && mdlCommon::GetIni(otherCommand, "Return", "Path") != other + "DATA/TR000005.TIF")
                failSite("the second reference did not answer the path");
            if (i > 0)
                job.ms.push_back(a), reference.push_back(b), job.same.push_back(c);
            if (job.name == std::string("DELETE")) {
                writeSiteFile(killed + "order.cmd", job.text);
                const double d = runJob(rorizuKilled, killed + "order.cmd");
                if (i > 0)
                    deleteKilled.push_back(d);
            }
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
    const double plain = median(jobs.back().ms), withKilled = median(deleteKilled);
    std::printf("%-70s %8.1f %9.1f %6.2f %5.1f\n", "rorizu DELETE, 3,000 records of killed deletes, against none", withKilled, plain,
                withKilled / plain, 2.0);
    load.seek(0);
    std::printf("Load at end: %s", load.readAll().constData());
    return 0;
}
