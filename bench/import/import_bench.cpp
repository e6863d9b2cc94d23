// The Import window over an export of 10,000 stored documents of 2 index entries each (exported
// by the export window from one database, imported into an empty database and data folder), next
// to `cp` of the same files, flushed to disk once (`sync --file-system`), plus the sqlite3 shell
// loading the same rows from CSV into the same schema. The two take turns for a few rounds in the
// same run; each round prints both times (and the processor time each took), the end the ratio
// of their medians. Goal: the import within 2x of the reference. The stored folder is listed among
// the site's folders in its server settings, as a site lists its own; each folder imported into is
// listed by the import itself, as the window does for its user (and timed with it). A run whose
// export, import or reference leaves out a document or an entry, or whose import leaves its folder
// unlisted, fails.
//
//   import [--documents=N] [--rounds=N] [--folder=DIR] [--ours]
//
// --folder keeps the archive, its export and the CSV in DIR (made on the first run, taken up by the
// next ones); --ours runs the import alone (for a profiler).

#include "bench/work_done.h"
#include "batch/frm_import.h"
#include "find/frm_export.h"
#include "common/criteria.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/site_folders.h"
#include "platform/sys/host.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/info_entries.h"
#include "database/records.h"
#include "database/schema.h"
#include "platform/image/image_document.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <sys/resource.h>
#include <cstdio>
#include <vector>

using namespace mdlDataAccess;

namespace {

void Fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

void UseDatabase(const QString& path, bool create = true)
{
    // The process keeps its connection while the settings stay; a database file made anew under
    // the same name needs a new one.
    EndConnection();
    g.DatabaseType = "Access";
    g.DatabasePath = path;
    SetConnection();
    if (create && !CreateSchema())
        Fail("no schema in " + path);
}

// `documents` stored documents (a one-page TIFF each) with their rows.
void Fill(int documents, const QString& folder)
{
    img::ImageDocument page;
    page.newImage(1700, 2200);
    const QString sample = folder + "/sample.tif";
    if (!page.saveAs(sample).ok())
        Fail("no sample page");
    OpenConnection();
    SharedConnection().transaction();
    for (int n = 1; n <= documents; ++n) {
        dtvImage = ImageRec();
        dtvImage.ImageNo = n;
        dtvImage.Path = folder;
        dtvImage.EntryDate = QDateTime(QDate(2015, 1, 1).addDays(n / 40), QTime(8, 0).addSecs(n % 3600));
        dtvImage.Size = " ";
        dtvImage.Type = "4";
        if (!AddImage(false, true))
            Fail("no Images row");
        for (int e = 0; e < 2; ++e) {
            dtvInfo = InfoRec();
            dtvInfo.ImageNo = n;
            dtvInfo.Heat = QString("H%1-%2").arg(n).arg(e);
            dtvInfo.Part = QString("P-%1").arg(n % 997);
            dtvInfo.PO = QString("PO %1").arg(n % 5003);
            dtvInfo.Vend = "Vendor";
            dtvInfo.Mfg = "Mill";
            dtvInfo.EntryDate = dtvImage.EntryDate;
            if (!AddInfo(false, true))
                Fail("no Info row");
        }
        if (!QFile::copy(sample, mdlCommon::GetPath(folder, mdlCommon::GetImageName(n, QString("4")))))
            Fail("no document file");
    }
    SharedConnection().commit();
    CloseConnection();
    QFile::remove(sample);
}

// The rows of `table` in the database the process state names.
qint64 RowCount(const char* table)
{
    OpenConnection();
    qint64 rows = -1;
    {
        QSqlQuery q(SharedConnection());
        if (q.exec(QString("SELECT COUNT(*) FROM ") + table) && q.next())
            rows = q.value(0).toLongLong();
    }
    CloseConnection();
    return rows;
}

// The documents and entries of the database at `path`, against those of the archive.
void RequireRows(const QString& what, const QString& path, int documents)
{
    UseDatabase(path, false);
    bench::requireDone(what + ": Images rows", RowCount("Images"), documents);
    bench::requireDone(what + ": Info rows", RowCount("Info"), qint64(documents) * 2);
}

double Run(const QString& program, const QStringList& arguments, const QString& outputFile = {})
{
    QProcess p;
    if (!outputFile.isEmpty())
        p.setStandardOutputFile(outputFile);
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        Fail(program + " failed: " + p.readAllStandardError());
    return t.elapsed() / 1000.0;
}

// Processor time (user and system) of this process or of its finished children, in seconds.
double Cpu(int who)
{
    rusage r {};
    getrusage(who, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    sys::settleTimeZone();   // as the programs do
    int documents = 10000, rounds = 3;
    QString kept;
    bool oursOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--documents="))
            documents = a.mid(12).toInt();
        else if (a.startsWith("--rounds="))
            rounds = std::max(1, a.mid(9).toInt());
        else if (a.startsWith("--folder="))
            kept = QString::fromLocal8Bit(a.mid(9));
        else if (a == "--ours")
            oursOnly = true;
    }
    QFile load("/proc/loadavg");
    std::printf("load:     %s", load.open(QIODevice::ReadOnly) ? load.readAll().constData() : "?\n");

    QTemporaryDir temporary;
    if (!kept.isEmpty())
        QDir().mkpath(kept);
    const QDir dir(kept.isEmpty() ? temporary.path() : kept);
    const QString stored = dir.filePath("stored"), out = dir.filePath("export"), data = dir.filePath("data"),
                  copies = dir.filePath("copies");
    g.IniFile = dir.filePath("Quorva.ini");
    g.ServerIniFile = dir.filePath("server.ini");
    g.TempDir = dir.path();
    g.DataDir = data;
    bench::listSiteFolder(stored);
    QElapsedTimer t;
    if (!QFile::exists(dir.filePath("info.csv"))) {
        for (const QString& d : {stored, out})
            QDir().mkpath(d);
        UseDatabase(dir.filePath("source.mdb"));
        t.start();
        Fill(documents, stored);
        std::printf("archive:  %d documents, %d entries made in %.1f s\n", documents, documents * 2,
                    t.elapsed() / 1000.0);

        g.FindCriteria = mdlCommon::Criteria();
        t.restart();
        auto* e = new frmExport();
        e->txtExportDir->setText(out);
        e->cmdExport_Click();
        std::printf("export:   %.2f s\n", t.elapsed() / 1000.0);
        bench::requireDone("export: documents exported", QDir(out).entryList({"TR*.TIF"}, QDir::Files).size(),
                           documents);

        // The same rows as CSV, for the shell (not timed).
        Run("sqlite3", {"-csv", g.DatabasePath, "SELECT * FROM Images"}, dir.filePath("images.csv"));
        Run("sqlite3", {"-csv", g.DatabasePath, "SELECT * FROM Info"}, dir.filePath("info.csv"));
        CloseConnection();
    }
    QStringList cp{"--"};
    for (const QString& name : QDir(out).entryList({"TR*.TIF"}, QDir::Files))
        cp << out + "/" + name;
    documents = int(cp.size() - 1);
    if (documents == 0)
        Fail("the export in " + out + " holds no document");

    // Each round starts from an empty database and a new folder; ours and the reference take
    // turns. The folders are removed at the end, not between rounds: a file system that has just
    // freed thousands of inodes searches long for new ones (ext4 passes over the ones freed
    // recently), which no import meets in an office's data folder.
    QStringList folders;
    auto fresh = [&](const QString& database, const QString& folder) {
        QFile::remove(database);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        folders << folder;
        UseDatabase(database);
        CloseConnection();
    };
    // What earlier work left unwritten (the last run's folders removed) is put on disk before the
    // first round, so that neither side's first flush pays for it.
    Run("sync", {"--file-system", dir.path()});
    std::vector<double> ours, references;
    for (int round = 0; round < rounds; ++round) {
        fresh(dir.filePath("imported.mdb"), data + QString::number(round));
        auto* w = new frmImport();
        w->txtImportDir->setText(out);
        w->txtImportFile->setText(out + "/QUORVA.EXP");
        w->txtDataDir->setText(folders.last());
        const double cpuBefore = Cpu(RUSAGE_SELF);
        t.restart();
        w->cmdImport_Click();
        const double imported = t.elapsed() / 1000.0;
        const double cpu = Cpu(RUSAGE_SELF) - cpuBefore;
        const qint64 files = QDir(folders.last()).entryList(QDir::Files).size();
        std::printf("import:   %lld documents in %.2f s (processor %.2f s), %.0f documents/s (%s)\n", files,
                    imported, cpu, files / imported, qPrintable(w->txtStatus->text()));
        delete w;
        bench::requireDone(QString("round %1: documents imported").arg(round + 1), files, documents);
        if (!mdlCommon::IsSiteFolder(folders.last()))
            Fail("the import left " + folders.last() + " out of the site's folders: no workstation reads its documents");
        RequireRows(QString("round %1: import").arg(round + 1), dir.filePath("imported.mdb"), documents);
        ours.push_back(imported);
        if (oursOnly)
            continue;

        // The reference: cp of the same files, then the shell loading the rows into the same schema.
        fresh(dir.filePath("reference.mdb"), copies + QString::number(round));
        // The copies are put on disk once, as the import does for each group of documents (it
        // flushes the file system of its copies once, then renames them); the shell's load
        // flushes at its commit.
        const double childrenBefore = Cpu(RUSAGE_CHILDREN);
        const double copied = Run("cp", cp + QStringList{folders.last()}) + Run("sync", {"--file-system", folders.last()});
        const double loaded =
            Run("sqlite3", {g.DatabasePath, ".import --csv " + dir.filePath("images.csv") + " Images",
                            ".import --csv " + dir.filePath("info.csv") + " Info"});
        references.push_back(copied + loaded);
        bench::requireDone(QString("round %1: documents copied").arg(round + 1),
                           QDir(folders.last()).entryList(QDir::Files).size(), documents);
        RequireRows(QString("round %1: sqlite3 .import").arg(round + 1), dir.filePath("reference.mdb"), documents);
        std::printf("cp + sync: %.2f s; sqlite3 .import: %.2f s (processor %.2f s); together %.0f documents/s; "
                    "ratio %.2f\n",
                    copied, loaded, Cpu(RUSAGE_CHILDREN) - childrenBefore, documents / (copied + loaded),
                    imported / (copied + loaded));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (const QString& folder : folders)
        QDir(folder).removeRecursively();
    Run("sync", {"--file-system", dir.path()});
    if (!oursOnly)
        std::printf("ratio:    %.2f of the medians, %.2f s against %.2f s (goal <= 2)\n",
                    median(ours) / median(references), median(ours), median(references));
    return 0;
}
