// Rewriting stored files (settings files, documents) through the safe replace: read-only files,
// symbolic links, folders that take no new file, and what a killed writer leaves behind.

#include "common/files.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/door/safe_file.h"
#include "platform/sys/work_files.h"
#include "tests/support/child_process.h"
#include "tests/support/installation.h"
#include "tests/support/mounted_share.h"
#include "tests/support/scripted_prompter.h"
#include "tests/common/sample_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace mdlCommon;

namespace {

const QByteArray kBefore = "[Info]\r\nA=1\r\n";

// Every entry of a folder, hidden ones included, but for the folder of FromTemp's work files and
// the lock files writers keep for the next writer; sorted, separated by blanks.
std::string entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll("temp");
    names.removeIf([](const QString& name) { return name.startsWith(".quorva~") && name.endsWith("~lock"); });
    names.sort();
    return names.join(' ').toStdString();
}

// FromTemp puts only documents in place.
QByteArray onePageDocument()
{
    static const QByteArray bytes = sampleDocument();
    return bytes;
}

// The ways a file is rewritten: the profile writer, the network writer, FromTemp and the bare
// routine. Each writes "A=2" (or the bytes "new") over the file `name` of the shared folder and
// says what it showed.
struct Writer {
    const char* what;
    QByteArray (*expected)();   // the file's content after a successful write
    std::function<void(Installation&, const QString& name)> write;
};

const Writer kWriters[] = {
    {"profile writer", [] { return QByteArray("[Info]\r\nA=2\r\n"); }, [](Installation& inst, const QString& name) { PutIni(inst.path(name), "Info", "A", "2"); }},
    {"network writer", [] { return QByteArray("[Info]\r\nA=2\r\n"); }, [](Installation&, const QString& name) { PutIni(MountedShare::name(name), "Info", "A", "2"); }},
    {"FromTemp", onePageDocument,
     [](Installation& inst, const QString& name) {
         g.CurTempPath = inst.writeFile("temp/" + QFileInfo(name).fileName(), onePageDocument());
         g.CurImagePath = MountedShare::name(name);
         FromTemp();
     }},
    {"replaceFile", [] { return QByteArray("new"); }, [](Installation& inst, const QString& name) { sys::replaceFile(inst.path(name), "new"); }},
};

} // namespace

TEST(SafeReplace, AReadOnlyFileIsNeverReplaced)
{
    Installation inst;
    MountedShare share(inst.root());
    const struct { const char* what; QString box; } outcomes[] = {
        {"profile writer", {}},   // lost without a message, as the profile rules have it
        {"network writer", "\tProcedure: WriteIniValue\r\n\tExtra Info: Can't open //srv/share/ro.ini for writing\r\n"},
        {"FromTemp", "\tProcedure: FromTemp\r\n\tExtra Info: Copy " + inst.path("temp/ro.ini") + " to //srv/share/ro.ini\r\n"},
        {"replaceFile", {}},
    };
    for (size_t i = 0; i < std::size(kWriters); ++i) {
        SCOPED_TRACE(kWriters[i].what);
        const QString path = inst.writeFile("ro.ini", kBefore);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        ScriptedPrompter boxes;
        if (!outcomes[i].box.isEmpty())
            boxes.queue(ui::vbOK);
        kWriters[i].write(inst, "ro.ini");
        if (!outcomes[i].box.isEmpty()) {
            EXPECT_TRUE(boxes.onlyText().contains(outcomes[i].box)) << boxes.onlyText().toStdString();
        }
        EXPECT_EQ(Installation::readFile(path), kBefore);
        EXPECT_EQ(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        EXPECT_EQ(entries(inst.root()), "ro.ini");
        QFile::remove(path);
    }
    QString error;
    const QString path = inst.writeFile("ro.ini", kBefore);
    QFile::setPermissions(path, QFile::ReadOwner);
    EXPECT_FALSE(sys::replaceFile(path, "new", &error));
    EXPECT_FALSE(error.isEmpty());
}

// This user's own links (and root's) are followed, as the kernel follows them in sticky folders.
TEST(SafeReplace, WritesGoThroughThisUsersOwnSymbolicLinks)
{
    Installation inst;
    MountedShare share(inst.root());
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.what);
        // a relative link to a link to the shared file in another folder
        const QString shared = inst.writeFile("elsewhere/shared.ini", kBefore);
        QFile::remove(inst.path("hop.ini"));
        QFile::remove(inst.path("s.ini"));
        ASSERT_TRUE(QFile::link("elsewhere/shared.ini", inst.path("hop.ini")));
        ASSERT_TRUE(QFile::link(inst.path("hop.ini"), inst.path("s.ini")));
        QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

        w.write(inst, "s.ini");
        EXPECT_TRUE(QFileInfo(inst.path("s.ini")).isSymLink());
        EXPECT_TRUE(QFileInfo(inst.path("hop.ini")).isSymLink());
        EXPECT_EQ(Installation::readFile(shared), w.expected());
        EXPECT_EQ(QFile::permissions(shared) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        EXPECT_EQ(entries(inst.path("elsewhere")), "shared.ini");
    }
}

// Another user of the shared folder puts a link in place of a file, to a private file of the user
// who writes: every writer refuses it, saying why, and makes nothing where the link leads (no
// sibling, no lock file), nor in the shared folder. A link of this user's on the way to it
// changes nothing.
TEST(SafeReplace, NothingIsWrittenThroughALinkOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    Installation inst;
    MountedShare share(inst.root());
    const QByteArray privateBefore = "[Mine]\nkey=private\n";
    for (const bool viaOwnHop : {false, true}) {
        for (const Writer& w : kWriters) {
            SCOPED_TRACE(std::string(w.what) + (viaOwnHop ? ", through a hop of this user's" : ""));
            const QString mine = inst.writeFile("private/mine.ini", privateBefore);
            QFile::setPermissions(inst.path("private"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(inst.path("s.ini"));
            QFile::remove(inst.path("hop.ini"));
            if (viaOwnHop)
                ASSERT_TRUE(QFile::link(mine, inst.path("hop.ini")));
            ASSERT_TRUE(QFile::link(viaOwnHop ? inst.path("hop.ini") : mine, inst.path("s.ini")));
            ASSERT_EQ(::lchown(QFile::encodeName(inst.path("s.ini")).constData(), 65534, 65534), 0);
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            w.write(inst, "s.ini");
            EXPECT_EQ(Installation::readFile(mine), privateBefore);
            const QStringList made = QDir(inst.path("private")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            EXPECT_EQ(made, QStringList{"mine.ini"});
            EXPECT_TRUE(QFileInfo(inst.path("s.ini")).isSymLink()) << "the link is left as it is";
            const QString why = inst.path("s.ini") + " is a symbolic link of another user";
            if (QString(w.what) == "replaceFile") {
                QString error;
                EXPECT_FALSE(sys::replaceFile(inst.path("s.ini"), "new", &error));
                EXPECT_TRUE(error.startsWith(why)) << error.toStdString();
            } else if (QString(w.what) != "profile writer") {
                ASSERT_FALSE(boxes.seen().isEmpty());
                EXPECT_TRUE(boxes.seen().last().text.contains(why)) << boxes.seen().last().text.toStdString();
            }
        }
    }
    // the profile writer tells a refused lock once for each file while the program runs
    resetProcessState();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(PutIni(inst.path("s.ini"), "Info", "A", "3"));
    EXPECT_TRUE(boxes.onlyText().contains(inst.path("s.ini") + " is a symbolic link of another user (nobody)"))
        << boxes.onlyText().toStdString();
}

// The link may be a folder on the way rather than the file: a sub-folder of the share replaced by
// another user's link to a private folder of the user who writes. Nothing is written there either.
TEST(SafeReplace, NothingIsWrittenThroughAFolderLinkOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    Installation inst;
    MountedShare share(inst.root());
    const QByteArray privateBefore = "[Mine]\nkey=private\n";
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.what);
        const QString mine = inst.writeFile("private/s.ini", privateBefore);
        QFile::remove(inst.path("sub"));
        ASSERT_TRUE(QFile::link(inst.path("private"), inst.path("sub")));
        ASSERT_EQ(::lchown(QFile::encodeName(inst.path("sub")).constData(), 65534, 65534), 0);
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        w.write(inst, "sub/s.ini");
        EXPECT_EQ(Installation::readFile(mine), privateBefore);
        EXPECT_EQ(entries(inst.path("private")), "s.ini");
        if (QString(w.what) == "replaceFile") {
            QString error;
            EXPECT_FALSE(sys::replaceFile(inst.path("sub/s.ini"), "new", &error));
            EXPECT_TRUE(error.startsWith(inst.path("sub") + " is a symbolic link of another user (nobody)"))
                << error.toStdString();
        }
    }
    // a folder of the link's owner is no shelter: anyone may make a folder on a share
    QDir().mkpath(inst.path("theirs"));
    QFile::remove(inst.path("sub"));
    ASSERT_TRUE(QFile::link(inst.path("private"), inst.path("theirs/sub")));
    ASSERT_EQ(::lchown(QFile::encodeName(inst.path("theirs/sub")).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chown(QFile::encodeName(inst.path("theirs")).constData(), 65534, 65534), 0);
    QString error;
    EXPECT_FALSE(sys::replaceFile(inst.path("theirs/sub/s.ini"), "new", &error));
    EXPECT_EQ(Installation::readFile(inst.path("private/s.ini")), privateBefore);
}

TEST(SafeReplace, AFolderThatTakesNoNewFileIsWrittenInPlace)
{
    // A name of 250 characters leaves no room for a sibling's name in any folder; a folder
    // without write permission does the same for all but the superuser.
    Installation inst;
    MountedShare share(inst.root());
    const QString longName = QString(246, 'n') + ".ini";
    QStringList folders = {""};
    if (::geteuid() != 0)
        folders << "locked/";
    for (const QString& folder : folders) {
        for (const Writer& w : kWriters) {
            SCOPED_TRACE(std::string(w.what) + " in '" + folder.toStdString() + "'");
            const QString name = folder + (folder.isEmpty() ? longName : "s.ini");
            const QString path = inst.writeFile(name, kBefore);
            if (!folder.isEmpty())
                QFile::setPermissions(inst.path("locked"), QFile::ReadOwner | QFile::ExeOwner);
            w.write(inst, name);
            EXPECT_EQ(Installation::readFile(path), w.expected());
            EXPECT_EQ(entries(QFileInfo(path).absolutePath()), QFileInfo(path).fileName().toStdString());
            QFile::setPermissions(inst.path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // shorter content leaves no bytes of the longer old content behind
    const QString path = inst.writeFile(longName, QByteArray(5000, 'x'));
    ASSERT_TRUE(sys::replaceFile(path, "short"));
    EXPECT_EQ(Installation::readFile(path), "short");
}

// Every writer's first write in a folder clears it of the copies a killed writer left, and of
// nothing else: other programs' hidden files (rsync's temporary file, users' backups beside their
// documents, however old) stay, whatever their form.
TEST(SafeReplace, OnlyTheCopiesOfAGoneWriterAreRemoved)
{
    const QStringList kept = {".Scan.TIF.before", ".TR000123.TIF.AbC123", ".invoice.pdf.lock", ".profile.backup",
                              ".s.ini.Ab12Cd",    ".s.ini.bak",           ".thesis.pdf.backup"};
    const QStringList documents = {"Scan.TIF", "TR000123.TIF", "invoice.pdf", "thesis.pdf"};
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.what);
        Installation inst;   // a folder this process has not written yet
        MountedShare share(inst.root());
        inst.writeFile("s.ini", kBefore);
        for (const QString& name : documents)
            inst.writeFile(name, "a user's document");
        inst.writeFile(ChildProcess::goneWritersCopy("s.ini"), "left by a killed writer");
        inst.writeFile(ChildProcess::goneWritersCopy("TR000005.TIF"), "left by a killed writer");
        for (const QString& name : kept)
            inst.writeFile(name, "not this writer's");
        sys::setCleanUpClock(qint64(::time(nullptr)) + 365 * 24 * 60 * 60);   // all of them a year old
        w.write(inst, "s.ini");
        sys::setCleanUpClock(std::nullopt);
        EXPECT_EQ(Installation::readFile(inst.path("s.ini")), w.expected());
        QStringList expected = kept + documents + QStringList{"s.ini"};
        expected.sort();
        EXPECT_EQ(entries(inst.root()), expected.join(' ').toStdString());
    }
}

// A settings write whose lock cannot be taken writes nothing and says so: the network writer
// each time, the profile writer once for each file while the program runs.
TEST(SafeReplace, ASettingsWriteWhoseLockFailsIsToldAndWritesNothing)
{
    Installation inst;
    MountedShare share(inst.root());
    const QString path = inst.writeFile("s.ini", kBefore);
    ASSERT_TRUE(QDir().mkpath(sys::lockFileOf(path)));   // something in the lock file's place
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    PutIni(path, "Info", "A", "2");
    PutIni(path, "Info", "B", "3");
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: PutIni\r\n")) << boxes.onlyText().toStdString();
    EXPECT_TRUE(boxes.onlyText().contains("Cannot lock " + path)) << boxes.onlyText().toStdString();
    boxes.clear();
    boxes.queue(ui::vbOK);
    PutIni(MountedShare::name("s.ini"), "Info", "A", "2");
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: WriteIniValue\r\n")) << boxes.onlyText().toStdString();
    EXPECT_EQ(Installation::readFile(path), kBefore);
}

TEST(SafeReplace, AFlushBatchPutsNewFilesInPlaceOnlyAtItsFlush)
{
    // Siblings made on their own and added, and files made for the batch (unnamed until the flush).
    for (const bool forTheBatch : {false, true}) {
        SCOPED_TRACE(forTheBatch ? "files made for the batch" : "siblings added");
        QTemporaryDir dir;
        const QString folder = dir.path();
        auto waiting = [&](sys::SyncBatch& batch, const QString& name, const QByteArray& data) {
            auto file = forTheBatch ? std::make_unique<sys::TempSibling>(folder + "/" + name, &batch)
                                    : std::make_unique<sys::TempSibling>(folder + "/" + name);
            ASSERT_TRUE(file->ok() && file->write(data));
            batch.add(std::move(file));
        };
        {
            sys::SyncBatch dropped;
            waiting(dropped, "a", "A");
        }
        EXPECT_EQ(entries(folder), "") << "a batch dropped leaves nothing";

        sys::SyncBatch batch;
        waiting(batch, "a", "A");
        waiting(batch, "b", "B");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 0) << "nothing under the names before the flush";
        QStringList placed;
        ASSERT_TRUE(batch.flush(&placed));
        EXPECT_EQ(placed, QStringList({folder + "/a", folder + "/b"}));
        EXPECT_EQ(entries(folder), "a b");
        EXPECT_EQ(QFile::permissions(folder + "/b") & 0x0077, QFile::permissions(folder + "/a") & 0x0077);

        // A name taken since is never replaced: the flush stops there and drops the rest.
        waiting(batch, "c", "C");
        waiting(batch, "a", "new");
        waiting(batch, "d", "D");
        placed.clear();
        QString error;
        EXPECT_FALSE(batch.flush(&placed, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(placed, QStringList({folder + "/c"}));
        EXPECT_EQ(entries(folder), "a b c");
        QFile a(folder + "/a");
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), "A");
        a.close();

        // One committed on its own replaces the file as any sibling does.
        sys::SyncBatch unused;
        sys::TempSibling alone(folder + "/a", forTheBatch ? &unused : nullptr);
        ASSERT_TRUE(alone.ok() && alone.write("alone"));
        EXPECT_TRUE(alone.commit()) << alone.error().toStdString();
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), "alone");
        EXPECT_EQ(entries(folder), "a b c");
    }
}
