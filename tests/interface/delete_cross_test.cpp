// DELETE against a document that another writer holds, in a folder that takes no change, or
// killed between its steps: a row that stays has its file, and a file that stays has its row.

#include "platform/sys/document_lock.h"
#include "platform/sys/safe_file.h"
#include "tests/interface/interface_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <gtest/gtest.h>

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
    if (QStandardPaths::findExecutable("strace").isEmpty())
        GTEST_SKIP() << "strace is not installed";
    Site site;
    site.addDocument(8, "H1", "P1");
    site.inst.writeFile("DATA/OR000008.TIF", "original");
    const QString original = site.data + "OR000008.TIF";
    const QString calls = "unlink,unlinkat,rename,renameat,renameat2";
    const ProgramRun killed = RunInstalledUnder(
        {"strace", "-f", "-o", "/dev/null", "-P", original, "-e", "trace=" + calls, "-e", "inject=" + calls + ":signal=KILL"},
        "interface/rorizu", site.inst, kDelete);
    ASSERT_TRUE(killed.crashed) << killed.err.toStdString();
    ASSERT_TRUE(stored(site)) << "the deletion was not committed";
    EXPECT_TRUE(QFile::exists(site.data + "TR000008.TIF")) << QDir(site.data).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    EXPECT_TRUE(QFile::exists(original));
}
