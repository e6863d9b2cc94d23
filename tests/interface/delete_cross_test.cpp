// DELETE against a document that another writer holds, in a folder that takes no change, or
// killed between its steps: a row that stays has its file, and a file that stays has its row.

#include "common/site_folders.h"
#include "platform/door/document_lock.h"
#include "platform/door/safe_file.h"
#include "platform/sys/work_files.h"
#include "tests/interface/interface_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

const QStringList kDelete{"\"XY\"JDELETE\"I8"};

bool stored(const Site& site) { return !site.rows("SELECT [Image #] FROM [Images] WHERE [Image #] = 8").isEmpty(); }

} // namespace

// The document's folder is mounted read-only for this workstation: its file cannot go, so its
// rows stay, and neither the run nor a run again says OK.
TEST(RorizuDelete, AFolderThatTakesNoChangeKeepsTheRowsWithTheirFile)
{
    Site site;
    const QString shared = site.inst.path("shared"), mounted = site.inst.path("read-only");
    site.addDocument(8, "H1", "P1", " ", QDate(2014, 5, 1), shared);
    QDir().mkpath(mounted);
    if (QStandardPaths::findExecutable("bindfs").isEmpty() || QProcess::execute("bindfs", {"-o", "ro", shared, mounted}) != 0)
        GTEST_SKIP() << "a read-only mount cannot be made here (bindfs)";
    const auto unmount = qScopeGuard([&] { QProcess::execute("fusermount", {"-u", mounted}); });
    site.exec("UPDATE [Images] SET [Path] = ? WHERE [Image #] = 8", {mounted});
    ASSERT_TRUE(mdlCommon::AddSiteFolder(mounted));   // the site keeps its documents there
    for (const char* run : {"the delete", "the delete run again"}) {
        SCOPED_TRACE(run);
        const ProgramRun r = RunRorizu(site, kDelete);
        ASSERT_TRUE(QFile::exists(mounted + "/TR000008.TIF"));
        EXPECT_TRUE(stored(site)) << "the file stays without its row";
        EXPECT_NE(site.ini("Interface", "Job"), "OK") << r.err.toStdString();
    }
}

// A writer holds the document (a viewer saving it, the rescan window open on it) while DELETE
// runs, then puts its new pages in place as it does: the document and its row stay or go together.
TEST(RorizuDelete, ADocumentAWriterHoldsIsNotTakenFromUnderIt)
{
    Site site;
    site.addDocument(8, "H1", "P1");
    const QString file = site.data + "TR000008.TIF";
    {
        const sys::DocumentLock held(file);
        ASSERT_TRUE(held.locked()) << held.error().toStdString();
        const ProgramRun r = RunRorizu(site, kDelete);
        sys::TempSibling pages(file);
        ASSERT_TRUE(pages.ok() && pages.write("the saved pages") && pages.commit()) << pages.error().toStdString();
        EXPECT_EQ(stored(site), QFile::exists(file))
            << "row " << stored(site) << ", file " << QFile::exists(file) << "; " << r.err.toStdString();
    }
}

// A DELETE killed once the document file is taken from its name and before its rows' deletion is
// committed (at the original copy's turn): the rows stay, and so must the file they name.
TEST(RorizuDelete, ADeleteKilledBeforeItsCommitLeavesTheRowsTheirFile)
{
    if (!TracerWorks())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    Site site;
    site.addDocument(8, "H1", "P1");
    site.inst.writeFile("DATA/OR000008.TIF", "original");
    const QString original = site.data + "OR000008.TIF";
    const QString calls = "unlink,unlinkat,rename,renameat,renameat2";
    const ProgramRun killed = RunInstalledUnder(
        QStringList{"strace", "-f", "-o", "/dev/null"} + TraceFileArguments(original)
            + QStringList{"-e", "trace=" + calls, "-e", "inject=" + calls + ":signal=KILL"},
        "interface/rorizu", site.inst, kDelete);
    ASSERT_TRUE(killed.crashed) << killed.err.toStdString();
    ASSERT_TRUE(stored(site)) << "the deletion was not committed";
    EXPECT_TRUE(QFile::exists(site.data + "TR000008.TIF")) << QDir(site.data).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    EXPECT_TRUE(QFile::exists(original));
}

namespace {

// The syscalls a delete takes its files away with, and the journal's removal that commits it.
const QString kFileCalls = "unlink,unlinkat,rename,renameat,renameat2";
// The six letters of a delete's own work names.
const QString kKept = "QvKept";

// The file calls of one DELETE run of document 8 (a site as `make` builds it), in order.
QList<TracedCall> traceDelete(const std::function<void(Site&)>& make)
{
    Site site;
    make(site);
    const QString log = site.inst.path("calls.log");
    RunInstalledUnder({"strace", "-o", log, "-e", "trace=" + kFileCalls, "-qq", "-y", "-s", "1000"}, "interface/rorizu",
                      site.inst, kDelete);
    return ReadTracedCalls(log);
}

} // namespace

// DELETE killed at each step of taking a document away: before its original copy is set aside,
// before its document file is, before the commit (the journal's removal) and after it, before the
// files are removed. The next job that reads the document (a PATH) settles what the killed one
// left: where the rows stand their files are back under their names, where they are
// gone so are the files. Work files of a live process and a user's file named like one stay.
TEST(RorizuDelete, AKilledDeleteIsSettledByTheNextRun)
{
    if (!TracerWorks())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    const auto make = [](Site& site) {
        site.addDocument(8, "H1", "P1");
        site.addDocument(9, "H2", "P2");
        site.inst.writeFile("DATA/OR000008.TIF", "original 8");
    };
    const QList<TracedCall> calls = traceDelete(make);
    // Where each kill falls: the first call of its kind after the one before.
    struct Point {
        const char* step;
        std::function<bool(const TracedCall&)> is;
        bool rowsStay;
    };
    const std::vector<Point> points{
        {"the original copy set aside", [](const TracedCall& c) { return c.name.startsWith("rename") && c.text.endsWith("/OR000008.TIF"); }, true},
        {"the document file set aside", [](const TracedCall& c) { return c.name.startsWith("rename") && c.text.endsWith("/TR000008.TIF"); }, true},
        {"the commit", [](const TracedCall& c) { return c.name.startsWith("unlink") && c.text.endsWith("-journal"); }, true},
        {"the removal", [](const TracedCall& c) { return c.name.startsWith("unlink") && c.text.contains("/.quorva~"); }, false},
    };
    qsizetype from = 0;
    for (const Point& point : points) {
        SCOPED_TRACE(point.step);
        qsizetype at = from;
        while (at < calls.size() && !point.is(calls[at]))
            ++at;
        ASSERT_LT(at, calls.size()) << "the delete makes no such call";
        from = at + 1;
        const QString name = calls[at].name;
        const int nth = int(std::count_if(calls.begin(), calls.begin() + at + 1, [&](const TracedCall& c) { return c.name == name; }));

        Site site;
        make(site);
        // Not the delete's to settle: a live process's kept work file, and a user's files of
        // names like those (another form).
        const QString live = sys::newWorkFile(site.data, "TR000007.TIF", kKept);
        const QStringList others{live, site.data + ".quorva~TR000007.TIF~" + kKept,
                                 site.data + ".quorva~" + kKept + "~TR000008.TIF~" + kKept};
        for (const QString& other : others)
            site.inst.writeFile("DATA/" + QFileInfo(other).fileName(), "not the delete's");
        const ProgramRun killed = RunInstalledUnder({"strace", "-o", "/dev/null", "-e", "trace=" + name, "-e",
                                                     QString("inject=%1:signal=KILL:when=%2").arg(name).arg(nth)},
                                                    "interface/rorizu", site.inst, kDelete);
        ASSERT_TRUE(killed.crashed) << killed.err.toStdString();
        ASSERT_EQ(stored(site), point.rowsStay);

        // The next job that reads the document settles what its delete left.
        const ProgramRun next = RunRorizu(site, {site.inst.writeFile("path.cmd", "Job=PATH\r\nImgNum=8\r\n")});
        EXPECT_EQ(site.ini("Interface", "Job") == "OK", point.rowsStay) << next.err.toStdString();
        EXPECT_EQ(stored(site), point.rowsStay);
        const QString listing = QDir(site.data).entryList(QDir::Files | QDir::Hidden).join(", ");
        QFile document(site.data + "TR000008.TIF"), original(site.data + "OR000008.TIF");
        if (point.rowsStay) {
            EXPECT_TRUE(document.open(QIODevice::ReadOnly) && document.readAll() == "document 8") << listing.toStdString();
            EXPECT_TRUE(original.open(QIODevice::ReadOnly) && original.readAll() == "original 8") << listing.toStdString();
        } else {
            EXPECT_FALSE(document.exists()) << listing.toStdString();
            EXPECT_FALSE(original.exists()) << listing.toStdString();
        }
        for (const QString& entry : QDir(site.data).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(entry.contains("000008.TIF") && entry.startsWith(".quorva~") && !entry.endsWith("~lock") &&
                         !others.contains(site.data + entry))
                << "left: " << entry.toStdString();
        for (const QString& other : others)
            EXPECT_TRUE(QFile::exists(other)) << other.toStdString();
    }
}

// A DELETE killed after its commit, in a month's folder away from the data folder; before anyone
// settles it, number 8 is stored anew there as a PDF. The next job that reads number 8 brings none
// of the gone document's files back (the new row names TR000008.PDF, not the TIF or its original
// copy); the delete's own records agree that it committed, so its kept files go although a row of
// the number stands, and the new document's file is untouched.
TEST(RorizuDelete, AKilledDeleteIsSettledOnlyForTheRowThatNamesItsFile)
{
    if (!TracerWorks())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    const auto make = [](Site& site) {
        const QString month = site.data + "2014_05";
        site.addDocument(8, "H1", "P1", " ", QDate(2014, 5, 1), month);
        site.addDocument(9, "H2", "P2", " ", QDate(2014, 5, 1), month);
        site.inst.writeFile("DATA/2014_05/OR000008.TIF", "original 8");
    };
    const QList<TracedCall> calls = traceDelete(make);
    const auto removal = std::find_if(calls.begin(), calls.end(), [](const TracedCall& c) {
        return c.name.startsWith("unlink") && c.text.contains("/.quorva~");
    });
    ASSERT_NE(removal, calls.end()) << "the delete removes no set-aside file";
    const QString name = removal->name;
    const int nth = int(std::count_if(calls.begin(), removal + 1, [&](const TracedCall& c) { return c.name == name; }));

    Site site;
    make(site);
    const QString month = site.data + "2014_05/";
    const ProgramRun killed = RunInstalledUnder(
        {"strace", "-o", "/dev/null", "-e", "trace=" + name, "-e", QString("inject=%1:signal=KILL:when=%2").arg(name).arg(nth)},
        "interface/rorizu", site.inst, kDelete);
    ASSERT_TRUE(killed.crashed) << killed.err.toStdString();
    ASSERT_FALSE(stored(site));
    ASSERT_FALSE(QFile::exists(month + "TR000008.TIF"));
    // Another workstation stores a new document 8 there, as a PDF.
    site.addDocument(8, "H3", "P3", " ", QDate(2014, 5, 2), site.data + "2014_05");
    site.exec("UPDATE [Images] SET [Type] = 'P' WHERE [Image #] = 8");
    ASSERT_TRUE(QFile::rename(month + "TR000008.TIF", month + "TR000008.PDF"));

    const ProgramRun next = RunRorizu(site, {site.inst.writeFile("path.cmd", "Job=PATH\r\nImgNum=8\r\n")});
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << next.err.toStdString();
    const QStringList listing = QDir(month).entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(QFile::exists(month + "TR000008.TIF")) << listing.join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(month + "OR000008.TIF")) << listing.join(", ").toStdString();
    QFile document(month + "TR000008.PDF");
    EXPECT_TRUE(document.open(QIODevice::ReadOnly) && document.readAll() == "document 8") << listing.join(", ").toStdString();
    // The delete committed: its kept files go though the number was stored again.
    EXPECT_EQ(listing.filter(kKept).size(), 0) << listing.join(", ").toStdString();

    RunRorizu(site, kDelete);
    EXPECT_TRUE(site.ini("Interface", "Job").startsWith("OK"));
    RunRorizu(site, {site.inst.writeFile("path.cmd", "Job=PATH\r\nImgNum=8\r\n")});
    for (const QString& entry : QDir(month).entryList(QDir::Files | QDir::Hidden))
        if (!entry.endsWith("~lock"))   // a lock file nobody holds goes with a folder's clean-up
            EXPECT_FALSE(entry.contains(kKept) || entry.contains("000008.")) << "left: " << entry.toStdString();
}
