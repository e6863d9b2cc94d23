// A fax of a stored PDF of 500 pages of text by the whole qvaipf process, as an order system starts
// it (a FAX job of the document on a site of its own, sent to the site's fax spool), against
// poppler's own tool drawing the same pages bi-level at 200 dpi and libtiff encoding each as G4,
// run in turn with it so that a change of the machine's load falls on both alike. Goal: at most 1.5.
// Each round counts the pages each side wrote; a round short of a page fails the bench.
//
//   fax [--runs=3] [--pages=500]
#include "bench/image/bench_pages.h"
#include "bench/interface/bench_site.h"
#include "bench/work_done.h"
#include "common/process_state.h"
#include "database/data_access.h"
#include "platform/image/image_document.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace mdlDataAccess;

namespace {

// The pages of the documents in `folder` and below it whose paths end in `suffix` (the spool's job
// files, the reference's TIFF files).
int pagesIn(const QString& folder, const QString& suffix)
{
    int pages = 0;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (!file.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        img::ImageDocument document;
        if (document.open(file).ok())
            pages += document.pageCount();
    }
    return pages;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int runs = 3, pages = 500;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--pages=", 8) == 0)
            pages = std::max(1, std::atoi(argv[i] + 8));
    QGuiApplication app(argc, argv);
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    std::printf("Load at start (/proc/loadavg): %s", load.readAll().constData());

    // The site: document 5 is the PDF, the programs beside the settings, the modules beside them.
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    bench::makeInstallation(root);
    const QString pdf = root + "DATA/TR000005.PDF";
    QFile::remove(root + "DATA/TR000005.TIF");
    bench::writeTextPdf(pdf, pages);
    g.DatabaseType = "Access";
    g.DatabasePath = root + "server/Quorva.mdb";
    SetConnection();
    OpenConnection();
    {   // the connection's handles go before it is reset
        QSqlQuery q(SharedConnection());
        if (!q.exec("UPDATE Images SET Type = 'P' WHERE [Image #] = 5"))
            bench::failSite("cannot make document 5 a PDF");
    }
    ResetDataAccess();
    const QString build = QCoreApplication::applicationDirPath() + "/../";
    const QString qvaipf = bench::installProgram(root, build + "jobs/qvaipf");
    QFile::link(QFileInfo(build + "modules").canonicalFilePath(), root + "modules");
    const QString command = root + "fax.cmd";
    bench::writeSiteFile(command, "[Command]\r\nJob=FAX\r\nImgNum=5\r\nToFaxNo=555-1234\r\n");
    // As an order system starts it: no QUORVA, no display.
    qunsetenv("QUORVA");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");

    const QString pbm = root + "pbm";
    const QString reference = QString("pdftoppm -r 200 -mono '%1' '%2/p' && for f in '%2'/p-*.pbm; do ppm2tiff -c g4 "
                                      "\"$f\" \"$f.tif\" || exit 1; done")
                                  .arg(pdf, pbm);
    std::vector<double> ours, theirs;
    double oursMb = 0, theirsMb = 0;
    for (int round = 0; round <= runs; ++round) {   // the first round warms the caches and is not counted
        QDir(root + "FaxSpool").removeRecursively();
        const bench::ProcessRun a = bench::runProcess(qvaipf, {command});
        const QString status = bench::jobStatus(qvaipf);
        if (a.ms < 0 || !bench::jobSaidOk(0, status))   // ms < 0: it did not end with 0
            bench::failSite("the FAX job did not send: " + status);
        bench::requireDone(QString("round %1: pages spooled by the FAX job").arg(round), pagesIn(root + "FaxSpool", "/job.fmf"),
                           pages);
        QDir(pbm).removeRecursively();
        QDir().mkpath(pbm);
        const bench::ProcessRun b = bench::runProcess("sh", {"-c", reference});
        if (b.ms < 0)
            bench::failSite("pdftoppm and ppm2tiff failed");
        bench::requireDone(QString("round %1: pages of pdftoppm and ppm2tiff").arg(round), pagesIn(pbm, ".pbm.tif"),
                           pages);
        if (round == 0)
            continue;
        ours.push_back(a.ms);
        theirs.push_back(b.ms);
        oursMb = std::max(oursMb, a.peakMb);
        theirsMb = std::max(theirsMb, b.peakMb);
    }
    const double a = bench::median(ours), b = bench::median(theirs);
    std::printf("\n%-62s %9s %9s %6s %5s %8s %8s\n", qPrintable("whole process (ms; median of " + QString::number(runs) + ")"),
                "ours", "reference", "ratio", "goal", "ours MB", "ref MB");
    std::printf("%-62s %9.0f %9.0f %6.2f %5.1f %8.1f %8.1f\n",
                qPrintable(QString("qvaipf FAX of %1 text PDF pages (pdftoppm -mono + ppm2tiff -c g4)").arg(pages)), a, b,
                a / b, 1.5, oursMb, theirsMb);
    load.seek(0);
    std::printf("Load at end: %s", load.readAll().constData());
    return 0;
}
