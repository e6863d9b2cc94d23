// A DELETE in progress beside other runs: stopped as it lists a folder or sets a file aside, while
// another process writes or a job reads its document; and the folders of the documents, which no
// job that deletes or settles a killed delete reads a listing of.

#include "tests/jobs/left_delete_fixture.h"

#include "database/recovery/left_deletes.h"
#include "tests/output/mail_support.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

using namespace left_delete;

namespace {

// Where a traced program stopped at a SIGSTOP the tracer gave it: its thread, and the call it
// was making (the line the tracer wrote before the signal).
struct TracedStop {
    pid_t thread = 0;
    QString call;
};

// Waits until the program traced into `log` (strace -f -o) stops at a SIGSTOP that the tracer
// injected after line `from` of the log, and moves `from` past the stop; nullopt once the program
// has ended without one.
std::optional<TracedStop> nextStop(QProcess& traced, const QString& log, qsizetype& from)
{
    static const QRegularExpression injected(R"(^(\d+) +--- SIGSTOP \{si_signo=SIGSTOP, si_code=SI_KERNEL)");
    const QDeadlineTimer hang(std::chrono::minutes(2));
    for (;;) {
        const bool ended = traced.state() == QProcess::NotRunning;   // then the log is whole
        const QList<QByteArray> lines = Installation::readFile(log).split('\n');
        for (qsizetype i = from; i < lines.size(); ++i) {
            const QRegularExpressionMatch m = injected.match(QString::fromUtf8(lines[i]));
            if (!m.hasMatch())
                continue;
            const QRegularExpression stopped("^" + m.captured(1) + " +--- stopped by SIGSTOP ---$");
            const auto at = std::find_if(lines.begin() + i + 1, lines.end(),
                                         [&](const QByteArray& line) { return stopped.match(QString::fromUtf8(line)).hasMatch(); });
            if (at == lines.end())
                break;   // signalled, not stopped yet
            from = at - lines.begin() + 1;
            return TracedStop{pid_t(m.captured(1).toInt()), i > 0 ? QString::fromUtf8(lines[i - 1]) : QString()};
        }
        if (ended)
            return std::nullopt;
        if (hang.hasExpired()) {
            ADD_FAILURE() << "the traced program neither stopped nor ended";
            return std::nullopt;
        }
        traced.waitForFinished(20);
    }
}

// The DELETE of document 8, traced into the site's "stop.log" and stopped at the call `at` (its
// name and count, see LeftDelete::m_points); no stop when it never stopped.
struct StoppedDelete {
    std::unique_ptr<QProcess> process;
    std::optional<TracedStop> stop;
};

StoppedDelete stopDelete(const KilledDeleteSite& site, const std::pair<QString, int>& at)
{
    const QString log = site.inst.path("stop.log");
    StoppedDelete deletion;
    deletion.process = StartInstalled("interface/rorizu", site.inst, kDeleteEight,
                                      {"strace", "-f", "-qq", "-o", log, "-e", "trace=" + at.first, "-e",
                                       QString("inject=%1:signal=STOP:when=%2").arg(at.first).arg(at.second)});
    qsizetype from = 0;
    deletion.stop = nextStop(*deletion.process, log, from);
    return deletion;
}

// The folder `folder` on a file system of its own that holds what it holds now and not one file more,
// as a full share is: a file is renamed there, none made. Root only (a mount).
class FullFolder {
public:
    explicit FullFolder(const QString& folder) : m_folder(folder)
    {
        // A lock file kept by an earlier write stays behind (the folder's clean-up removes it).
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& name) { return name.endsWith("~lock"); });
        std::vector<QByteArray> contents;
        for (const QString& name : names)
            contents.push_back(Installation::readFile(folder + name));
        const QByteArray options = "size=4m,nr_inodes=" + QByteArray::number(names.size() + 1);
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
            return;
        m_mounted = true;
        for (qsizetype i = 0; i < names.size(); ++i) {
            QFile file(folder + names[i]);
            m_ok = file.open(QIODevice::WriteOnly) && file.write(contents[size_t(i)]) == contents[size_t(i)].size();
        }
        QFile more(folder + "one more");
        m_ok = m_ok && !more.open(QIODevice::WriteOnly);
    }
    ~FullFolder()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    bool m_mounted = false, m_ok = false;
};

} // namespace

// Jobs of the programs that start once per record read no folder of the documents: neither a
// DELETE (whose transaction another workstation's write waits for) nor a job that settles a
// killed delete's files first.
TEST_P(LeftDelete, NoJobReadsTheDocumentFolder)
{
    KilledDeleteSite site(GetParam());
    ASSERT_TRUE(killDelete(site, m_points[1]).crashed);   // a record for the jobs to settle
    const struct {
        const char* program;
        QStringList args;
    } runs[] = {
        {"interface/rorizu", {site.commandFile("path.cmd", {"Job=PATH", "ImgNum=8"})}},
        {"jobs/qvaipf", {site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=8", "ToFaxNo=555-0008"})}},
        {"interface/rorizu", {"\"XY\"JDELETE\"I9"}},
        {"interface/rorizu", kDeleteEight},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.program + (" " + r.args.join(' ')).toStdString());
        const QString log = site.inst.path("listings.log");
        const ProgramRun run = RunInstalledUnder({"strace", "-f", "-y", "-qq", "-o", log, "-e", "trace=getdents64,getdents"},
                                                 r.program, site.inst, r.args);
        EXPECT_EQ(site.ini("Interface", "Job"), "OK") << all(run);
        for (const QString& folder : {site.real, site.data})
            EXPECT_FALSE(Installation::readFile(log).contains("<" + folder.chopped(1).toUtf8() + ">"))
                << "lists " << folder.toStdString();
    }
    EXPECT_FALSE(site.stored(8));
    EXPECT_FALSE(site.stored(9));
    EXPECT_EQ(site.records(), 0);
}

// A DELETE stopped at every listing of a document folder, and once more as it lets its document
// go after the commit: at each stop another process writes and ends OK while the delete waits (a
// listing inside the delete's transaction would hold that write until its lock wait runs out);
// then the delete ends OK, and each document is as the runs left it.
TEST_P(LeftDelete, AnotherProcessWritesWhileTheDeleteWaitsInAListing)
{
    KilledDeleteSite site(GetParam());
    // A write that waits for a lock gives up after a second, and is not asked to try again.
    const QString server = site.inst.path("server/Quorva.ini");
    site.inst.writeFile("server/Quorva.ini", Installation::readFile(server).replace("[Data]\r\n", "[Data]\r\nConnectionTimeout=1\r\n"));
    const QString log = site.inst.path("stops.log");
    const auto deletion = StartInstalled(
        "interface/rorizu", site.inst, kDeleteEight,
        {"strace", "-f", "-y", "-qq", "-o", log, "-P", site.real.chopped(1), "-P", site.data.chopped(1), "-P",
         site.share + ".quorva~TR000008.TIF~lock", "-e", "trace=getdents64,getdents,unlink,unlinkat", "-e",
         "inject=getdents64,getdents:signal=STOP", "-e", "inject=unlink,unlinkat:signal=STOP:when=1"});
    qsizetype from = 0;
    int stops = 0;
    while (const std::optional<TracedStop> stop = nextStop(*deletion, log, from)) {
        SCOPED_TRACE(stop->call.toStdString());
        // A listing may come before the delete's rows go: the write is then an entry of its very
        // document, which PostgreSQL holds for the delete's transaction too; the lock file goes
        // after the commit, when another document's entry is written.
        const int image = stop->call.contains("getdents") ? 8 : 9;
        const ProgramRun add =
            RunProgram("interface/rorizu", site, {QString("\"XY\"JADD\"I%1\"HH%1-%2\"PP%1").arg(image).arg(++stops)}, {"Cancel"});
        EXPECT_EQ(site.ini("Interface", "Job").toStdString(), "OK") << all(add);
        EXPECT_EQ(deletion->state(), QProcess::Running) << "the delete went on";
        ::kill(stop->thread, SIGCONT);
    }
    ASSERT_GT(stops, 0) << "the delete never stopped, not even as its lock file went";
    ASSERT_EQ(deletion->state(), QProcess::NotRunning);
    EXPECT_EQ(deletion->exitCode(), 0);
    EXPECT_EQ(site.ini("Interface", "Job").toStdString(), "OK");
    EXPECT_FALSE(site.stored(8));
    EXPECT_EQ(site.rows("SELECT COUNT(*) FROM [Info] WHERE [Image #] = 9")[0][0].toInt(), 2);
    expectSettled(site, false);
    EXPECT_TRUE(QFile::exists(site.data + "TR000009.TIF"));
}

// A PATH or a PRINT that meets a delete of its document in progress (stopped as it sets the first
// file aside) says the document is being deleted, not that its file is gone, with exit status 1; the
// delete then ends OK.
TEST_P(LeftDelete, AJobThatMeetsADeleteInProgressSaysItIsBeingDeleted)
{
    KilledDeleteSite site(GetParam());
    const StoppedDelete stopped = stopDelete(site, m_points[0]);
    const auto& [deletion, stop] = stopped;
    ASSERT_TRUE(stop) << "the delete never stopped";
    std::vector<std::pair<const char*, std::function<ProgramRun()>>> jobs{
        {"PATH", [&] { return RunProgram("interface/rorizu", site, {site.commandFile("path.cmd", {"Job=PATH", "ImgNum=8"})}); }}};
    // A print sends nothing to the printer: no cover sheet, no page that says it is missing.
    std::unique_ptr<PrintWatch> watch;
    const QString reference = uniqueReference("Busy");
    if (const QString printer = qEnvironmentVariable("QUORVA_TEST_PRINTER"); !printer.isEmpty()) {
        watch = std::make_unique<PrintWatch>(printer, qEnvironmentVariable("QUORVA_TEST_PDF_OUT"));
        site.setIni("Info", "ServerPrinter", printer);
        jobs.push_back({"PRINT", [&] { return site.run({site.commandFile("print.cmd", {"Job=PRINT", "ImgNum=8", "Message=" + reference})}); }});
    }
    for (const auto& [job, run] : jobs) {
        SCOPED_TRACE(job);
        const ProgramRun ran = run();
        EXPECT_EQ(ran.exitCode, 1) << all(ran);
        EXPECT_TRUE(site.ini("Interface", "Job").contains("image 8 is being deleted by another job; try again"))
            << site.ini("Interface", "Job").toStdString() << "\n" << all(ran);
    }
    if (watch)
        EXPECT_EQ(watch->submitted({"Cover Sheet " + reference, "Missing Test Report " + reference}), QStringList());
    ::kill(stop->thread, SIGCONT);
    ASSERT_TRUE(deletion->waitForFinished(60000));
    EXPECT_EQ(deletion->exitCode(), 0);
    EXPECT_FALSE(site.stored(8));
    expectSettled(site, false);
}

// A DELETE stopped once it has set its document's files aside, on a share that takes no new file,
// where its lock is on the document file itself (no lock file can be made): a pass over the
// records of killed deletes meanwhile takes it for killed no more than it would one holding a
// lock file, and leaves its files aside, whether it tries the delete's lock alone or among many
// deletes of its folder, whose lock files it looks for in one listing of the folder. The delete
// then ends OK with nothing of its document left.
TEST_P(LeftDelete, APassLeavesADeleteOnAFullShareToIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a full folder needs a mount of its own (root)";
    for (const bool many : {false, true}) {
        SCOPED_TRACE(many ? "among many deletes of its folder" : "alone");
        KilledDeleteSite site(GetParam());
        // Deletes of documents gone, killed after their files went: enough that the pass reads
        // the folder of the document's row once for them all.
        for (int image = 500; many && image < 540; ++image) {
            const QString token = QString("PADDING%1").arg(image, 9, 10, QChar('0'));
            const QString path = site.share + QString("TR%1.TIF").arg(image, 6, 10, QChar('0'));
            site.exec("INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)",
                      {token, image, path, mdlDataAccess::detail::SetAsidePath(path, token), true});
        }
        const FullFolder full(site.real);
        ASSERT_TRUE(full.ok()) << "no full folder here";
        const StoppedDelete stopped = stopDelete(site, m_points[1]);
        const auto& [deletion, stop] = stopped;
        ASSERT_TRUE(stop) << "the delete never stopped";
        ASSERT_EQ(site.aside().size(), 2) << "the delete has not set its files aside";
        if (many) {
            const QList<QVariantList> paths = site.rows("SELECT [Path] FROM [Set Aside] WHERE [Image #] = ?", {8});
            ASSERT_FALSE(paths.isEmpty());
            for (const QVariantList& path : paths)
                ASSERT_EQ(path.value(0).toString().section('/', 0, -2) + "/", site.share) << "the deletes are in two folders";
        }

        mdlCommon::ResolveLeftDeletes();
        EXPECT_EQ(site.aside().size(), 2) << "the pass put back the files of a delete in progress";

        ::kill(stop->thread, SIGCONT);
        ASSERT_TRUE(deletion->waitForFinished(60000));
        EXPECT_EQ(deletion->exitCode(), 0) << deletion->readAllStandardError().toStdString() << site.ini("Interface", "Job").toStdString();
        if (many)
            mdlCommon::ResolveLeftDeletes();   // the other records, which SQLite kept while the delete held it
        expectSettled(site, false);
    }
}
