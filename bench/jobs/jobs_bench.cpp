// The programs an order system starts once per record, as separate processes, at a site of
// 200,000 documents against one of 100: a rorizu PATH, ADD and DELETE and a qvaipf EMAIL of one
// document and of a record of five (two pages of text each, every page read before the message
// goes), each the whole process from start to end. The document folder is local, and again reached through
// bindfs (which lists a folder as slowly as a share does; those rows are skipped with a note where
// FUSE cannot mount). The two sites run in turn, so that a change of the machine's load falls on
// both alike. Goal: each ratio at most 1.2.
//
// Each site is made once in /tmp/quorva-bench-jobs (its folder of empty documents and its marker)
// and kept for the next run; its database is made afresh: one Images row for every document, and
// the documents the jobs work on. The EMAIL rows need an SMTP sink (QUORVA_TEST_SMTP, as
// tools/services starts it); without one they are skipped with a note.
//
//   jobs [--runs=12] [--large=200000] [--programs=<build folder>]
//
// --programs takes rorizu, qvaipf and their modules from another build (that of an earlier commit,
// say), so that two builds' rows can be set side by side.
//
// Every run must say OK (its exit status and the status it writes in its settings): a job that fails fast is
// no figure of a job, and a bench with one such run fails, with the count of those that said OK.
#include "bench/image/bench_pages.h"
#include "bench/work_done.h"
#include "bench/interface/bench_site.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/version.h"
#include "database/connection.h"
#include "database/data_access.h"
#include "database/search_indexes.h"
#include "platform/image/image_document.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace mdlDataAccess;
using bench::median;

namespace {

const QString kRoot = "/tmp/quorva-bench-jobs";
constexpr qint32 kDocument = 5;          // the document PATH, ADD and EMAIL work on
constexpr qint32 kFirstDeleted = 900001; // the documents DELETE removes, one a run
constexpr qint32 kFirstOfFive = 800001;  // the record of five documents EMAIL5 mails (heat HB5)

// The build folder the programs come from.
QString& programsFrom()
{
    static QString folder;
    return folder;
}

// A folder of `count` empty documents (TR000001.TIF on), made once; a marker says it is complete.
void fillFolder(const QString& folder, int count)
{
    const QString marker = folder + "/.complete";
    if (QFile::exists(marker))
        return;
    std::printf("Making a folder of %d documents in %s...\n", count, qPrintable(folder));
    std::fflush(stdout);
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        bench::failSite("cannot make " + folder);
    for (int i = 1; i <= count; ++i) {
        const QByteArray name = QFile::encodeName(folder + "/" + mdlCommon::GetImageName(i, QString("4")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            bench::failSite("cannot make " + QString::fromLocal8Bit(name));
        ::close(fd);
    }
    bench::writeSiteFile(marker, {});
}

// A one-page letter document (what EMAIL attaches and DELETE removes).
QByteArray sampleDocument()
{
    static QByteArray bytes;
    if (bytes.isEmpty()) {
        const QString path = kRoot + "/sample.TIF";
        img::ImageDocument d;
        d.newImage(1700, 2200);
        if (!d.saveAs(path).ok())
            bench::failSite("cannot make " + path);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
    return bytes;
}

// A document of two letter pages of text at 200 dpi (what EMAIL5 attaches).
QByteArray textDocument()
{
    static QByteArray bytes;
    if (bytes.isEmpty()) {
        const QString path = kRoot + "/text.TIF";
        QFile::remove(path);
        img::ImageDocument d;
        for (int page = 0; page < 2; ++page) {
            d.setImage(bench::textPage(200, page + 1), 200, 200);
            d.setAppendImage(page > 0);
            if (!d.saveAs(path).ok())
                bench::failSite("cannot make " + path);
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
    return bytes;
}

struct Site {
    QString label;
    QString root;    // ends with "/"
    QString data;    // the document folder as the programs reach it, ends with "/"
    QString store;   // the real folder behind it
    bool mounted = false;
    QString rorizu, qvaipf;
};

void install(const QString& program, const QString& root, QString& installed)
{
    const QString build = (programsFrom().isEmpty() ? QCoreApplication::applicationDirPath() + "/.." : programsFrom()) + "/";
    installed = root + QFileInfo(program).fileName();
    QFile::remove(installed);
    if (!QFile::copy(build + program, installed))
        bench::failSite("cannot copy " + build + program);
    QFile::remove(root + "modules");
    QFile::link(QFileInfo(build + "modules").canonicalFilePath(), root + "modules");
}

void openDatabase(const Site& s)
{
    ResetDataAccess();
    g.DatabaseType = "Access";
    g.DatabasePath = s.root + "server/Quorva.mdb";
    g.AppPath = s.root;
    g.IniFile = s.root + "Quorva.ini";
    g.ServerIniFile = s.root + "server/Quorva.ini";
    SetConnection();
}

// A document of the site: its file in the folder, its Images row and one entry (of heat
// "H<image>" unless given).
void addDocument(const Site& s, qint32 image, const QString& heat = {}, const QByteArray& bytes = sampleDocument())
{
    bench::writeSiteFile(s.store + mdlCommon::GetImageName(image, QString("4")), bytes);
    openDatabase(s);
    dtvImage = ImageRec{};
    dtvImage.ImageNo = image;
    dtvImage.Path = s.data;
    dtvImage.VolumeID = " ";
    dtvImage.EntryDate = QDateTime(QDate(2014, 5, 1), QTime(8, 0));
    dtvImage.Size = " ";
    dtvImage.Type = "4";
    dtvInfo = InfoRec{};
    dtvInfo.Heat = heat.isEmpty() ? "H" + QString::number(image) : heat, dtvInfo.Part = "P1", dtvInfo.PO = " ", dtvInfo.Vend = " ", dtvInfo.Mfg = " ";
    dtvInfo.EntryDate = dtvImage.EntryDate;
    dtvInfo.ImageNo = image;
    if (!AddImage(false, true) || !AddInfo(false, false))
        bench::failSite("cannot add document " + QString::number(image) + " to " + s.label);
    ResetDataAccess();
}

// The site's settings, a database with an Images row for each of its `count` documents, and the
// programs beside the settings.
void makeSite(Site& s, int count, const QString& smtp)
{
    QDir().mkpath(s.root + "server");
    QDir().mkpath(s.root + "TEMP");
    QByteArray local = "[Info]\r\nServerIni=" + (s.root + "server/Quorva.ini").toUtf8() + "\r\nDataDir="
                     + s.data.toUtf8() + "\r\nTempDir=" + (s.root + "TEMP").toUtf8() + "\r\n";
    if (!smtp.isEmpty())
        local += "[Email]\r\nEmailServer=" + smtp.section(':', 0, 0).toUtf8() + "\r\nServerPort="
               + smtp.section(':', 1).toUtf8() + "\r\nAuthentication=None\r\nSenderAddress=scanner@example.test\r\n";
    bench::writeSiteFile(s.root + "Quorva.ini", local);
    bench::writeSiteFile(s.root + "server/Quorva.ini",
              "[Data]\r\nDatabaseType=Access\r\nDataBase=" + (s.root + "server/Quorva.mdb").toUtf8() + "\r\n");
    QFile::remove(s.root + "server/Quorva.mdb");
    openDatabase(s);
    if (!CreateSchema())
        bench::failSite("the database of " + s.label + " cannot be made");
    dtvOptions.NextName = kFirstDeleted + 100000;
    dtvOptions.Version = mdlCommon::ProgramVersionText();
    dtvUser.MachineName = mdlCommon::RetrieveComputerName();
    dtvUser.UserName = "Bench";
    if (!AddOptions(false, true) || !AddUser(false, true))
        bench::failSite("the database of " + s.label + " cannot be filled");
    OpenConnection();
    {   // the connection's handles go before it is reset
        QSqlDatabase db = SharedConnection();
        db.transaction();
        QSqlQuery q(db);
        q.prepare("INSERT INTO Images ([Image #], Path, [Path Folded], [Volume ID], [Entry Date], Size, Type) "
                  "VALUES (?, ?, ?, ' ', '2014-05-01 00:00:00', ' ', '4')");
        for (int n = 1; n <= count; ++n) {
            if (n == kDocument)
                continue;
            q.addBindValue(n);
            q.addBindValue(s.data);
            q.addBindValue(SearchFold(s.data));
            if (!q.exec())
                bench::failSite("cannot fill the database of " + s.label);
        }
        db.commit();
    }
    ResetDataAccess();
    addDocument(s, kDocument);
    for (qint32 image = kFirstOfFive; image < kFirstOfFive + 5; ++image)
        addDocument(s, image, "HB5", textDocument());
    install("interface/rorizu", s.root, s.rorizu);
    install("jobs/qvaipf", s.root, s.qvaipf);
}

bool mountBindfs(Site& s)
{
    QDir().mkpath(s.data);
    QProcess::execute("fusermount", {"-u", "-q", s.data});
    if (QProcess::execute("bindfs", {"--no-allow-other", s.store, s.data}) != 0)
        return false;
    s.mounted = QFile::exists(s.data + ".complete");
    return s.mounted;
}

struct Job {
    const char* name;
    bool mail;
};

// The runs of the jobs, and those of them that said OK.
struct Outcomes {
    int runs = 0, ok = 0;
    QString firstFailure;   // the first run that did not, with its status
};

// Runs the job of `command` with `program` and counts whether it said OK: an exit status of 0 and
// the status it wrote in the settings beside it. Its time in ms.
double runJob(const QString& program, const QString& command, const QProcessEnvironment& env, Outcomes& outcomes)
{
    int exitCode = -1;
    const double ms = bench::runOnce(program, {command}, env, &exitCode);
    const QString status = bench::jobStatus(program);
    ++outcomes.runs;
    if (bench::jobSaidOk(exitCode, status))
        ++outcomes.ok;
    else if (outcomes.firstFailure.isEmpty())
        outcomes.firstFailure = QString("%1 %2: exit status %3, \"%4\"")
                                    .arg(QFileInfo(program).fileName(), mdlCommon::GetIni(command, "Command", "Job"))
                                    .arg(exitCode)
                                    .arg(status);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int runs = 12, large = 200000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--large=", 8) == 0)
            large = std::max(200, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--programs=", 11) == 0)
            programsFrom() = QString::fromLocal8Bit(argv[i] + 11);
    QGuiApplication app(argc, argv);
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    std::printf("Load at start (/proc/loadavg): %s", load.readAll().constData());
    const QString smtp = qEnvironmentVariable("QUORVA_TEST_SMTP");
    QDir().mkpath(kRoot);

    // Per size, a local site and one whose document folder is reached through bindfs.
    const int sizes[2] = {100, large};
    std::vector<Site> sites;
    for (const bool share : {false, true}) {
        for (const int size : sizes) {
            Site s;
            s.label = QString("%1 %2").arg(share ? "bindfs" : "local").arg(size);
            s.root = kRoot + QString("/%1-%2/").arg(share ? "bindfs" : "local").arg(size);
            s.store = kRoot + QString("/documents-%1/").arg(size) + (share ? "shared/" : "local/");
            fillFolder(s.store.chopped(1), size);
            s.data = share ? s.root + "DATA/" : s.store;
            if (share && !mountBindfs(s)) {
                std::printf("bindfs cannot mount here (no FUSE): the bindfs rows are skipped\n");
                break;
            }
            makeSite(s, size, smtp);
            sites.push_back(s);
        }
    }
    if (smtp.isEmpty())
        std::printf("no SMTP sink (QUORVA_TEST_SMTP unset): the EMAIL rows are skipped\n");

    QProcessEnvironment env = bench::siteEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");

    std::vector<Job> jobs{{"PATH", false}, {"ADD", false}, {"DELETE", false}};
    if (!smtp.isEmpty()) {
        jobs.push_back({"EMAIL", true});
        jobs.push_back({"EMAIL5", true});
    }
    // ms[site][job]
    std::vector<std::vector<std::vector<double>>> ms(sites.size(), std::vector<std::vector<double>>(jobs.size()));
    qint32 deleted = kFirstDeleted;
    Outcomes outcomes;
    for (int round = 0; round <= runs; ++round) {   // the first round warms the caches and is not counted
        for (size_t j = 0; j < jobs.size(); ++j) {
            for (size_t pair = 0; pair < sites.size(); pair += 2) {
                for (size_t k = 0; k < 2 && pair + k < sites.size(); ++k) {
                    // the sizes take turns at going first
                    const size_t i = pair + ((k + size_t(round)) % 2);
                    const Site& s = sites[i];
                    const QString command = s.root + "order.cmd";
                    const QString name = jobs[j].name;
                    // EMAIL5 is an EMAIL job of the record of five documents.
                    const QString job = name == "EMAIL5" ? QString("EMAIL") : name;
                    QByteArray text = "[Command]\r\nJob=" + job.toUtf8() + "\r\n";
                    QString gone;
                    if (name == "PATH") {
                        text += "ImgNum=5\r\n";
                    } else if (name == "ADD") {
                        text += "ImgNum=5\r\nHeat=H2\r\nPart=P2\r\nRespond=N\r\n";
                    } else if (name == "DELETE") {
                        addDocument(s, deleted);
                        text += "ImgNum=" + QByteArray::number(deleted) + "\r\nRespond=N\r\n";
                        gone = s.store + mdlCommon::GetImageName(deleted, QString("4"));
                    } else if (name == "EMAIL") {
                        text += "ImgNum=5\r\nEmailToAddress=bench@example.test\r\nSubject=Bench\r\nMessage=Bench\r\n";
                    } else {
                        text += "Heat=HB5\r\nEmailToAddress=bench@example.test\r\nSubject=Bench\r\nMessage=Bench\r\n";
                    }
                    bench::writeSiteFile(command, text);
                    const double t = runJob(jobs[j].mail ? s.qvaipf : s.rorizu, command, env, outcomes);
                    if (!gone.isEmpty() && QFile::exists(gone))
                        bench::failSite("rorizu DELETE left " + gone);
                    if (name == "ADD") {   // the entry goes again, untimed
                        bench::writeSiteFile(command, "[Command]\r\nJob=REMOVE\r\nImgNum=5\r\nHeat=H2\r\nPart=P2\r\nRespond=N\r\n");
                        runJob(s.rorizu, command, env, outcomes);
                    }
                    if (round > 0)
                        ms[i][j].push_back(t);
                }
            }
            ++deleted;
        }
    }

    std::printf("\n%-58s %9s %9s %6s %5s\n", qPrintable("whole process (ms; median of " + QString::number(runs) + ")"),
                QByteArray::number(large).constData(), "100", "ratio", "goal");
    for (size_t pair = 0; pair + 1 < sites.size(); pair += 2) {
        for (size_t j = 0; j < jobs.size(); ++j) {
            const double small = median(ms[pair][j]), big = median(ms[pair + 1][j]);
            const QString label = QString("%1 %2, %3").arg(jobs[j].mail ? "qvaipf" : "rorizu", jobs[j].name,
                                                          sites[pair].label.section(' ', 0, 0));
            std::printf("%-58s %9.1f %9.1f %6.2f %5.1f\n", qPrintable(label), big, small, big / small, 1.2);
        }
    }
    for (Site& s : sites)
        if (s.mounted)
            QProcess::execute("fusermount", {"-u", s.data});
    load.seek(0);
    std::printf("Load at end: %s", load.readAll().constData());
    if (!outcomes.firstFailure.isEmpty())
        std::printf("the first run that did not say OK: %s\n", qPrintable(outcomes.firstFailure));
    bench::requireDone("jobs that said OK", outcomes.ok, outcomes.runs);
    return 0;
}
