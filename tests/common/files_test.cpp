/*
 * Exercises file lookup, network names, volume labels, file replacement and drive letter mapping
 * on real files written below an Installation folder. Several routines take their input from the
 * global g (CurTempPath, CurImagePath, DrvMap), so a test sets those fields just before the call.
 * Failures reach the user as message boxes. A test that expects one queues the answer on a
 * ScriptedPrompter before the failing call, then reads the procedure and error number from the
 * recorded text. After a failure the tests also read the stored files again, because a refused
 * operation must leave them untouched.
 */
#include "common/files.h"
#include "common/process_state.h"
#include "platform/sys/file_search.h"
#include "platform/sys/mounts.h"
#include "platform/sys/volume.h"
#include "common/settings_file.h"
#include "tests/support/installation.h"
#include "tests/common/sample_document.h"
#include "tests/support/mounted_share.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <algorithm>
#include <gtest/gtest.h>

using namespace mdlCommon;

namespace {

// Gives every local path the label "DOCS2014" and records what it was asked.
class FakeLabels : public sys::VolumeLabels {
public:
    // Swaps itself in as the label source on construction and puts the previous one back on
    // destruction. Instances therefore have to end in the reverse order of their creation, which
    // block scope gives.
    FakeLabels() { m_old = sys::setVolumeLabels(this); }
    ~FakeLabels() override { sys::setVolumeLabels(m_old); }
    QString labelOf(const QString& path) override
    {
        // Recorded before answering, so a test can also prove that some path was not asked about.
        asked << path;
        return "DOCS2014";
    }
    QStringList asked;

private:
    // The source that was active before, kept only to be restored; it is not deleted here.
    sys::VolumeLabels* m_old = nullptr;
};

} // namespace

TEST(Files, FileExistsFindsFoldersAndWildcardsWithoutRegardToCase)
{
    Installation inst;
    inst.writeFile("Scans/a.tif", "1");
    // B.TIF differs from the other names in the case of its extension, so the rows below need a
    // file system that tells upper from lower case.
    inst.writeFile("Scans/B.TIF", "2");
    inst.writeFile("Scans/c.pdf", "3");
    // As a shell pattern "[x].tif" would mean "x.tif". Here the brackets are ordinary characters,
    // so the name has to find itself.
    inst.writeFile("Scans/[x].tif", "4");
    inst.writeFile("Scans/d\te.tif", "5");   // a name of any characters is one name
    const QString scans = inst.path("Scans");

    // The names are the expected list after sorting by character code: "B" (66) comes before "["
    // (91) and "a" (97). "?.tif" finds B.TIF and a.tif but not "[x].tif", whose stem has three
    // characters. A pattern ignores case, while a name without "*" or "?" must match exactly.
    const struct { QString path; bool found; QStringList names; } cases[] = {
        {scans, true, {"Scans"}},
        {scans + "/", true, {"Scans"}},
        {scans + "\\", true, {"Scans"}},
        {scans + "/*.tif", true, {"B.TIF", "[x].tif", "a.tif", "d\te.tif"}},
        {scans + "/*.TIF", true, {"B.TIF", "[x].tif", "a.tif", "d\te.tif"}},
        {scans + "/?.tif", true, {"B.TIF", "a.tif"}},
        {scans + "/a.tif", true, {"a.tif"}},
        {scans + "/A.TIF", false, {}},      // a plain name is looked up as the file system names it
        {scans + "/b.tif", false, {}},
        {scans + "/[x].tif", true, {"[x].tif"}},
        {scans + "/[x].TIF", false, {}},
        {scans + "/*.*", true, {"B.TIF", "[x].tif", "a.tif", "c.pdf", "d\te.tif"}},
        {scans + "/*.doc", false, {}},
        {scans + "/missing.tif", false, {}},
        {inst.path("Nowhere/*.tif"), false, {}},
    };
    for (const auto& c : cases) {
        // Starts with an entry so that the rows expecting no names prove the list is emptied even
        // when nothing is found.
        QStringList list{"left over"};
        EXPECT_EQ(FileExists(c.path, &list), c.found) << c.path.toStdString();
        // The order in which a folder yields its entries is not part of the contract, so it is
        // sorted away.
        list.sort();
        EXPECT_EQ(list, c.names) << c.path.toStdString();
        EXPECT_EQ(FileExists(c.path), c.found) << c.path.toStdString();
    }
    EXPECT_TRUE(FileExists("/"));
    // "*" takes "000042", and the case of both the prefix and the extension is ignored.
    EXPECT_TRUE(sys::wildcardMatch("TR*.pdf", "tr000042.PDF"));
    // "?" stands for exactly one character: after "TR4" the text still has "2.pdf", which is not
    // ".pdf".
    EXPECT_FALSE(sys::wildcardMatch("TR?.pdf", "TR42.pdf"));
}

TEST(Files, NetworkNamesReachOnlyMountedShares)
{
    Installation inst;
    const QByteArray before = "[Info]\r\nA=1\r\n";
    inst.writeFile("q/Quorva.ini", before);
    inst.writeFile("q/TR000042.TIF", "old pages");
    // The work file exists, so the error 76 expected from FromTemp below comes from the stored
    // path and not from a missing source.
    g.CurTempPath = inst.writeFile("temp/TR000042.TIF", "new pages");
    {
        // The share exists for this block only; the names tried after it have no mount behind
        // them.
        MountedShare share(inst.root());
        EXPECT_TRUE(FileExists("//srv/share/q/Quorva.ini"));
        EXPECT_TRUE(FileExists("\\\\srv\\share\\q\\Quorva.ini"));
        // Server and share names match in any case; the path below the share is written as it is
        // on disk.
        EXPECT_TRUE(FileExists("//SRV/Share/q/"));
        EXPECT_EQ(GetIni("//srv/share/q/Quorva.ini", "Info", "A"), "1");
    }
    // "//tmp/..." is no local "/tmp/...": with no such share mounted every use fails as a
    // missing path and touches nothing
    const QString unmounted = "/" + inst.path("q/");
    // Nothing is queued yet because the lookups that follow must simply answer false, without a
    // box.
    ScriptedPrompter boxes;
    EXPECT_FALSE(FileExists(unmounted + "Quorva.ini"));
    EXPECT_FALSE(FileExists(unmounted));
    QStringList list{"left over"};
    EXPECT_FALSE(FileExists(unmounted + "*.ini", &list));
    EXPECT_TRUE(list.isEmpty());
    // One answer for one box: it has to be queued before the call that fails.
    boxes.queue(ui::vbOK);
    EXPECT_EQ(GetIni(unmounted + "Quorva.ini", "Info", "A"), "");
    EXPECT_TRUE(boxes.seen().back().text.contains("\tProcedure: ReadIniValue\r\n")) << boxes.seen().back().text.toStdString();
    EXPECT_TRUE(boxes.seen().back().text.contains("\tError Number: 76\r\n"));
    boxes.queue(ui::vbOK);
    // Writes a value other than the stored "1", so a write that reached the local file would show
    // in the byte comparison at the end.
    PutIni(unmounted + "Quorva.ini", "Info", "A", "2");
    EXPECT_TRUE(boxes.seen().back().text.contains("\tProcedure: WriteIniValue\r\n"));
    EXPECT_TRUE(boxes.seen().back().text.contains("\tError Number: 76\r\n"));
    boxes.queue(ui::vbOK);
    g.CurImagePath = unmounted + "TR000042.TIF";
    EXPECT_FALSE(FromTemp());
    EXPECT_TRUE(boxes.seen().back().text.contains("\tError Number: 76\r\n"));
    KillFile(unmounted + "TR000042.TIF");
    // The three boxes are those of GetIni, PutIni and FromTemp; KillFile added none.
    EXPECT_EQ(boxes.seen().size(), 3);

    EXPECT_EQ(Installation::readFile(inst.path("q/Quorva.ini")), before);
    EXPECT_EQ(Installation::readFile(inst.path("q/TR000042.TIF")), "old pages");
    // Hidden files are listed too, so a leftover temporary file with a dot name would be noticed.
    EXPECT_EQ(QDir(inst.path("q")).entryList(QDir::Files | QDir::Hidden), (QStringList{"Quorva.ini", "TR000042.TIF"}));
}

TEST(Files, VolumeNamesComeFromTheFileSystemHoldingThePath)
{
    Installation inst;
    {
        FakeLabels labels;
        EXPECT_EQ(GetVolumeName(inst.path("data/2014_05")), "DOCS2014");
        // network names and drive letters name no file system of this machine
        EXPECT_EQ(GetVolumeName("\\\\srv\\docs\\x"), "");
        EXPECT_EQ(GetVolumeName("//srv/docs/x"), "");
        EXPECT_EQ(GetVolumeName("C:\\Data\\2014_05"), "");
        // One entry for four calls: the network names and the drive path were answered without
        // asking the label source.
        EXPECT_EQ(labels.asked, QStringList{inst.path("data/2014_05")});
    }
    // the system lookup: virtual file systems have no label
    EXPECT_EQ(GetVolumeName("/proc/self"), "");
    EXPECT_EQ(sys::volumeLabel("/proc"), "");
    const QString rootLabel = sys::volumeLabel("/");   // a block device: its label, often none
    // The label depends on the machine running the test, so the check is only that no NUL padding
    // came along with it.
    EXPECT_FALSE(rootLabel.contains(QChar(0)));
}

TEST(Files, ComputerNameIsTheShortHostNameInCapitals)
{
    // Keeps the part before the first dot, so "pc7.lan" gives "PC7".
    const QString host = QSysInfo::machineHostName().section('.', 0, 0).toUpper();
    EXPECT_EQ(RetrieveComputerName(), host);
}

TEST(Files, NetworkFormsOfPaths)
{
    // The fourth field is the folder inside the file system that is mounted, "/" or here "/sub"
    // for the NFS entry. A blank inside a field is written as the octal escape \040, which the
    // parser has to turn back.
    const QString mountinfo =
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 27 0:50 / /mnt/docs rw,relatime - cifs //srv/docs rw,vers=3.0\n"
        "41 40 0:51 / /mnt/docs/cache rw - tmpfs tmpfs rw\n"
        "42 27 0:52 /sub /mnt/nfs rw - nfs4 srv:/export rw\n"
        "43 27 0:53 / /mnt/my\\040share rw - cifs //srv/my\\040share rw\n";
    const QList<sys::Mount> mounts = sys::parseMountInfo(mountinfo);
    ASSERT_EQ(mounts.size(), 5);
    EXPECT_EQ(mounts[0].major, 254u);
    EXPECT_EQ(mounts[4].mountPoint, "/mnt/my share");

    // A null network form means the path is local. "/mnt/nfs/a/b.tif" loses the mount point and
    // gets source plus root in front: "srv:/export" + "/sub" + "/a/b.tif". "/mnt/docsx" shows that
    // a mount point matches whole path components only, and "/mnt/docs/cache" that the deepest
    // mount decides: it is a tmpfs, although its parent is a share.
    const struct { const char* path; const char* network; } cases[] = {
        {"/mnt/docs/Apps/Bin", "//srv/docs/Apps/Bin"},
        {"/mnt/docs", "//srv/docs"},
        {"/mnt/nfs/a/b.tif", "srv:/export/sub/a/b.tif"},
        {"/mnt/my share/x", "//srv/my share/x"},
        {"/mnt/docsx/a", nullptr},
        {"/mnt/docs/cache/a", nullptr},
        {"/home/a", nullptr},
    };
    for (const auto& c : cases) {
        const auto form = sys::networkForm(c.path, mounts);
        // value_or turns a missing form into a readable mismatch instead of reading an empty
        // optional.
        if (c.network)
            EXPECT_EQ(form.value_or("(none)"), c.network) << c.path;
        else
            EXPECT_FALSE(form.has_value()) << c.path;
    }

    // GetUncName itself: names in network form, and local paths, stay as they are
    Installation inst;
    const char* unchanged[] = {"\\\\srv\\docs\\x", "//srv/docs/x", "C:\\Apps\\Bin", "relative/x"};
    for (const char* path : unchanged)
        EXPECT_EQ(GetUncName(path), path);
    // This uses the mounts of the machine itself, so it holds as long as the Installation folder
    // lies on a local file system.
    EXPECT_EQ(GetUncName(inst.path("Apps/Bin")), inst.path("Apps/Bin"));
}

TEST(Files, KillFileNeverComplains)
{
    Installation inst;
    const QString file = inst.writeFile("TP000042.TIF", "x");
    inst.writeFile("keep/inside.txt", "x");
    KillFile(file);
    EXPECT_FALSE(QFile::exists(file));
    KillFile(file);                  // no such file: nothing shown
    KillFile(inst.path("keep"));     // a folder is no file
    KillFile("");
    EXPECT_TRUE(QFile::exists(inst.path("keep/inside.txt")));
}

TEST(Files, FromTempReplacesTheStoredFile)
{
    Installation inst;
    // Sample documents are used instead of plain text because FromTemp checks the work file's
    // content, as the truncated file at the end shows.
    const QByteArray oldPages = sampleDocument(1), newPages = sampleDocument(2);
    g.CurImagePath = inst.writeFile("data/TR000042.TIF", oldPages);
    g.CurTempPath = inst.writeFile("temp/TR000042.TIF", newPages);
    // Sets a chosen mode on the old file, so that its survival can be told from the mode a newly
    // created file would get.
    QFile::setPermissions(g.CurImagePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Read back instead of compared with the constant, because Qt also reports the permissions of
    // the current user as flags of their own.
    const QFile::Permissions mode = QFile::permissions(g.CurImagePath);

    EXPECT_TRUE(FromTemp());
    EXPECT_EQ(Installation::readFile(g.CurImagePath), newPages);
    // The work file is copied, not moved, so it is still there afterwards.
    EXPECT_EQ(Installation::readFile(g.CurTempPath), newPages);
    EXPECT_EQ(QFile::permissions(g.CurImagePath), mode);
    EXPECT_EQ(QDir(inst.path("data")).entryList(QDir::Files | QDir::Hidden), QStringList{"TR000042.TIF"});

    // the same file named in two cases: nothing to do
    g.CurTempPath = g.CurImagePath.toUpper();
    EXPECT_TRUE(FromTemp());
    EXPECT_EQ(Installation::readFile(g.CurImagePath), newPages);

    // a work file that is no document (a full disk, a broken write) never takes the stored file's place
    g.CurTempPath = inst.writeFile("temp/TR000042.TIF", newPages.left(12));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(FromTemp());
    EXPECT_TRUE(boxes.onlyText().contains("\tError Number: 75\r\n")) << boxes.onlyText().toStdString();
    EXPECT_EQ(Installation::readFile(g.CurImagePath), newPages);
    EXPECT_EQ(QDir(inst.path("data")).entryList(QDir::Files | QDir::Hidden), QStringList{"TR000042.TIF"});
}

TEST(Files, FromTempWithAFailingCopyKeepsTheStoredFile)
{
    Installation inst;
    const QString stored = inst.writeFile("data/TR000042.TIF", "old pages");
    // The first row names a work file that was never written, the second a target folder that does
    // not exist. "new" is no document either, yet the second row expects 76 and not 75: the
    // missing folder is reported ahead of the bad content.
    const struct { QString temp; QString image; int error; } cases[] = {
        {inst.path("temp/TR000042.TIF"), stored, 53},                   // the work file is missing
        {inst.writeFile("temp/TR000043.TIF", "new"), inst.path("gone/TR000043.TIF"), 76},   // no such folder
    };
    for (const auto& c : cases) {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        g.CurTempPath = c.temp;
        g.CurImagePath = c.image;
        EXPECT_FALSE(FromTemp());
        EXPECT_TRUE(boxes.onlyText().startsWith("An error has occured.\r\n\tProcedure: FromTemp\r\n\tExtra Info: Copy " +
                                                c.temp + " to " + c.image + "\r\n\tError Number: " +
                                                QString::number(c.error)))
            << boxes.onlyText().toStdString();
    }
    EXPECT_EQ(Installation::readFile(stored), "old pages");
    EXPECT_EQ(QDir(inst.path("data")).entryList(QDir::Files | QDir::Hidden), QStringList{"TR000042.TIF"});
    // The work file outlives the failure, so the new pages are not lost.
    EXPECT_TRUE(QFile::exists(inst.path("temp/TR000043.TIF")));
}

TEST(Files, MapDriveRewritesStoredDriveLetters)
{
    // The map is a run of three-character entries without separators: "F=CG=D" is F to C, then G
    // to D. In "F=CG=" the two characters left after the first entry are too short to be one.
    // Letters are compared with regard to case, so "f:" finds no entry for F.
    const struct { const char* map; const char* path; const char* mapped; } cases[] = {
        {"F=C", "F:\\Data\\2014_05", "C:\\Data\\2014_05"},
        {"F=C", "f:\\Data", "f:\\Data"},
        {"F=CG=D", "G:\\x", "D:\\x"},
        {"F=CF=D", "F:\\x", "C:\\x"},          // the first entry that matches
        {"F=CG=", "G:\\x", "G:\\x"},           // a trailing piece is never examined
        {"F=CG", "G:\\x", "G:\\x"},
        {"", "F:\\Data", "F:\\Data"},
        {"F=C", "/srv/quorva/F", "/srv/quorva/F"},
        {"/=C", "/srv/data", "/srv/data"},     // POSIX paths pass through
        {"F=C", "F", "F"},
        {"F=C", "", ""},
    };
    for (const auto& c : cases) {
        g.DrvMap = c.map;
        // MapDrive changes its argument as well as returning the result, so it needs a variable,
        // and both are checked.
        QString path = c.path;
        EXPECT_EQ(MapDrive(path), c.mapped) << c.map << " " << c.path;
        EXPECT_EQ(path, c.mapped);
    }
}
