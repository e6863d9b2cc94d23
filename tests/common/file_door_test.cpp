// Every open of a path another user may reach goes through one door: links of another user on
// the way (of the file or of a folder, wherever they sit), FIFOs and devices are refused for
// reading as for writing, and the check and the use are one descriptor.

#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/mail/mail_message.h"
#include "platform/sys/document_lock.h"
#include "platform/sys/no_foreign_links.h"
#include "platform/sys/safe_file.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray kSecret = "-----BEGIN PRIVATE KEY-----\nvictim\n";
constexpr uid_t kOther = 65534;

void linkOfAnotherUser(const QString& to, const QString& at)
{
    ASSERT_TRUE(QFile::link(to, at));
    ASSERT_EQ(::lchown(QFile::encodeName(at).constData(), kOther, kOther), 0);
}

// The ways the programs touch a file of a shared folder; each says what it got and why not.
struct Use {
    const char* what;
    std::function<bool(const QString& path, QString* why)> run;
};

const Use kUses[] = {
    {"a reply or saved command", [](const QString& p, QString* why) { return sys::replaceFile(p, "[Return]\r\nPath=x\r\n", why); }},
    {"a settings value", [](const QString& p, QString* why) {
         ScriptedPrompter boxes;
         boxes.allowDefaults();
         const bool ok = mdlCommon::PutIni(p, "Return", "Path", "x", false);
         *why = boxes.seen().isEmpty() ? QString() : boxes.seen().last().text;
         return ok;
     }},
    {"an appended line", [](const QString& p, QString* why) { return sys::appendNoForeignLinks(p, "line\r\n", why); }},
    {"a copy into the folder", [](const QString& p, QString* why) {
         const QString from = QDir::temp().filePath("door-source");
         QFile f(from);
         f.open(QIODevice::WriteOnly);
         f.write("copied");
         f.close();
         return sys::copyNoForeignLinks(from, p, why);
     }},
    {"a read", [](const QString& p, QString* why) { return sys::readNoForeignLinks(p, why).has_value(); }},
    {"a work copy", [](const QString& p, QString* why) {
         const QString to = QDir::temp().filePath("door-work-copy");
         QFile::remove(to);
         return sys::copyWorkFile(p, to, why);
     }},
    {"an attachment", [](const QString& p, QString* why) {
         mail::Message m;
         m.from = {"Quorva", "q@example.com"};
         m.to = {{"Customer", "c@example.com"}};
         m.subject = "TR";
         m.attachments = {p};
         return mail::compose(m, why).has_value();
     }},
    {"a lock", [](const QString& p, QString* why) {
         sys::FileLock lock(p);
         *why = lock.error();
         return lock.locked();
     }},
};

} // namespace

// Each use × each way a share user leads it elsewhere: the victim's private file is neither read
// nor written, nothing is made beside it, and the refusal is named; the user's own link works.
TEST(FileDoor, LinksOfAnotherUserFifosAndDevicesAreRefusedForEveryUse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    resetProcessState();
    Installation inst;
    const QString share = inst.path("share"), home = inst.path("home");
    QDir().mkpath(share);
    QDir().mkpath(home);
    ::chmod(QFile::encodeName(share).constData(), 0777);
    const QString secret = home + "/TR000005.TIF";
    enum Way { FileLink, FolderLink, OwnFolderOfTheirs, Fifo, Device, OwnLink };
    const struct { Way way; const char* what; } ways[] = {
        {FileLink, "a link of another user in place of the file"},
        {FolderLink, "a link of another user in place of a folder"},
        {OwnFolderOfTheirs, "a link in a folder its owner made"},
        {Fifo, "a FIFO in place of the file"},
        {Device, "a device in place of the file"},
        {OwnLink, "the user's own link"},
    };
    for (const Use& use : kUses) {
        for (const auto& w : ways) {
            // a lock is taken on a lock file beside the name, never on what the name is
            if (QString(use.what) == "a lock" && (w.way == Fifo || w.way == Device))
                continue;
            SCOPED_TRACE(std::string(use.what) + ", " + w.what);
            QDir(share).removeRecursively();
            QDir().mkpath(share);
            QDir(home).removeRecursively();
            QDir().mkpath(home);
            inst.writeFile("home/TR000005.TIF", kSecret);
            ::chmod(QFile::encodeName(secret).constData(), 0600);
            QString path = share + "/TR000005.TIF";
            switch (w.way) {
            case FileLink: linkOfAnotherUser(secret, path); break;
            case FolderLink:
                linkOfAnotherUser(home, share + "/DATA");
                path = share + "/DATA/TR000005.TIF";
                break;
            case OwnFolderOfTheirs:
                QDir().mkpath(share + "/morders");
                ASSERT_EQ(::chown(QFile::encodeName(share + "/morders").constData(), kOther, kOther), 0);
                linkOfAnotherUser(secret, share + "/morders/TR000005.TIF");
                path = share + "/morders/TR000005.TIF";
                break;
            case Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0); break;
            case Device: ASSERT_TRUE(QFile::link("/dev/zero", path)); break;   // root's link to a device
            case OwnLink: ASSERT_TRUE(QFile::link(secret, path)); break;
            }
            QString why;
            const bool done = use.run(path, &why);
            const QStringList beside = QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            if (w.way == OwnLink) {
                EXPECT_TRUE(done) << why.toStdString();
                continue;
            }
            EXPECT_FALSE(done);
            EXPECT_EQ(Installation::readFile(secret), kSecret);
            EXPECT_EQ(beside, QStringList{"TR000005.TIF"});
            struct stat st {};
            EXPECT_TRUE(::stat(QFile::encodeName(secret).constData(), &st) == 0 && (st.st_mode & 07777) == 0600);
            QString named = w.way == Fifo ? "is a FIFO" : w.way == Device ? "is a device" : "is a symbolic link of another user";
                // (a settings file that is no file is refused as such before it is opened, and an
            // attachment that is none as not found)
            if (QString(use.what) == "a settings value")
                continue;
            if (QString(use.what) == "an attachment" && (w.way == Fifo || w.way == Device))
                named = "was not found";
            EXPECT_TRUE(why.contains(named)) << why.toStdString();
        }
    }
}

// Another user swaps a folder of the path for a link to the victim's folder, in a loop, while the
// reply is written and a line appended: not one write reaches the victim's file.
TEST(FileDoor, AFolderSwappedForALinkDuringTheRunLeadsNoWriteElsewhere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    Installation inst;
    const QString share = inst.path("share");
    QDir().mkpath(share + "/box");
    inst.writeFile("home/reply.ini", kSecret);
    linkOfAnotherUser(inst.path("home"), share + "/alt");
    const QByteArray box = QFile::encodeName(share + "/box"), alt = QFile::encodeName(share + "/alt");
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, box.constData(), AT_FDCWD, alt.constData(), RENAME_EXCHANGE);
    });
    for (int run = 0; run < 1000; ++run) {
        sys::replaceFile(share + "/box/reply.ini", "[Return]\r\nPath=x\r\n");
        sys::appendNoForeignLinks(share + "/box/reply.ini", "line\r\n");
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(Installation::readFile(inst.path("home/reply.ini")), kSecret);
    EXPECT_EQ(QDir(inst.path("home")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"reply.ini"});
}

// The door is the only way files are opened: a bare open of a path in any other source file
// fails here. Each file allowed to open directly says why.
TEST(FileDoor, OnlyTheDoorOpensFilesDirectly)
{
    const QMap<QString, QString> allowed = {
        {"platform/sys/no_foreign_links.cpp", "the door itself"},
        {"platform/sys/safe_file.cpp", "the door's writer: siblings made and renamed in the resolved folder"},
        {"platform/sys/document_lock.cpp", "lock files opened in the folder the door resolved"},
        {"platform/sys/work_files.cpp", "/proc, and work files it makes new (O_EXCL, O_NOFOLLOW) or removes"},
        {"platform/sys/work_file_owner.cpp", "/proc: whose a work file is and whether that process is gone"},
        {"platform/sys/read_only.cpp", "/proc/self/status"},
        {"platform/sys/trusted_program.cpp", "the upgrade program: walked from / with every folder's owner checked, copied into its own 0700 folder"},
        {"database/left_delete_checks.cpp", "a record's folder, opened without following a link in the parent the door resolved"},
        {"platform/sys/mounts.cpp", "/proc/self/mountinfo"},
        {"platform/image/render_client.cpp", "/proc/<pid>/stat of its helper"},
        {"platform/image/render_client_process.cpp", "/dev/null, the helper's output and its descriptor while it has no document"},
        {"platform/image/stored_document.cpp", "reopens the sibling the door made, through /proc/self/fd"},
        {"platform/ui/printer.cpp", "the printer's PPD under /etc/cups, root's"},
        {"platform/ui/answering_prompter.cpp", "answers a test run hands over, nobody else's"},
        {"common/trace.cpp", "its own trace file, made new 0600 without following a link"},
        {"capture/drop_intake.cpp", "a new file in a 0700 folder it made"},
        {"find/document_files.cpp", "a new empty marker (O_CREAT | O_EXCL: never through a link)"},
        {"platform/report/report_control.cpp", "its work file, made new (NewOnly: never through a link)"},
        {"platform/image/fax_document.cpp", "its work file, made new (NewOnly: never through a link)"},
        {"render/render_helper.cpp", "the document the program opened through the door, as its descriptor 3"},
        {"render/render_pdf.cpp", "the drawing helper's PDF side: the document on the helper's descriptor 3"},
        {"platform/fax/spool_backend.cpp", "copies the job files this program made into a new job folder (never over a name)"},
        {"platform/fax/hylafax_backend.cpp", "copies the job file this program made into the register (never over a name)"},
        {"main/compaction.cpp", "the database file, which its engine opens by name"},
    };
    const QRegularExpression bare(R"(\bQFile\s+\w+\s*[({]|\bQFile>\([^)]|\bQSaveFile\b|\bfopen\s*\(|std::[io]?fstream|\bTIFFOpen(Ext)?\s*\(|(^|[^\w>])::open(at)?\s*\()"
                                  R"(|\bQFile::copy\s*\(|\bQImageReader\s+\w+\s*\(\s*[^&)\s]|\.setFileName\s*\(|Document::load\s*\()");
    const QDir root(QUORVA_SOURCE_DIR);
    QStringList offenders;
    QDirIterator it(root.path(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = root.relativeFilePath(it.next());
        if (file.startsWith("tests/") || file.startsWith("bench/") || file.startsWith("build") || allowed.contains(file))
            continue;
        QFile f(it.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        int line = 0;
        for (const QByteArray& text : f.readAll().split('\n')) {
            ++line;
            if (bare.match(QString::fromUtf8(text)).hasMatch())
                offenders << file + ":" + QString::number(line) + ": " + QString::fromUtf8(text).trimmed();
        }
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join('\n').toStdString();
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it)
        EXPECT_TRUE(QFileInfo::exists(root.filePath(it.key()))) << it.key().toStdString() << " is gone: take it off the list";
}

// Stored and imported TIFF files are read only by the drawing helper, under its limits: libtiff's
// reading calls appear in no other source file, nor Qt's image reader (whose TIFF plugin is
// libtiff, in the calling process). Each file allowed to make them says why.
TEST(FileDoor, OnlyTheDrawingHelperReadsTiffFiles)
{
    const QMap<QString, QString> allowed = {
        {"render/render_helper_tiff.cpp", "the drawing helper's TIFF side, under the helper's limits"},
        {"platform/image/tiff_memory.cpp", "opens libtiff's handles: the helper's on its descriptor, the writers' in memory"},
        {"platform/image/tiff_open.cpp", "libtiff's handles without Qt: the helper's on its descriptor, the writers' in memory"},
        {"platform/image/page_pixels.cpp", "decodes G4 data handed over whole, as a one-page file it writes in memory"},
        {"platform/image/replace_document.cpp", "counts the directories of the copy it has just written, from the bytes it wrote"},
        {"batch/frm_batch_intake.cpp", "reads pictures of other kinds; one whose first bytes are a TIFF's or a PDF's is refused"},
    };
    const QRegularExpression reading(
        R"(\bTIFF(ClientOpen|FdOpen|Open|ReadDirectory|SetDirectory|NumberOfDirectories|CurrentDirectory|ReadEncoded)"
        R"(|ReadRaw|ReadScanline|ReadRGBA|ReadTile|ReadEXIFDirectory|ReadCustomDirectory|GetField|IsTiled|NumberOfStrips)"
        R"(|ScanlineSize|StripSize|VStripSize|TileSize)\w*\s*\(|\bQImageReader\b)");
    const QDir root(QUORVA_SOURCE_DIR);
    QStringList offenders;
    QDirIterator it(root.path(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = root.relativeFilePath(it.next());
        if (file.startsWith("tests/") || file.startsWith("bench/") || file.startsWith("build") || allowed.contains(file))
            continue;
        QFile f(it.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        int line = 0;
        for (const QByteArray& text : f.readAll().split('\n')) {
            ++line;
            if (reading.match(QString::fromUtf8(text)).hasMatch())
                offenders << file + ":" + QString::number(line) + ": " + QString::fromUtf8(text).trimmed();
        }
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join('\n').toStdString();
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it)
        EXPECT_TRUE(QFileInfo::exists(root.filePath(it.key()))) << it.key().toStdString() << " is gone: take it off the list";
}
