// The export window over 100,000 documents of 3 index entries each (the documents already lie in
// the export folder, so no file is copied and the run is the listing, the database reads and the
// lines), next to the sqlite3 shell writing the same rows with -csv in the same run on the same
// file; then the range listing of 100,000 entries to PDF through the report engine. Goals: the
// export within 1.5x of the shell; the listing under 15 s and 100 MB. Prints rows per second.
//
// The export is timed in two parts: the window's opening (its list of the found set) and the run
// after Export is pressed, which is what the user waits for; the ratio is given for the run and for
// both together. Ours and the shell run alternately, `rounds` times each (the machine is shared:
// compare the ratios, not the times), and the best of each is taken. The export folder is listed
// among the site's folders in its server settings, as a Move lists its target; a run that exports
// fewer lines than the shell writes, or lists fewer entries than it asked for, fails.
//
//   export [--documents=N] [--rounds=N] [--no-listing]

#include "bench/work_done.h"
#include "find/frm_export.h"
#include "database/data_access.h"
#include "database/schema.h"
#include "database/search_indexes.h"
#include "common/process_state.h"
#include "platform/sys/host.h"
#include "platform/report/report_control.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace mdlDataAccess;

namespace {

long PeakKilobytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ')[0].toLong();
    return 0;
}

void Fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

// Processor time used so far (user and system) by this process, or by its children waited for.
double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

qint64 LineCount(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().count('\n');
}

// Puts the file's bytes on the disk, as the export's commit does with its file.
void Sync(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0)
        Fail("cannot sync " + path);
    ::close(fd);
}

// `documents` documents, each with its (empty) file in `folder` and 3 entries: heats H, J and K
// followed by the number, so that a heat range up to "HZ" takes one entry in three.
void Fill(int documents, const QString& folder)
{
    OpenConnection();
    QSqlDatabase db = SharedConnection();
    db.transaction();
    QSqlQuery image(db), info(db);
    image.prepare("INSERT INTO Images ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type], [Path Folded]) "
                  "VALUES (?, ?, ' ', ?, ' ', '4', ?)");
    info.prepare("INSERT INTO Info ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #], "
                 "[Heat # Folded], [Part # Folded], [P/O # Folded], [Vend Name Folded], [Mfg Name Folded]) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const char* heats[] = {"H", "J", "K"};
    for (int n = 1; n <= documents; ++n) {
        const QString date = QDateTime(QDate(2015, 1, 1).addDays(n / 40), QTime(8, 0).addSecs(n % 3600))
                                 .toString("yyyy-MM-dd HH:mm:ss");
        image.addBindValue(n);
        image.addBindValue(folder);
        image.addBindValue(date);
        image.addBindValue(SearchFold(folder));
        if (!image.exec())
            Fail(image.lastError().text());
        for (int e = 0; e < 3; ++e) {
            const QString heat = heats[e] + QString("%1").arg(n, 6, 10, QChar('0'));
            const QString part = QString("P-%1").arg(n % 997), po = QString("PO %1").arg(n % 5003);
            const QString vend = QString("Vendor \"%1\"").arg(n % 500), mfg = QString("Mill %1").arg(n % 50);
            for (const QVariant& v : {QVariant(heat), QVariant(part), QVariant(po), QVariant(vend), QVariant(mfg),
                                      QVariant(date), QVariant(n), QVariant(SearchFold(heat)), QVariant(SearchFold(part)),
                                      QVariant(SearchFold(po)), QVariant(SearchFold(vend)), QVariant(SearchFold(mfg))})
                info.addBindValue(v);
            if (!info.exec())
                Fail(info.lastError().text());
        }
        QFile(folder + QString("/TR%1.TIF").arg(n, 6, 10, QChar('0'))).open(QIODevice::WriteOnly);
    }
    db.commit();
    CloseConnection();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    sys::settleTimeZone();   // as the programs do
    int documents = 100000, rounds = 3;
    bool listing = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--documents="))
            documents = arg.mid(12).toInt();
        else if (arg.startsWith("--rounds="))
            rounds = std::max(1, arg.mid(9).toInt());
        else if (arg == "--no-listing")
            listing = false;
    }
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    std::printf("load at start: %s", load.readAll().constData());

    QTemporaryDir dir;
    const QString out = dir.filePath("export");
    QDir().mkpath(out);
    g.DatabaseType = "Access";
    g.DatabasePath = dir.filePath("Quorva.mdb");
    g.IniFile = dir.filePath("Quorva.ini");
    g.ServerIniFile = dir.filePath("server.ini");
    g.AppPath = QString(QUORVA_REPORT_DEFINITIONS) + "/";
    bench::listSiteFolder(out);
    SetConnection();
    if (!CreateSchema())
        Fail("no schema");
    QElapsedTimer t;
    t.start();
    Fill(documents, out);
    std::printf("archive: %d documents, %d entries made in %.1f s\n", documents, documents * 3, t.elapsed() / 1000.0);

    // The range listing of one entry in three, to PDF.
    if (listing) {
        const long before = PeakKilobytes();
        report::ReportControl rpt;
        rpt.ReportFileName = g.AppPath + "QVAHEAT.RPT";
        rpt.SelectionFormula = "UpperCase({Info.Heat #})<=\"HZ\"";
        rpt.connection = [] {
            OpenConnection();
            return SharedConnection();
        };
        rpt.Destination = report::ToFile;
        rpt.PrintFileType = report::PdfFile;
        rpt.PrintFileName = dir.filePath("listing.pdf");
        t.restart();
        const report::ReportResult r = rpt.Action(1);
        const double listing = t.elapsed() / 1000.0;
        CloseConnection();
        if (!r.ok)
            Fail(r.description);
        bench::requireDone("listing: entries listed", r.rows, documents);
        std::printf("listing:  %lld entries to PDF in %.2f s, %.0f rows/s, peak memory %+ld MB (process %ld MB), %lld KB PDF\n",
                    r.rows, listing, r.rows / listing, (PeakKilobytes() - before) / 1024, PeakKilobytes() / 1024,
                    QFileInfo(rpt.PrintFileName).size() / 1024);
    }

    // The export window over every document, next to the sqlite3 shell writing the same rows to a
    // file that it then puts on the disk once (the export file's commit does the same).
    const QString sql = "SELECT 'IMG', i.[Image #], i.[Entry Date], i.[Size], i.[Type], NULL, NULL, NULL "
                        "FROM Images i UNION ALL "
                        "SELECT 'INF', n.[Image #], n.[Heat #], n.[Part #], n.[P/O #], n.[Vend Name], n.[Mfg Name], "
                        "n.[Entry Date] FROM Info n ORDER BY 2, 1";
    double bestOpen = 1e9, bestRun = 1e9, bestTotal = 1e9, bestReference = 1e9;
    qint64 lines = 0, shellLines = 0;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(out + "/QUORVA.EXP");
        g.FindCriteria = mdlCommon::Criteria();
        t.restart();
        const double openCpuBefore = CpuSeconds(RUSAGE_SELF);
        auto* w = new frmExport();
        const double opened = t.elapsed() / 1000.0;
        const double openCpu = CpuSeconds(RUSAGE_SELF) - openCpuBefore;
        w->txtExportDir->setText(out);
        t.restart();
        const double cpuBefore = CpuSeconds(RUSAGE_SELF);
        w->cmdExport_Click();
        const double run = t.elapsed() / 1000.0;
        const double runCpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lines = LineCount(out + "/QUORVA.EXP");

        QProcess shell;
        shell.setStandardOutputFile(dir.filePath("shell.csv"));
        const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
        t.restart();
        shell.start("sqlite3", {"-csv", g.DatabasePath, sql});
        shell.waitForFinished(-1);
        Sync(dir.filePath("shell.csv"));
        const double reference = t.elapsed() / 1000.0;
        const double shellCpu = CpuSeconds(RUSAGE_CHILDREN) - childBefore;
        shellLines = LineCount(dir.filePath("shell.csv"));
        bench::requireDone(QString("round %1: sqlite3 lines written").arg(round + 1), shellLines, qint64(documents) * 4);
        bench::requireDone(QString("round %1: export lines written").arg(round + 1), lines, shellLines);
        std::printf("round %d: window opens %.2f s (processor %.2f s), run %.2f s (processor %.2f s); sqlite3 %.2f s "
                    "(processor %.2f s); ratio run %.2f, both %.2f\n",
                    round + 1, opened, openCpu, run, runCpu, reference, shellCpu, run / reference,
                    (opened + run) / reference);
        bestOpen = std::min(bestOpen, opened);
        bestRun = std::min(bestRun, run);
        bestTotal = std::min(bestTotal, opened + run);
        bestReference = std::min(bestReference, reference);
    }
    std::printf("export:   %lld lines: run after Export %.2f s, %.0f rows/s (the window's opening %.2f s besides)\n",
                lines, bestRun, lines / bestRun, bestOpen);
    std::printf("sqlite3:  %lld lines in %.2f s, %.0f rows/s\n", shellLines, bestReference, shellLines / bestReference);
    std::printf("ratio:    run %.2f, opening and run %.2f (goal <= 1.5)\n", bestRun / bestReference,
                bestTotal / bestReference);
    return 0;
}
